/*
 * Turns the command line into a LobbyOptions and, later, the options into login keys or the
 * table's "$" line. ParseLobbyOptions takes a one-off mode only from the first argument and
 * returns from its branch; otherwise one loop collects the options in any order, and the checks
 * between options run after it. The secret and proxy password files are read not there but in
 * MintKeys, LaunchLine and SignedInLine, which rely on what the parser has already checked.
 * LaunchLine serves seats with a key or secret file, SignedInLine those from a sign-in. Failures
 * return no value and leave the reason in whyNot.
 */
#include "lobby_options.h"

#include <charconv>
#include <cstdio>
#include <cstdint>
#include <string_view>

#include "secret_file.h"
#include "server/directory/server_directory.h"
#include "server_choice.h"
#include "wire/account_name.h"
#include "wire/hmac.h"

namespace lobby {

namespace {

// The whole text must be the number: "12x", " 5", "+5" and the empty string give no value, nor
// does a number too large for T. A minus sign passes only for signed types.
template <typename T>
std::optional<T> Number(std::string_view s) {
    T v{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

// Sets the reason and gives the empty result in one expression, so that each check can be a single
// return.
std::optional<LobbyOptions> Fail(std::string& whyNot, std::string why) {
    whyNot = std::move(why);
    return std::nullopt;
}

}  // namespace

std::optional<LobbyOptions> ParseLobbyOptions(const std::vector<std::string>& args,
                                              std::string& whyNot) {
    LobbyOptions o;
    // Here and in the modes below, the word counts only as the first argument; further back, the
    // general loop refuses it as unknown.
    if (!args.empty() && args[0] == "--post") {
        if (args.size() != 3 && args.size() != 5)
            return Fail(whyNot, "--post takes TITLE MSG [W L]");
        auto msg = Number<int>(args[2]);
        // W and L are optional together: three arguments leave both at 0, five supply both, and a
        // count of four has been refused above. Unlike MSG, they may be negative.
        auto w = args.size() == 5 ? Number<int64_t>(args[3]) : std::optional<int64_t>(0);
        auto l = args.size() == 5 ? Number<int64_t>(args[4]) : std::optional<int64_t>(0);
        if (!msg || *msg < 0 || *msg > 0xFFFF || !w || !l)
            return Fail(whyNot, "MSG, W and L must be decimal numbers");
        o.Kind = LobbyOptions::Mode::Post;
        o.TargetTitle = args[1];
        o.Message = {*msg, *w, *l};
        return o;
    }
    if (!args.empty() && args[0] == "--mint-key") {
        // --mint-key USER [USER...] --secret-file F [--spectate USERNUMBER]
        o.Kind = LobbyOptions::Mode::MintKey;
        std::size_t i = 1;
        // Names run up to the first argument that starts with "--", so the options must follow all
        // the names.
        for (; i < args.size() && args[i].rfind("--", 0) != 0; ++i) o.MintUsers.push_back(args[i]);
        if (o.MintUsers.empty()) return Fail(whyNot, "--mint-key takes USER [USER...] --secret-file F");
        for (; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a != "--secret-file" && a != "--spectate") return Fail(whyNot, "--mint-key does not take " + a);
            if (i + 1 >= args.size()) return Fail(whyNot, a + " needs a value");
            const std::string& v = args[++i];
            if (a == "--secret-file") {
                o.SecretFile = v;
            } else {
                auto n = Number<uint64_t>(v);
                // With no leading zero and at most 10 digits, the range is 1 to 9999999999: "0"
                // and "007" are refused. An empty value has already failed in Number, so v[0] is
                // there to read. MintKeys converts this text again without a check and relies on
                // this one.
                if (!n || v[0] == '0' || v.size() > 10)
                    return Fail(whyNot, "--spectate takes a user number (1..9999999999)");
                o.Seat.SpectateUser = v;
            }
        }
        if (o.SecretFile.empty()) return Fail(whyNot, "--mint-key needs --secret-file");
        // A key for a name the server refuses would be no use to anyone.
        for (const std::string& user : o.MintUsers)
            if (const auto problem = tg::wire::AccountNameProblem(user); !problem.empty())
                return Fail(whyNot, "a user name for --mint-key " + std::string(problem));
        return o;
    }
    if (!args.empty() && args[0] == "--line") {
        if (args.size() < 3) return Fail(whyNot, "--line takes TITLE LINE [LINE...]");
        for (std::size_t i = 2; i < args.size(); ++i) {
            const std::string& line = args[i];
            // A CR or LF inside an argument would turn one line into several, so it is refused
            // rather than sent on.
            if (line.empty() || line.size() > kMaxRawLine ||
                line.find_first_of("\r\n") != std::string::npos)
                return Fail(whyNot, "each line must be one line of at most 4096 bytes");
            o.RawLines.push_back(line);
        }
        o.Kind = LobbyOptions::Mode::Line;
        o.TargetTitle = args[1];
        return o;
    }
    if (!args.empty() && args[0] == "--inspect-window") {
        if (args.size() != 3) return Fail(whyNot, "--inspect-window takes TITLE PATH");
        const std::string& path = args[2];
        if (path.empty() || path[0] != '/' || path.find('\n') != std::string::npos)
            return Fail(whyNot, "the snapshot path must be absolute and on one line");
        o.Kind = LobbyOptions::Mode::InspectWindow;
        o.TargetTitle = args[1];
        o.SnapshotPath = path;
        return o;
    }

    if (!args.empty() && args[0] == "--pick-server") {
        // --pick-server --directory URL [--directory-password-file F]
        o.Kind = LobbyOptions::Mode::PickServer;
        // Options come in pairs, and ++i steps over the value; when one is repeated, the last
        // value wins.
        for (std::size_t i = 1; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a != "--directory" && a != "--directory-password-file")
                return Fail(whyNot, "--pick-server does not take " + a);
            if (i + 1 >= args.size()) return Fail(whyNot, a + " needs a value");
            (a == "--directory" ? o.DirectoryUrl : o.DirectoryPasswordFile) = args[++i];
        }
        if (o.DirectoryUrl.empty()) return Fail(whyNot, "--pick-server needs --directory URL");
        if (std::string why = tg::directory::CheckUrl(o.DirectoryUrl); !why.empty()) return Fail(whyNot, why);
        return o;
    }

