// tianjin-server: the reference game server of the table client.
//
//   tianjin-server --port P --state-dir D --secret-file F [--bots N] [--pace-ms MS] [--fast]
//                  [--default-coins N] [--bind ADDR] [--seed S] [--log-actions]
//                  [--turn-seconds S] [--claim-seconds S] [--timeout-limit N]
//                  [--rejoin-window-ms MS] [--no-bot-chat] [--min-coins N] [--leave-penalty N]
//                  [--props] [--props-seed S] [--props-forbidden NAME[,NAME...]]
//                  [--store postgresql://URI [--store-password-file F]] [--session-lease-seconds S]
//                  [--max-connections N] [--key-lifetime SECONDS]
//                  [--directory postgresql://URI [--directory-password-file F]
//                   [--advertise HOST[:PORT]] [--server-id ID]]
//   tianjin-server --simulate N
//
// --port 0 picks a free port; the port is printed on stdout as "port N" once listening.

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "server/directory/server_directory.h"
#include "server/net/server.h"
#include "server/rules/simulate.h"
#include "rules/win_check.h"
#include "server/store/pg_connect.h"
#include "wire/login_secret.h"
#include "tablegame_version.h"

namespace {

// Turns the command line into a running game server, or into a batch of simulated hands when
// --simulate is given. main reads all options into one settings object, then checks how they fit
// together, then the secret, the password files and the state folder, and only then raises limits,
// opens the port and enters the loop. A server named in a directory turns the loop itself, so that
// it can report its load between turns; otherwise Server::Run does. gStop is the one piece of
// state shared with the signal handlers, and both loops poll it. The exit status is 0 for a normal
// end, 1 for a refusal or failure and 2 for a usage error.
std::atomic<bool> gStop{false};

// Does nothing but set the flag, since little else is allowed inside a signal handler. A signal
// also interrupts the wait for packets, and each wait lasts at most 200 ms, so the loop sees the
// flag soon after.
void OnSignal(int) { gStop.store(true); }

// The whole text must be one decimal number within lo..hi, both included. "12x" stops short of the
// end, "" and "+5" do not parse, and a number too big for long long sets ec; each gives nullopt,
// and the caller words the message.
std::optional<long long> Number(std::string_view s, long long lo, long long hi) {
    long long v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

// Returns the exit status, so that main can leave with a plain return Usage(...). A secret that
// cannot be read and a state folder that cannot be used end here too.
int Usage(const std::string& why) {
    std::fprintf(stderr,
                 "tianjin-server: %s\n"
                 "usage: tianjin-server --port P --state-dir D --secret-file F [--bots N] [--pace-ms MS]\n"
                 "                      [--fast] [--default-coins N] [--bind ADDR] [--seed S]\n"
                 "                      [--turn-seconds S] [--claim-seconds S] [--timeout-limit N]\n"
                 "                      [--log-actions] [--rejoin-window-ms MS] [--no-bot-chat]\n"
                 "                      [--min-coins N] [--leave-penalty N]\n"
                 "                      [--props] [--props-seed S] [--props-forbidden NAME[,NAME...]]\n"
                 "                      [--store postgresql://URI [--store-password-file F]]\n"
                 "                      [--session-lease-seconds S]\n"
                 "                      [--max-connections N] [--key-lifetime SECONDS]\n"
                 "                      [--send-gap-ms MS] [--pause-percent P]\n"
                 "                      [--directory postgresql://URI [--directory-password-file F]\n"
                 "                       [--advertise HOST[:PORT]] [--server-id ID]]\n"
                 "       tianjin-server --simulate N\n",
                 why.c_str());
    return 2;
}

// For a command line that is well formed but whose files are open to others: the reason alone,
// without the usage text, and status 1 instead of 2.
int Refuse(const std::string& why) {
    std::fprintf(stderr, "tianjin-server: %s\n", why.c_str());
    return 1;
}

std::string Mode(mode_t mode) {
    // The mask drops the file type bits, so a folder's st_mode of 040755 prints as "0755". What is
    // left has at most four octal digits, which fit the buffer.
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Plays N hands of four bots through the rules engine, checking the hand's invariants after
// every step and the settlement's zero sum, and reports the pace.
int Simulate(long long hands) {
    tg::rules::RuleSettings settings;
    long long wins = 0, drawn = 0, kongs = 0, chan = 0, failures = 0;
    const auto start = std::chrono::steady_clock::now();
    // The hand's number is its seed, so the number in a failure line is the one to give
    // SimulateHand to play that hand again.
    for (long long seed = 1; seed <= hands; ++seed) {
        try {
            const auto h = tg::rules::SimulateHand(static_cast<uint64_t>(seed), settings);
            int64_t sum = 0;
            for (const auto& s : h.Seats) sum += s.Coins;
            // Thrown into the catch below, so a bad settlement counts like any error of the
            // engine. The throw comes before the tallies: a failed hand is neither won nor drawn,
            // and won, drawn and failed add up to the number of hands.
            if (sum != 0) throw tg::rules::InvariantError("coins do not sum to zero");
            if (h.Drawn) ++drawn;
            else ++wins;
            kongs += h.Kongs;
            chan += h.Chan ? 1 : 0;
        } catch (const std::exception& e) {
            ++failures;
            std::fprintf(stderr, "hand %lld: %s\n", seed, e.what());
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("simulated %lld hands: %lld won, %lld drawn, %lld kongs, %lld with chan, %lld failed\n",
                hands, wins, drawn, kongs, chan, failures);
    std::printf("%.0f hands per second (%.3f s)\n", seconds > 0 ? hands / seconds : 0.0, seconds);
    // One failed hand is enough for status 1, so a script can rely on the exit status without
    // reading the output.
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Recognised only as the sole argument; beside other options it falls through to the loop and
    // is an error there.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("tianjin-server %s\n", TG_VERSION);
        return 0;
    }
    tg::server::ServerSettings settings;
    std::optional<long long> simulate;
    std::string secretFile;
    bool havePort = false;
    // The server directory (--directory): where this server lists itself for the lobbies.
    tg::directory::Database directory;
    std::string advertise, serverId;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Advances i past the value, so the loop does not read it as an option. Whatever comes
        // next is taken, even another option: "--port --fast" ends as a bad --port.
        const auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string_view(argv[++i]);
        };
        // The options without a value must be handled before value() is called below, or each
        // would swallow the argument after it.
        if (arg == "--fast") {
            settings.Table.Fast = true;
            continue;
        }
        if (arg == "--log-actions") {
            settings.LogActions = true;
            continue;
        }
        if (arg == "--no-bot-chat") {
            settings.Table.BotChat = false;
            continue;
        }
        if (arg == "--props") {
            settings.Table.Props = true;
            continue;
        }
        const auto v = value();
        // The value is fetched before the name is looked up, so an unknown option in last place is
        // reported as lacking a value.
        if (!v) return Usage(std::string(arg) + " needs a value");
        if (arg == "--port") {
            // 0 is a real choice here, so havePort and not the number records that the option was
            // given.
            const auto n = Number(*v, 0, 65535);
            if (!n) return Usage("bad --port");
            settings.Port = static_cast<int>(*n);
            havePort = true;
        } else if (arg == "--state-dir") {
            settings.StateDir = *v;
        } else if (arg == "--store") {
            // A postgresql:// URI; without it the accounts stay in the SQLite file in --state-dir.
            std::string why;
            if (!tg::server::CheckPostgresUri(std::string(*v), &why)) return Usage("--store: " + why);
            settings.Store = *v;
        } else if (arg == "--store-password-file") {
            settings.StorePasswordFile = *v;
        } else if (arg == "--session-lease-seconds") {
            const auto n = Number(*v, 5, 3600);
            if (!n) return Usage("--session-lease-seconds takes 5..3600");
            settings.SessionLeaseSeconds = static_cast<int>(*n);
        } else if (arg == "--secret-file") {
            secretFile = *v;
        } else if (arg == "--bots") {
            const auto n = Number(*v, 0, 3);
            if (!n) return Usage("--bots takes 0..3");
            settings.Table.Bots = static_cast<int>(*n);
        } else if (arg == "--pace-ms") {
            const auto n = Number(*v, 0, 60000);
            if (!n) return Usage("--pace-ms takes 0..60000");
            settings.Table.PaceMs = static_cast<int>(*n);
        } else if (arg == "--simulate") {
            simulate = Number(*v, 1, 100000000);
            if (!simulate) return Usage("--simulate takes a positive count");
        } else if (arg == "--default-coins") {
            const auto n = Number(*v, 0, 1000000000000LL);
            if (!n) return Usage("bad --default-coins");
            settings.DefaultCoins = *n;
        } else if (arg == "--turn-seconds" || arg == "--claim-seconds") {
            // Both options share a range, and the name picks the field to assign. Clients are told
            // half the turn time at login, in whole seconds: 15 is sent as 7.
            const auto n = Number(*v, 1, 60);
            if (!n) return Usage(std::string(arg) + " takes 1..60");
            (arg == "--turn-seconds" ? settings.Table.Rules.TurnSeconds : settings.Table.Rules.ClaimSeconds) =
                static_cast<int>(*n);
        } else if (arg == "--min-coins" || arg == "--leave-penalty") {
            // HandleLogin refuses an account with fewer coins than the minimum: with --min-coins
            // 500, 500 coins get in and 499 do not.
            const auto n = Number(*v, 0, 1000000000000LL);
            if (!n) return Usage(std::string(arg) + " takes 0..1000000000000");
            (arg == "--min-coins" ? settings.Table.MinCoins : settings.Table.LeavePenalty) = *n;
        } else if (arg == "--timeout-limit") {
            const auto n = Number(*v, 0, 15);
            if (!n) return Usage("--timeout-limit takes 0..15");
            settings.Table.Rules.TimeoutLimit = static_cast<int>(*n);
        } else if (arg == "--rejoin-window-ms") {
            // Also sets how long a dropped player's name stays held against other servers:
            // CloseConn keeps it for this window plus one second, so 60000 holds it for 61 s.
            const auto n = Number(*v, 0, 3600000);
            if (!n) return Usage("--rejoin-window-ms takes 0..3600000");
            settings.Table.RejoinWindowMs = static_cast<int>(*n);
        } else if (arg == "--props-seed") {
            const auto n = Number(*v, 0, 2147483647);
            if (!n) return Usage("--props-seed takes 0..2147483647");
            settings.Table.PropsSeed = static_cast<uint64_t>(*n);
        } else if (arg == "--props-forbidden") {
            // Account names, comma-separated; a name is what the lobby logs in with.
            std::string_view rest = *v;
            // "a,b" yields "a", then "b". An empty name is refused wherever it stands: ",a" and
            // "a,,b" by the check on name, "a," by the check after the comma is removed. Giving
            // the option again adds to the names.
            while (!rest.empty()) {
                const std::size_t comma = rest.find(',');
                const std::string_view name = rest.substr(0, comma);
                if (name.empty()) return Usage("--props-forbidden takes NAME[,NAME...]");
                settings.Table.PropsForbidden.insert(std::string(name));
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
                if (rest.empty()) return Usage("--props-forbidden takes NAME[,NAME...]");
            }
            // An empty value never enters the loop, so it is caught here.
            if (settings.Table.PropsForbidden.empty()) return Usage("--props-forbidden takes NAME[,NAME...]");
        } else if (arg == "--key-lifetime") {
            // Limits first logins only: KeyWindowFor leaves the time unchecked for a rejoin.
            const auto n = Number(*v, 1, 86400);
            if (!n) return Usage("--key-lifetime takes 1..86400 seconds");
            settings.KeyLifetimeSeconds = *n;
        } else if (arg == "--send-gap-ms") {
            // Has no effect together with --fast, in whichever order they are given: the Server
            // constructor then sets the gap to 0.
            const auto n = Number(*v, 0, 1000);
            if (!n) return Usage("--send-gap-ms takes 0..1000");
            settings.SendGapMs = static_cast<int>(*n);
        } else if (arg == "--pause-percent") {
            // Scales the animation pauses in Enqueue: at 50 the 650 ms after a discard become 325.
            // Pauses passed in explicitly, as for a spectator's view, are not scaled.
            const auto n = Number(*v, 0, 100);
            if (!n) return Usage("--pause-percent takes 0..100");
            settings.PausePercent = static_cast<int>(*n);
        } else if (arg == "--max-connections") {
            const auto n = Number(*v, 1, 100000);
            if (!n) return Usage("--max-connections takes 1..100000");
            settings.MaxConnections = static_cast<int>(*n);
        } else if (arg == "--directory") {
            if (const std::string why = tg::directory::CheckUrl(std::string(*v)); !why.empty()) return Usage(why);
            directory.Url = *v;
        } else if (arg == "--directory-password-file") {
            directory.PasswordFile = *v;
        } else if (arg == "--advertise") {
            advertise = *v;
        } else if (arg == "--server-id") {
            serverId = *v;
        } else if (arg == "--bind") {
            settings.Bind = *v;
        } else if (arg == "--seed") {
            // Read as a signed number, hence the upper bound. 0 is a seed like any other and
            // differs from giving none, in which case each table draws its own key.
            const auto n = Number(*v, 0, 0x7FFFFFFFFFFFFFFFLL);
            if (!n) return Usage("bad --seed");
            settings.Seed = static_cast<uint64_t>(*n);
        } else {
            return Usage("unknown option " + std::string(arg));
        }
    }
    // Comes before the checks for required options, so a simulation needs no port, state folder or
    // secret and touches none of them.
    if (simulate) return Simulate(*simulate);
    if (!havePort) return Usage("--port is required");
    if (settings.StateDir.empty()) return Usage("--state-dir is required");
    if (secretFile.empty()) return Usage("--secret-file is required");
    // Checked after the loop, so that the options may come in any order. An option that would
    // silently do nothing is an error.
    if (!settings.StorePasswordFile.empty() && settings.Store.empty())
        return Usage("--store-password-file needs --store postgresql://...");
    if (directory.Url.empty() && (!directory.PasswordFile.empty() || !advertise.empty() || !serverId.empty()))
        return Usage("--directory-password-file, --advertise and --server-id need --directory");
    settings.ServerId = serverId;  // the store's sessions are held under the directory's name
    // The wildcard address means every interface and cannot be dialled. With a concrete --bind,
    // that address is what gets listed when --advertise is absent.
    if (!directory.Url.empty() && advertise.empty() && (settings.Bind == "0.0.0.0" || settings.Bind.empty()))
        return Usage("with --bind 0.0.0.0, --directory needs --advertise HOST[:PORT] (the address clients dial)");
    // A leading colon, as in ":7000", is a port without a host.
    if (!advertise.empty() && (advertise.find_first_of(" \t$") != std::string::npos || advertise[0] == ':'))
        return Usage("--advertise takes HOST[:PORT]");

    // Whoever can read the secret can mint a key for any name, and whoever can read the state
    // folder can read every account: neither may be open to other users.
    std::string why;
    // The permissions are checked before the secret is read, so a file open to others is never
    // used.
    if (!tg::wire::CheckPrivateFile(secretFile, "the secret file", &why)) return Refuse(why);
    std::optional<std::string> secret = tg::wire::ReadSecretFile(secretFile, why);
    if (!secret) return Usage(why);
    settings.Secret = std::move(*secret);
    if (!settings.StorePasswordFile.empty() &&
        !tg::wire::CheckPrivateFile(settings.StorePasswordFile, "the store's password file", &why))
        return Refuse(why);
    if (!directory.PasswordFile.empty() && !tg::wire::CheckPrivateFile(directory.PasswordFile, "the directory's password file", &why))
        return Refuse(why);

    // Everything the server writes (the accounts database and its journal among them) is the
    // user's alone.
    umask(077);
    // A failure is not reported here, because the folder usually exists already; the stat below
    // decides. Only the last part of the path is made, so a missing parent ends there as well.
    if (mkdir(settings.StateDir.c_str(), 0700) == 0)
        std::fprintf(stderr, "tianjin-server: made the state folder %s (mode 0700)\n", settings.StateDir.c_str());
    struct stat st {};
    if (stat(settings.StateDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Usage("cannot use the state directory");
    // A single group or other bit is enough: 0750 is refused, 0700 passes. The umask does not
    // change a folder that was there before, so its mode has to be looked at.
    if ((st.st_mode & 077) != 0)
        return Refuse("the state folder " + settings.StateDir + " is open to other users (mode " + Mode(st.st_mode) +
                      "); it holds the accounts: chmod 700 it");

    // Without this, writing to a pipe or socket whose reader has gone would kill the process.
    // Flush asks for no signal on its own sends, but writes to stdout and stderr do not.
    std::signal(SIGPIPE, SIG_IGN);
    // Installed before the server starts: a signal during the start is kept in gStop, and the loop
    // then ends before its first turn.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    // Each connection is a descriptor: lift the soft limit as far as the cap needs (the hard
    // limit permitting), and say so when it cannot go that far.
    rlimit files {};
    // The 64 extra leave room for descriptors that are not clients, such as the listening socket,
    // the epoll descriptor and the reserve one.
    const rlim_t wanted = static_cast<rlim_t>(settings.MaxConnections) + 64;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY && files.rlim_cur < wanted) {
        // A process may raise its soft limit up to the hard one without privileges. With a hard
        // limit of 4096, a cap of 2000 asks for 2064 and gets it, while 5000 asks for 5064 and
        // gets 4096.
        files.rlim_cur = files.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, files.rlim_max);
        setrlimit(RLIMIT_NOFILE, &files);
        // Read back to see what is really in force. A low limit is only reported: the server still
        // starts, and Accept turns connections away when descriptors run out.
        if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < wanted)
            std::fprintf(stderr, "tianjin-server: open-file limit %llu is below --max-connections %d\n",
                         static_cast<unsigned long long>(files.rlim_cur), settings.MaxConnections);
    }

    // The win check's tables are built now, so that no hand waits for them.
    tg::rules::PrepareWinTables();

    // Must be copied before the next line moves settings away; after that only this copy may be
    // read.
    const tg::server::ServerSettings listed = settings;  // what the directory row is made of
    tg::server::Server server(std::move(settings));
    std::string error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "tianjin-server: %s\n", error.c_str());
        return 1;
    }
    // Start has bound the socket by now, so with --port 0 this is the port the system picked. The
    // flush matters when stdout is a pipe, where the line would otherwise sit in the buffer while
    // a script waits for it.
    std::printf("port %d\n", server.Port());
    std::fflush(stdout);
    if (directory.Url.empty()) {
        server.Run(gStop);
    } else {
        // The row of this server in the directory, kept fresh from the loop: the heartbeat never
        // waits for the database, so play goes on when the database is slow or away.
        std::string address = advertise.empty() ? listed.Bind : advertise;
        // An address without a port gets the one actually bound, which makes --port 0 work here
        // too.
        if (address.find(':') == std::string::npos) address += ":" + std::to_string(server.Port());
        // The seats a table leaves to people: with one bot, three.
        const int perTable = std::max(1, 4 - listed.Table.Bots);
        const auto load = [&] {
            tg::directory::Load l;
            // With a cap of 100, 10 connections and one bot per table, this gives 90 free seats
            // and 30 free tables.
            l.FreeSeats = std::max(0, listed.MaxConnections - static_cast<int>(server.ConnectionCount()));
            l.FreeTables = l.FreeSeats / perTable;
            l.Tables = static_cast<int>(server.TableCount());
            return l;
        };
        tg::directory::Registration registration;
        // Opened after Start, so the server is already listening when it is listed. Without
        // --server-id the address serves as the name. A failure here ends the program.
        if (!registration.Open(directory, serverId.empty() ? address : serverId, address, load(), &error)) {
            std::fprintf(stderr, "tianjin-server: %s\n", error.c_str());
            return 1;
        }
        while (!gStop.load()) {
            // Returns after 200 ms at the latest, so Tick is called several times a second even
            // when no packets come. Its time is from the steady clock, which changes to the
            // system's date do not disturb.
            server.RunOnce(200);
            registration.Tick(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch()).count(),
                              load());
        }
        registration.Close();
    }
    std::fprintf(stderr, "tianjin-server: stopped\n");
    return 0;
}
