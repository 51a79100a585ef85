// tianjin-signin: the sign-in service. Players register and sign in over HTTPS with JSON; a
// sign-in hands back a fresh login key for the table, the game server to join and the
// player's profile (docs/signin.md).
//
//   tianjin-signin --port P --state-dir D --secret-file F
//                  (--game-server HOST:PORT | --directory postgresql://URI [--directory-password-file F])
//                  [--store postgresql://URI [--store-password-file F]] [--bind ADDR]
//                  [--cert FILE --key FILE] [--workers N] [--default-coins N]
//
// --port 0 picks a free port; once listening the service prints the certificate's SHA-256
// fingerprint ("fingerprint AB:CD:...") and then "port N" on stdout.

#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "server/directory/server_directory.h"
#include "server/store/account_store.h"
#include "server/store/pg_connect.h"
#include "signin/certificate.h"
#include "signin/signin_service.h"
#include "wire/login_secret.h"
#include "tablegame_version.h"

namespace {

// Set by the signal handler, and by main once listening has ended; the stopper thread polls it. It
// is atomic because a handler and two threads share it.
std::atomic<bool> gStop{false};

// Does no more than store the flag, since little else may be done inside a signal handler; the
// call to http.stop() is left to the stopper thread.
void OnSignal(int) { gStop.store(true); }

// The whole text has to be one decimal number within lo..hi, both ends included. "80x" stops
// from_chars before the end, an empty text or a leading '+' gives it no number, and a value too
// large for long long sets ec; all of these return nothing.
std::optional<long long> Number(std::string_view s, long long lo, long long hi) {
    long long v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

// main returns this value as the exit status: 2 together with the usage text, where Refuse gives 1
// and the reason alone.
int Usage(const std::string& why) {
    std::fprintf(stderr,
                 "tianjin-signin: %s\n"
                 "usage: tianjin-signin --port P --state-dir D --secret-file F\n"
                 "                      (--game-server HOST:PORT | --directory postgresql://URI\n"
                 "                       [--directory-password-file F])\n"
                 "                      [--store postgresql://URI [--store-password-file F]] [--bind ADDR]\n"
                 "                      [--cert FILE --key FILE] [--workers N] [--default-coins N]\n",
                 why.c_str());
    return 2;
}

int Refuse(const std::string& why) {
    std::fprintf(stderr, "tianjin-signin: %s\n", why.c_str());
    return 1;
}

// LogLine is called from the HTTP workers (through settings.Log) as well as from main; the lock
// lets one line out at a time.
std::mutex gLogLock;
void LogLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(gLogLock);
    std::fprintf(stderr, "tianjin-signin: %s\n", line.c_str());
}

// HOST:PORT with a port 1..65535 and a host without blanks or '$' (it goes into the table's
// "$" line).
bool GameServerAddress(std::string_view a) {
    // The last colon splits host from port, so "[::1]:7000" gives the host "[::1]" and the port
    // 7000.
    const std::size_t colon = a.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    if (a.substr(0, colon).find_first_of(" \t$") != std::string_view::npos) return false;
    return Number(a.substr(colon + 1), 1, 65535).has_value();
}

// The server directory, read on one connection of its own (opened again when it broke).
class DirectoryPicker {
 public:
    // Opens no connection; the first Pick does. main can therefore build a picker even when
    // --game-server was given and no directory exists.
    explicit DirectoryPicker(tg::directory::Database db) : db_(std::move(db)) {}
    ~DirectoryPicker() {
        if (conn_) tg::directory::Disconnect(conn_);
    }
    // The lock is held through connecting and querying, so workers take turns here and one
    // connection is not used by two threads at once.
    std::optional<std::string> Pick(std::string* why) {
        std::lock_guard<std::mutex> lock(lock_);
        // Two rounds at most. A failed connect ends the call at once, while an empty answer from
        // PickServer, whatever its cause, drops the connection and earns one more round on a new
        // one.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!conn_) conn_ = tg::directory::Connect(db_, 5, why);
            if (!conn_) return std::nullopt;
            if (const auto s = tg::directory::PickServer(conn_, why)) return s->Address;
            // The connection may have died under us: once more on a new one.
            tg::directory::Disconnect(conn_);
            // Null makes the next round, or the next Pick, connect again, and keeps the destructor
            // from disconnecting the same connection twice.
            conn_ = nullptr;
        }
        return std::nullopt;
    }