    // These record what was really given, since the fields of o.Seat alone do not show whether a
    // value came from the command line. The checks after the loop depend on them.
    bool haveServer = false, haveUser = false, haveProxy = false, haveProxyUser = false;
    bool haveProps = false;
    std::optional<int> propsParameter;
    ProxyRequest proxy;
    // Switches without a value end their round with continue; what gets past them must be a known
    // option followed by its value. The value is taken as it stands, so "--title --auto" sets the
    // title to "--auto".
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--auto") {
            o.Auto = true;
            continue;
        }
        if (a == "--headless") {
            o.Headless = true;
            continue;
        }
        if (a == "--inspect") {
            o.Inspect = true;
            continue;
        }
        if (a == "--report") {
            o.Report = true;
            continue;
        }
        if (a == "--props") {
            haveProps = true;
            continue;
        }
        if (a == "--password-stdin") {
            o.SigninPasswordStdin = true;
            continue;
        }
        if (a == "--password") return Fail(whyNot, "a password never goes on the command line: use --password-file or --password-stdin");
        // Looked up before the value is fetched, so that a misspelt last argument is called
        // unknown and not short of a value. A new valued option needs both an entry here and a
        // branch below: without the branch it would end in the last else and be read as --lines.
        static const char* const kValued[] = {"--client", "--server",   "--user",  "--key",
                                              "--directory", "--directory-password-file",
                                              "--secret-file", "--location", "--title",
                                              "--caption", "--spectate", "--lines",
                                              "--proxy", "--proxy-user",
                                              "--proxy-password-file", "--props-parameter",
                                              "--signin", "--signin-ca", "--password-file",
                                              "--register", "--watch"};
        bool valued = false;
        for (const char* k : kValued) valued = valued || a == k;
        if (!valued) return Fail(whyNot, "unknown argument " + a);
        if (i + 1 >= args.size()) return Fail(whyNot, a + " needs a value");
        const std::string& v = args[++i];
        if (a == "--client") {
            o.Client = v;
        } else if (a == "--server") {
            // Splits at the last colon, so a host may contain colons itself: "[::1]:7000" gives
            // the host "[::1]" and the port 7000. ":7000" fails for its empty host, "game:" for
            // its empty port.
            const auto colon = v.rfind(':');
            auto port = colon == std::string::npos
                            ? std::nullopt
                            : Number<int>(std::string_view(v).substr(colon + 1));
            if (!port || colon == 0) return Fail(whyNot, "--server takes HOST:PORT");
            o.Seat.ServerHost = v.substr(0, colon);
            o.Seat.ServerPort = *port;
            haveServer = true;
        } else if (a == "--directory") {
            if (std::string why = tg::directory::CheckUrl(v); !why.empty()) return Fail(whyNot, why);
            o.DirectoryUrl = v;
        } else if (a == "--directory-password-file") {
            if (v.empty()) return Fail(whyNot, "--directory-password-file needs a file name");
            o.DirectoryPasswordFile = v;
        } else if (a == "--user") {
            if (const auto problem = tg::wire::AccountNameProblem(v); !problem.empty())
                return Fail(whyNot, "the user name of --user " + std::string(problem));
            o.Seat.UserName = v;
            haveUser = true;
        } else if (a == "--key") {
            o.Key = v;
        } else if (a == "--secret-file") {
            o.SecretFile = v;
        } else if (a == "--location") {
            o.Seat.LocationText = v;
        } else if (a == "--title") {
            o.Title = v;
        } else if (a == "--caption") {
            o.Seat.TableCaption = v;
        } else if (a == "--spectate") {
            // Kept as text without a check; LaunchLine tests the digits before it uses the number
            // for a key.
            o.Seat.SpectateUser = v;
        } else if (a == "--proxy") {
            const auto colon = v.rfind(':');
            auto port = colon == std::string::npos
                            ? std::nullopt
                            : Number<int>(std::string_view(v).substr(colon + 1));
            if (!port || colon == 0) return Fail(whyNot, "--proxy takes HOST:PORT");
            haveProxy = true;
            proxy.Host = v.substr(0, colon);
            proxy.Port = *port;
        } else if (a == "--proxy-user") {
            haveProxyUser = true;
            proxy.User = v;
        } else if (a == "--props-parameter") {
            // Checked against the 16-bit range when the line is built.
            auto n = Number<int>(v);
            if (!n) return Fail(whyNot, "--props-parameter takes a whole number");
            propsParameter = *n;
        } else if (a == "--signin") {
            // The parsed address is only a test here; the text itself is what is kept.
            if (!ParseServerAddress(v)) return Fail(whyNot, "--signin takes HOST:PORT");
            o.Signin = v;
        } else if (a == "--signin-ca") {
            if (v.empty()) return Fail(whyNot, "--signin-ca needs a file name");
            o.SigninCa = v;
        } else if (a == "--password-file") {
            if (v.empty()) return Fail(whyNot, "--password-file needs a file name");
            o.SigninPasswordFile = v;
        } else if (a == "--register") {
            if (v.empty()) return Fail(whyNot, "--register takes the new account's nickname");
            o.RegisterNickname = v;
        } else if (a == "--watch") {
            if (const auto problem = tg::wire::AccountNameProblem(v); !problem.empty())
                return Fail(whyNot, "the player's name of --watch " + std::string(problem));
            o.WatchPlayer = v;
        } else if (a == "--proxy-password-file") {
            if (v.empty()) return Fail(whyNot, "--proxy-password-file needs a file name");
            o.ProxyPasswordFile = v;
        } else {
            // Only --lines is left of the names in kValued.
            auto n = Number<long>(v);
            if (!n || *n < 1) return Fail(whyNot, "--lines takes a positive number");
            o.MaxMessages = *n;
        }
    }
    if (o.Title.empty()) return Fail(whyNot, "the lobby title must not be empty");
    // These two checks together mean that a proxy password file implies --proxy. LaunchLine and
    // SignedInLine count on that when they write through seat.Proxy without testing it.
    if ((haveProxyUser || !o.ProxyPasswordFile.empty()) && !haveProxy)
        return Fail(whyNot, "--proxy-user and --proxy-password-file need --proxy");
    if (!o.ProxyPasswordFile.empty() && !haveProxyUser)
        return Fail(whyNot, "--proxy-password-file needs --proxy-user");
    if (haveProxy) o.Seat.Proxy = proxy;
    if (propsParameter && !haveProps) return Fail(whyNot, "--props-parameter needs --props");
    // The parameter is set only with --props, and is 0 when no --props-parameter came with it;
    // left unset, it means a table without props.
    if (haveProps) o.Seat.PropsParameter = propsParameter.value_or(0);
    o.Seat.LobbyTitle = o.Title;
    const bool haveKeySource = o.Key || !o.SecretFile.empty();
    const bool signin = !o.Signin.empty();
    // Refused rather than ignored, so that a forgotten --signin shows up at once.
    if (!signin && (!o.SigninCa.empty() || !o.SigninPasswordFile.empty() || o.SigninPasswordStdin ||
                    o.RegisterNickname || o.WatchPlayer || o.Report))
        return Fail(whyNot, "--signin-ca, --password-file, --password-stdin, --register, --watch and --report need --signin");
    if (signin) {
        // The service names the server and hands the key: nothing here may stand in for them.
        if (haveServer || !o.DirectoryUrl.empty() || haveKeySource || o.Seat.SpectateUser)
            return Fail(whyNot, "--signin takes neither --server, --directory, --secret-file, --key nor --spectate "
                                "(the sign-in service names the server and hands the key; --watch PLAYER to watch)");
        if (!o.SigninPasswordFile.empty() && o.SigninPasswordStdin)
            return Fail(whyNot, "give either --password-file or --password-stdin, not both");
        // With a scripted password there may be nobody to ask for the name either, hence the
        // demand for --user below.
        const bool scripted = !o.SigninPasswordFile.empty() || o.SigninPasswordStdin;
        if (scripted && !haveUser) return Fail(whyNot, "a password from a file or standard input needs --user");
        if (o.Headless && !scripted)
            return Fail(whyNot, "--headless with --signin needs --password-file or --password-stdin (nobody can type it)");
        // Compares the two texts exactly, and can only catch the name given with --user.
        if (o.WatchPlayer && o.WatchPlayer == o.Seat.UserName)
            return Fail(whyNot, "a player cannot watch their own seat");
        o.Seat.LobbyTitle = o.Title;
        // A sign-in returns from this block because the checks further down demand a server and a
        // key source, which it has just been forbidden to name.
        o.HaveSeat = true;
        if (o.Headless) o.Auto = true;
        return o;
    }
    if (haveServer && !o.DirectoryUrl.empty())
        return Fail(whyNot, "give either --server or --directory, not both");
    if (!o.DirectoryPasswordFile.empty() && o.DirectoryUrl.empty())
        return Fail(whyNot, "--directory-password-file needs --directory");
    // The directory names the server at each launch.
    const bool haveDirectory = !o.DirectoryUrl.empty();
    // Any one of these shows that a table is wanted, and then the full set is required: "--auto"
    // alone is refused for lack of a server and user, while "--title X" alone gives a lobby
    // without a seat. --location and --caption do not count either.
    o.HaveSeat = haveServer || haveDirectory || haveUser || haveKeySource || !o.Client.empty() || o.Auto ||
                 o.Seat.SpectateUser || haveProxy || haveProps;
    if (o.HaveSeat) {
        if ((!haveServer && !haveDirectory) || !haveUser)
            return Fail(whyNot, "launching the table needs --server (or --directory) and --user");
        if (o.Key && !o.SecretFile.empty())
            return Fail(whyNot, "give either --secret-file or --key, not both");
        if (!haveKeySource) return Fail(whyNot, "launching the table needs --secret-file (or --key)");
    }
    // Offscreen there is nobody to press a button: the table starts at once.
    if (o.Headless && o.HaveSeat) o.Auto = true;
    return o;
}