 private:
    tg::directory::Database db_;
    std::mutex lock_;
    // Owned by the picker and guarded by lock_; null until the first Pick and again after a round
    // that gave no server.
    pg_conn* conn_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("tianjin-signin %s\n", TG_VERSION);
        return 0;
    }
    // -1 stands for "not given", because 0 is a valid value that asks for a free port.
    int port = -1;
    std::string bind = "127.0.0.1", stateDir, secretFile, gameServer, certFile, keyFile;
    tg::server::StoreOptions store;
    tg::directory::Database directory;
    int workers = 4;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Each option below takes a value, so the loop consumes arguments in pairs and a lone last
        // argument is refused here, before its name is even looked at. An option given twice keeps
        // its last value.
        if (i + 1 >= argc) return Usage(std::string(arg) + " needs a value");
        const std::string_view v = argv[++i];
        if (arg == "--port") {
            const auto n = Number(v, 0, 65535);
            if (!n) return Usage("bad --port");
            port = static_cast<int>(*n);
        } else if (arg == "--bind") {
            bind = v;
        } else if (arg == "--state-dir") {
            stateDir = v;
        } else if (arg == "--secret-file") {
            secretFile = v;
        } else if (arg == "--store") {
            std::string why;
            if (!tg::server::CheckPostgresUri(std::string(v), &why)) return Usage("--store: " + why);
            store.Location = v;
        } else if (arg == "--store-password-file") {
            store.PasswordFile = v;
        } else if (arg == "--default-coins") {
            const auto n = Number(v, 0, 1000000000000LL);
            if (!n) return Usage("bad --default-coins");
            store.DefaultCoins = *n;
        } else if (arg == "--game-server") {
            if (!GameServerAddress(v)) return Usage("--game-server takes HOST:PORT");
            gameServer = v;
        } else if (arg == "--directory") {
            // CheckUrl hands back the reason itself, empty when the URL will do, unlike
            // CheckPostgresUri above, which returns a bool.
            if (const std::string why = tg::directory::CheckUrl(std::string(v)); !why.empty()) return Usage(why);
            directory.Url = v;
        } else if (arg == "--directory-password-file") {
            directory.PasswordFile = v;
        } else if (arg == "--cert") {
            certFile = v;
        } else if (arg == "--key") {
            keyFile = v;
        } else if (arg == "--workers") {
            const auto n = Number(v, 1, 64);
            if (!n) return Usage("--workers takes 1..64");
            workers = static_cast<int>(*n);
        } else {
            return Usage("unknown option " + std::string(arg));
        }
    }
    // Rules that join several options wait until the loop is done, so that the order on the
    // command line does not matter.
    if (port < 0) return Usage("--port is required");
    if (stateDir.empty()) return Usage("--state-dir is required");
    if (secretFile.empty()) return Usage("--secret-file is required");
    if (!store.PasswordFile.empty() && store.Location.empty())
        return Usage("--store-password-file needs --store postgresql://...");
    if (!directory.PasswordFile.empty() && directory.Url.empty())
        return Usage("--directory-password-file needs --directory");
    if (!directory.Url.empty() && store.Location.empty())
        return Usage("--directory needs --store postgresql://... (the servers it lists share that player base)");
    // Equal means both are missing or both were given; exactly one source of game servers has to
    // be named.
    if (directory.Url.empty() == gameServer.empty())
        return Usage("name the game server: --game-server HOST:PORT, or --directory with a PostgreSQL store");
    if (certFile.empty() != keyFile.empty()) return Usage("--cert and --key go together");

    std::string why;
    if (!tg::wire::CheckPrivateFile(secretFile, "the secret file", &why)) return Refuse(why);
    // Read once and later moved into the service's settings, which make login keys, spectator keys
    // and tokens with it; a changed file takes effect at the next start.
    auto secret = tg::wire::ReadSecretFile(secretFile, why);
    if (!secret) return Usage(why);
    if (!store.PasswordFile.empty() && !tg::wire::CheckPrivateFile(store.PasswordFile, "the store's password file", &why))
        return Refuse(why);
    if (!directory.PasswordFile.empty() &&
        !tg::wire::CheckPrivateFile(directory.PasswordFile, "the directory's password file", &why))
        return Refuse(why);
    if (!keyFile.empty() && !tg::wire::CheckPrivateFile(keyFile, "the key file", &why)) return Refuse(why);

    // Everything the service writes (the accounts database, the certificate's key) is the
    // user's alone.
    umask(077);
    // A failure is not looked at here, since the folder normally exists already; the stat below
    // decides. mkdir makes the last part of the path alone, so a missing parent ends in that
    // refusal too.
    if (mkdir(stateDir.c_str(), 0700) == 0) LogLine("made the state folder " + stateDir + " (mode 0700)");
    struct stat st {};
    if (stat(stateDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Usage("cannot use the state directory");
    // 077 covers the bits of the group and of others: 0750 leaves 050 and is refused, 0700 leaves
    // 0 and passes. An existing folder is not changed, its owner is asked to do it.
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        // 07777 drops the file type bits, so a folder whose st_mode is 040755 is shown as "0755".
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return Refuse("the state folder " + stateDir + " is open to other users (mode " + mode +
                      "); it holds the accounts: chmod 700 it");
    }
    // --key is empty here as well, because the two were checked to go together; both paths are
    // filled in below.
    if (certFile.empty()) {
        tg::signin::CertificateFiles files;
        bool made = false;
        if (!tg::signin::EnsureCertificate(stateDir, &files, &made, &why)) return Refuse(why);
        if (made) LogLine("made a self-signed certificate " + files.Cert + " (its key " + files.Key + ", mode 0600)");
        certFile = files.Cert;
        keyFile = files.Key;
    }
    // Worked out before the port is opened, so that an unreadable certificate ends the start
    // instead of surfacing after clients can connect.
    const std::string fingerprint = tg::signin::CertificateFingerprint(certFile, &why);
    if (fingerprint.empty()) return Refuse(why);

    // Has to come before SigninService is built, whose constructor already hashes a password for
    // its dummy.
    if (!tg::signin::StartSodium()) return Refuse("libsodium cannot start");
    // Filled in this late because the option checks above read an empty Location as "no --store
    // given".
    if (store.Location.empty()) store.Location = stateDir + "/accounts.sqlite";
    // The service claims no sessions; its store's id only names its connection.
    store.ServerId = "signin";
    // The service keeps a reference to this store, so it has to outlive the service; the order of
    // declaration sees to that.
    auto accounts = tg::server::OpenAccountStore(store, &why);
    if (!accounts) return Refuse("cannot open the accounts: " + why);

    // Declared before the service because the PickGameServer function made below refers to it.
    DirectoryPicker picker(directory);
    tg::signin::SigninSettings settings;
    settings.Secret = std::move(*secret);
    settings.Log = LogLine;
    if (directory.Url.empty())
        settings.PickGameServer = [gameServer](std::string*) { return std::optional<std::string>(gameServer); };
    else
        settings.PickGameServer = [&picker](std::string* why) { return picker.Pick(why); };
    tg::signin::SigninService service(*accounts, std::move(settings));

    httplib::SSLServer http(certFile.c_str(), keyFile.c_str());
    if (!http.is_valid()) return Refuse("cannot set up TLS with " + certFile + " and " + keyFile);
    // httplib takes ownership of the pool and deletes it. A connection keeps its worker for as
    // long as it stays open, so the worker count also limits how many clients are served at once.
    http.new_task_queue = [workers] { return new httplib::ThreadPool(static_cast<std::size_t>(workers)); };
    http.set_payload_max_length(tg::signin::SigninService::kMaxBodyBytes);
    http.set_read_timeout(5, 0);
    http.set_write_timeout(5, 0);
    // An idle connection gives its worker back after 5 seconds, and a busy one after 20 requests,
    // so that a few clients cannot occupy the pool for good.
    http.set_keep_alive_timeout(5);
    http.set_keep_alive_max_count(20);
    // Bodies are taken as sent, with their length given: nothing compressed (a small body could
    // unpack to any size) and nothing chunked, so that the cap holds before a byte is read.
    http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        // The error text is put into the JSON without escaping, so it must be a plain literal free
        // of quotes and backslashes.
        const auto refuse = [&](int status, const char* error) {
            res.status = status;
            res.set_content(std::string("{\"error\":\"") + error + "\"}", "application/json");
            return httplib::Server::HandlerResponse::Handled;
        };
        if (req.method != "POST") return refuse(405, "only POST is taken");
        if (req.has_header("Content-Encoding") && req.get_header_value("Content-Encoding") != "identity")
            return refuse(415, "compressed bodies are not taken");
        // Tested ahead of Content-Length, so a request that carries both headers is refused.
        if (req.has_header("Transfer-Encoding")) return refuse(411, "a body needs its Content-Length");
        if (!req.has_header("Content-Length")) return refuse(411, "a body needs its Content-Length");
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // At most half the workers wait out a hold at once; past them a wrong attempt is answered at
    // once (its hold is in the store all the same, and the next attempt meets it).
    std::atomic<int> waiting{0};
    // 4 workers give 2 waiting places; a single worker gives max(1, 0) = 1, so holds still work
    // there.
    const int maxWaiting = std::max(1, workers / 2);
    // Runs on several workers at once. What it captures by reference lives in main until listening
    // has ended.
    const auto handle = [&](const httplib::Request& req, httplib::Response& res) {
        const tg::signin::Answer a = service.Handle(req.path, req.body, req.remote_addr);
        if (a.HoldMs > 0) {
            // fetch_add returns the count before this request: with 2 places, the requests that
            // see 0 and 1 sleep, and one that sees 2 goes straight on.
            if (waiting.fetch_add(1) < maxWaiting)
                std::this_thread::sleep_for(std::chrono::milliseconds(a.HoldMs));
            // Matches the fetch_add above, which counted this request whether it slept or not.
            waiting.fetch_sub(1);
        }
        res.status = a.Status;
        // Retry-After is in whole seconds and is rounded up, so that a client does not come back
        // too early: 1500 ms gives 2, 1 ms gives 1.
        if (a.RetryAfterMs > 0) res.set_header("Retry-After", std::to_string((a.RetryAfterMs + 999) / 1000));
        res.set_content(a.Body, "application/json");
    };
    // Takes any path of one lowercase word; Handle picks the endpoint and answers 404 for unknown
    // words.
    http.Post(R"(/[a-z]*)", handle);
    // httplib calls this for error statuses from the handler above too; the test for an empty body
    // keeps those answers as they are.
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) res.set_content("{\"error\":\"" + std::to_string(res.status) + "\"}", "application/json");
    });

    // Without this, writing to a connection the client has closed could end the whole process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // bind_to_any_port returns the port it got, or a negative number; bind_to_port returns a bool.
    // Both are brought to one form, with -1 for failure.
    int bound = port == 0 ? http.bind_to_any_port(bind) : (http.bind_to_port(bind, port) ? port : -1);
    if (bound <= 0) return Refuse("cannot listen on " + bind + ":" + std::to_string(port));
    std::printf("fingerprint %s\n", fingerprint.c_str());
    std::printf("port %d\n", bound);
    // stdout is buffered when it goes to a pipe; a program waiting for the "port" line would
    // otherwise not see it while the service runs.
    std::fflush(stdout);
    LogLine("listening on " + bind + ":" + std::to_string(bound));
    // Polling lets the handler stay a plain store; a signal is noticed within about 100 ms.
    std::thread stopper([&] {
        while (!gStop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        http.stop();
    });
    http.listen_after_bind();
    // Listening can also end without a signal; unless the flag is set here, the stopper would loop
    // on and join would not return.
    gStop.store(true);
    stopper.join();
    LogLine("stopped");
    return 0;
}