// Gives one key for each name, in the order of the command line. With --spectate, all of them are
// spectator keys for the same user number.
std::optional<std::vector<std::string>> MintKeys(const LobbyOptions& o, std::string& whyNot) {
    auto secret = ReadSecretFile(o.SecretFile, whyNot);
    if (!secret) return std::nullopt;
    std::vector<std::string> keys;
    // std::stoull throws on text that is no number; the parser's check of --spectate rules that
    // out here.
    for (const std::string& user : o.MintUsers)
        keys.push_back(o.Seat.SpectateUser
                           ? tg::wire::FreshSpectatorKey(*secret, user, std::stoull(*o.Seat.SpectateUser))
                           : tg::wire::FreshLoginKey(*secret, user));
    return keys;
}

std::optional<std::string> LaunchLine(const LobbyOptions& o, std::string& whyNot) {
    if (!o.HaveSeat) {
        whyNot = "no seat to launch";
        return std::nullopt;
    }
    // Works on a copy, so the server, key and password of this launch do not stay in o and the
    // next launch starts from the options again.
    TableSeatRequest seat = o.Seat;
    if (!o.DirectoryUrl.empty()) {
        // Asked anew at every launch: a server that stopped heartbeating is never chosen.
        const auto chosen = ChooseServer(o.DirectoryUrl, o.DirectoryPasswordFile, whyNot);
        if (!chosen) return std::nullopt;
        const std::string address = chosen->Host + ":" + std::to_string(chosen->Port);
        // The id is added only where it says more than the address: a server whose id is its own
        // "HOST:PORT" is not named twice.
        std::fprintf(stderr, "lobby: the server directory offers %s%s\n", address.c_str(),
                     chosen->Id == address ? "" : (" (" + chosen->Id + ")").c_str());
        seat.ServerHost = chosen->Host;
        seat.ServerPort = chosen->Port;
    }
    // A key from --key is used as given, at every launch; with a secret file, a fresh one is made
    // each time.
    if (o.Key) {
        seat.LoginKey = *o.Key;
    } else {
        auto secret = ReadSecretFile(o.SecretFile, whyNot);
        if (!secret) return std::nullopt;
        // A spectator's key names the player it may watch: the server lets it watch no one else.
        // (A number that is not one is refused when the line is built.)
        const std::string u = seat.SpectateUser.value_or("");
        // Keeps std::stoull from throwing: only digits, and 10 of them always fit into 64 bits.
        const bool number = !u.empty() && u.size() <= 10 && u.find_first_not_of("0123456789") == std::string::npos;
        // Three cases: no SpectateUser gives a login key, "42" a spectator key for user 42, and
        // "4x" an empty key, which leaves the refusal to BuildTableCommandLine.
        seat.LoginKey = !seat.SpectateUser ? tg::wire::FreshLoginKey(*secret, seat.UserName)
                        : number           ? tg::wire::FreshSpectatorKey(*secret, seat.UserName, std::stoull(u))
                                           : std::string();
    }
    if (!o.ProxyPasswordFile.empty()) {
        // Read at each launch, so a changed file takes effect without restarting the lobby.
        auto password = ReadPasswordFile(o.ProxyPasswordFile, whyNot);
        if (!password) return std::nullopt;
        seat.Proxy->Password = *password;
    }
    return BuildTableCommandLine(seat, whyNot);
}

// The sign-in counterpart of LaunchLine: name, key and server all come from signedIn, while the
// other seat fields, such as caption, proxy and props, still come from the options.
std::optional<std::string> SignedInLine(const LobbyOptions& o, const SigninResult& signedIn, std::string& whyNot) {
    TableSeatRequest seat = o.Seat;
    // The name the service returned replaces the one from --user, which may not have been given at
    // all.
    seat.UserName = signedIn.Session.Name;
    // When watching, key, server and user number must all come from Watch: the watched player's
    // table may be on another server than the one in Session. The user name stays that of the
    // signed-in account.
    if (signedIn.Watch) {
        seat.LoginKey = signedIn.Watch->Key;
        seat.ServerHost = signedIn.Watch->ServerHost;
        seat.ServerPort = signedIn.Watch->ServerPort;
        seat.SpectateUser = std::to_string(signedIn.Watch->UserNumber);
    } else {
        seat.LoginKey = signedIn.Session.Key;
        seat.ServerHost = signedIn.Session.ServerHost;
        seat.ServerPort = signedIn.Session.ServerPort;
    }
    if (!o.ProxyPasswordFile.empty()) {
        auto password = ReadPasswordFile(o.ProxyPasswordFile, whyNot);
        if (!password) return std::nullopt;
        // seat.Proxy is set here because the parser refuses a proxy password file without --proxy.
        seat.Proxy->Password = *password;
    }
    return BuildTableCommandLine(seat, whyNot);
}

}  // namespace lobby
