// lobby: the lobby window "可喜棋苑". It owns the lobby end of the message bus (logging and
// showing every notice the table client posts to it), launches the table client with the "$"
// command line and offers join again, leave, leave now and the hand query. It can also post
// a message to another window, without opening one of its own.
//
//   lobby --signin HOST:PORT [--signin-ca FILE] [--user NAME]
//         [--password-file F | --password-stdin] [--register NICKNAME] [--watch PLAYER] [--auto]
//         [--client PATH] [--location TEXT] [--headless] [--inspect] [--title TITLE] ...
//                                                  a sign-in window first (or the password from
//                                                  the file or stdin); the service names the
//                                                  server and hands the key
//   lobby --server HOST:PORT --user NAME (--secret-file F | --key KEY) [--auto]
//         [--spectate USERNUMBER] [--client PATH] [--location TEXT] [--headless] [--inspect]
//         [--title TITLE] [--caption CAPTION] [--lines N]
//         [--proxy HOST:PORT [--proxy-user NAME [--proxy-password-file F]]]
//   lobby [--title TITLE] [--headless] [--lines N]   a window that launches nothing
//   lobby --post TITLE MSG [W L]                     post "MSG W L" to a window
//   lobby --inspect-window TITLE PATH                ask a client (TABLEGAME_INSPECT=1) for a snapshot
//   lobby --line TITLE LINE [LINE...]                send raw lines at once, e.g. the test hook's
//                                                    "input MainForm click 412 487"
//   lobby --mint-key USER [USER...] --secret-file F [--spectate USERNUMBER]
//                                                    print a fresh login key (spectator key) for
//                                                    each user, one a line, and exit
//
// --auto (and --headless, where nobody can press a button) launches the client at once and
// ends with it. Exit status: the client's (128 + signal when it was killed) in that case; 2
// for a bad command line, secret file or password file; 1 when the bus or the client cannot be
// set up, or a post finds no window. Log: stderr, one line per event; never the key, the
// secret or the proxy password.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bus_endpoint.h"
#include "hand_report.h"
#include "lobby_options.h"
#include "lobby_window.h"
#include "secret_file.h"
#include "server_choice.h"
#include "signin_window.h"
#include "server/directory/server_directory.h"
#include "tablegame_version.h"

namespace {

int gSignalPipe[2] = {-1, -1};

void OnSignal(int sig) {
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    [[maybe_unused]] auto r = ::write(gSignalPipe[1], &b, 1);
    errno = saved;
}

bool InstallSignals() {
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        if (::sigaction(sig, &sa, nullptr) != 0) return false;
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}

int Usage(const std::string& why) {
    std::fprintf(
        stderr,
        "lobby: %s\n"
        "usage: lobby --signin HOST:PORT [--signin-ca FILE] [--user NAME]\n"
        "             [--password-file F | --password-stdin] [--register NICKNAME] [--watch PLAYER]\n"
        "             [the table's options below: --auto --client --location --headless ...]\n"
        "       lobby (--server HOST:PORT | --directory URL [--directory-password-file F])\n"
        "             --user NAME (--secret-file F | --key KEY) [--auto]\n"
        "             [--spectate USERNUMBER] [--client PATH] [--location TEXT] [--headless]\n"
        "             [--inspect] [--title TITLE] [--caption CAPTION] [--lines N]\n"
        "             [--proxy HOST:PORT [--proxy-user NAME [--proxy-password-file F]]]\n"
        "       lobby [--title TITLE] [--headless] [--lines N]\n"
        "       lobby --post TITLE MSG [W L]\n"
        "       lobby --inspect-window TITLE PATH\n"
        "       lobby --line TITLE LINE [LINE...]\n"
        "       lobby --pick-server --directory URL [--directory-password-file F]\n"
        "       lobby --mint-key USER [USER...] --secret-file F [--spectate USERNUMBER]\n",
        why.c_str());
    return 2;
}

int Post(const std::string& title, const std::vector<std::string>& lines) {
    std::string why;
    if (!lobby::PostToWindow(title, lines, why)) {
        std::fprintf(stderr, "lobby: %s\n", why.c_str());
        return 1;
    }
    return 0;
}

// TableGame beside our own executable.
std::string DefaultClient() {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "TableGame";
    std::string path(self, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + "TableGame";
}

// TABLEGAME_LOBBY_SCREENSHOT=<png> with TABLEGAME_LOBBY_SCREENSHOT_AFTER_MS=<n>: the lobby
// window's picture is saved once, n ms after start-up.
void ScheduleScreenshot(lobby::LobbyWindow& window) {
    const char* path = std::getenv("TABLEGAME_LOBBY_SCREENSHOT");
    if (!path || !*path) return;
    int afterMs = 1000;
    if (const char* after = std::getenv("TABLEGAME_LOBBY_SCREENSHOT_AFTER_MS"); after && *after)
        afterMs = std::max(0, std::atoi(after));
    const std::string target = path;
    QTimer::singleShot(afterMs, &window, [&window, target] {
        const bool saved = window.grab().save(QString::fromStdString(target), "PNG");
        std::fprintf(stderr, saved ? "lobby: screenshot %s\n" : "lobby: cannot write %s\n",
                     target.c_str());
    });
}

// A --report line on stdout, at once (a launcher reads it while we run).
void Report(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("lobby %s\n", TG_VERSION);
        return 0;
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string why;
    const auto options = lobby::ParseLobbyOptions(args, why);
    if (!options) return Usage(why);
    const lobby::LobbyOptions& o = *options;

    // Posting needs neither a window nor a display.
    if (o.Kind == lobby::LobbyOptions::Mode::Post) {
        std::string line = tg::wire::FormatBusLine(o.Message);
        line.pop_back();
        return Post(o.TargetTitle, {line});
    }
    if (o.Kind == lobby::LobbyOptions::Mode::InspectWindow)
        return Post(o.TargetTitle, {"inspect " + o.SnapshotPath});
    if (o.Kind == lobby::LobbyOptions::Mode::Line) return Post(o.TargetTitle, o.RawLines);
    if (o.Kind == lobby::LobbyOptions::Mode::PickServer) {
        // The server the directory offers now (taking one of its free seats), as HOST:PORT.
        const auto chosen = lobby::ChooseServer(o.DirectoryUrl, o.DirectoryPasswordFile, why);
        if (!chosen) {
            std::fprintf(stderr, "lobby: %s\n", why.c_str());
            return 1;
        }
        std::printf("%s:%d\n", chosen->Host.c_str(), chosen->Port);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (o.Kind == lobby::LobbyOptions::Mode::MintKey) {
        // The keys go to stdout only, one a line; the reason for a refusal never quotes the secret.
        const auto keys = lobby::MintKeys(o, why);
        if (!keys) {
            std::fprintf(stderr, "lobby: %s\n", why.c_str());
            return 2;
        }
        for (const std::string& key : *keys) std::printf("%s\n", key.c_str());
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    lobby::LobbySetup setup;
    setup.Title = o.Title;
    setup.TableCaption = o.Seat.TableCaption;
    setup.EndWithClient = o.Auto;
    setup.MaxMessages = o.MaxMessages;
    const bool signin = !o.Signin.empty();
    if (signin) {
        // The line comes with the sign-in; until then the join button stays off.
        setup.ClientProgram = o.Client.empty() ? DefaultClient() : o.Client;
        if (o.Inspect) setup.ClientEnv["TABLEGAME_INSPECT"] = "1";
        if (o.Headless) {
            setup.ClientEnv["TABLEGAME_HEADLESS"] = "1";
            setup.ClientEnv["QT_QPA_PLATFORM"] = "offscreen";
        }
        setup.Summary = "登录服务 sign-in service " + o.Signin + " · 未登录 not signed in";
    } else if (o.HaveSeat) {
        // Minted (and checked) before any window opens: a bad secret is a bad start.
        setup.CommandLine = lobby::LaunchLine(o, why);
        if (!setup.CommandLine && !o.DirectoryUrl.empty() && why.rfind("server directory:", 0) == 0) {
            std::fprintf(stderr, "lobby: %s\n", why.c_str());  // no server to go to: not a usage error
            return 1;
        }
        if (!setup.CommandLine) return Usage(why);
        // Every later launch (join after the table ended) mints its own key.
        setup.FreshCommandLine = [o](std::string& whyNot) { return lobby::LaunchLine(o, whyNot); };
        setup.ClientProgram = o.Client.empty() ? DefaultClient() : o.Client;
        if (o.Inspect) setup.ClientEnv["TABLEGAME_INSPECT"] = "1";
        if (o.Headless) {
            setup.ClientEnv["TABLEGAME_HEADLESS"] = "1";
            setup.ClientEnv["QT_QPA_PLATFORM"] = "offscreen";
        }
        setup.Summary = "用户 " + o.Seat.UserName + " · 服务器 " +
                        (o.DirectoryUrl.empty() ? o.Seat.ServerHost + ":" + std::to_string(o.Seat.ServerPort)
                                                : "目录 " + tg::directory::Describe(o.DirectoryUrl));
        if (!o.Seat.LocationText.empty()) setup.Summary += " · 位置 " + o.Seat.LocationText;
        if (o.Seat.SpectateUser) setup.Summary += " · 旁观 " + *o.Seat.SpectateUser;
        // The proxy's address only: its password stays out of the window and the log.
        if (o.Seat.Proxy)
            setup.Summary += " · 代理 " + o.Seat.Proxy->Host + ":" + std::to_string(o.Seat.Proxy->Port);
    } else {
        setup.Summary = "只接收牌桌消息 · listening only";
    }

    // A password from standard input is read before anything else waits on us.
    const bool scripted = signin && (!o.SigninPasswordFile.empty() || o.SigninPasswordStdin);
    std::optional<std::string> stdinPassword;
    if (signin && o.SigninPasswordStdin) {
        stdinPassword = lobby::ReadPasswordFromDescriptor(0, 30000, why);
        if (!stdinPassword) {
            std::fprintf(stderr, "lobby: %s\n", why.c_str());
            return 2;
        }
    }
    if (signin && !o.SigninPasswordFile.empty()) {
        // Checked at once, so that a file open to others is a bad start, not a late surprise.
        auto password = lobby::ReadPrivatePasswordFile(o.SigninPasswordFile, why);
        if (!password) {
            std::fprintf(stderr, "lobby: %s\n", why.c_str());
            return 2;
        }
        std::fill(password->begin(), password->end(), '\0');
    }

    if (o.Headless) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!InstallSignals()) {
        std::perror("lobby: signals");
        return 1;
    }
    // Our arguments are ours: Qt would take "--title" and the like for its own.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("lobby"));
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));

    lobby::LobbyWindow window(setup);
    // The window must be on the bus before the client starts: a client that cannot find its
    // lobby ends itself.
    if (!window.Listen(why)) {
        std::fprintf(stderr, "lobby: %s\n", why.c_str());
        return 1;
    }
    QObject::connect(&window, &lobby::LobbyWindow::Finished, &app,
                     [&app](int code) { app.exit(code); });

    QSocketNotifier signalNotifier(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
        unsigned char sig = 0;
        while (::read(gSignalPipe[0], &sig, 1) == 1) {
            std::fprintf(stderr, "lobby: signal %d, stopping\n", sig);
            app.exit(window.StopClient(3000).value_or(128 + sig));
        }
    });

    std::unique_ptr<lobby::SigninWindow> signinWindow;
    if (signin) {
        lobby::SigninWindowSetup ss;
        ss.Address = *lobby::ParseSigninAddress(o.Signin);
        std::string folderWhy;
        const std::string folder = lobby::ConfigFolder(&folderWhy);
        if (!o.SigninCa.empty()) {
            ss.Trust.CaFile = o.SigninCa;
        } else if (folder.empty()) {
            std::fprintf(stderr, "lobby: no folder to keep the sign-in service's certificate in: %s\n", folderWhy.c_str());
            return 1;
        } else {
            ss.Trust.PinPath = folder + "/signin-pins";
        }
        if (!folder.empty()) ss.NameFile = folder + "/signin-name";
        ss.Name = o.Seat.UserName;
        ss.WatchPlayer = o.WatchPlayer;
        ss.Title = o.Title;
        signinWindow = std::make_unique<lobby::SigninWindow>(ss);
        lobby::SigninWindow& sw = *signinWindow;
        // --report: the sign-in, the table's login and each hand's result on stdout.
        std::unique_ptr<lobby::HandReporter> reporter;
        if (o.Report) {
            reporter = std::make_unique<lobby::HandReporter>(ss.Address, ss.Trust, o.SigninPasswordFile,
                                                            o.Seat.PropsParameter.has_value());
            lobby::HandReporter* r = reporter.get();
            QObject::connect(r, &lobby::HandReporter::Line, r, [](const QString& line) { Report(line.toStdString()); });
            QObject::connect(&window, &lobby::LobbyWindow::NoticeReceived, r, [r](int message) {
                if (message == tg::wire::wm::HandEnded) r->Check();
                if (message == tg::wire::wm::Clear && !r->Name().empty()) Report("logged in " + r->Name());
            });
            // The table says a hand ended only as the next one starts: the figures are asked
            // for every few seconds while it runs, and once more as it ends.
            QObject::connect(&window, &lobby::LobbyWindow::ClientRunningChanged, r, [r](bool running) {
                r->Poll(running);
                if (!running) r->Check();
            });
        }
        if (o.RegisterNickname) {
            sw.RegisterBox()->setChecked(true);
            sw.NicknameField()->setText(QString::fromStdString(*o.RegisterNickname));
        }
        // A script's sign-in: the password from its file (read anew each time) or the one line
        // standard input gave (once). Registers on the first only.
        auto registered = std::make_shared<bool>(false);
        const auto submitScripted = [&o, &sw, &stdinPassword, registered]() -> bool {
            std::string why;
            lobby::SigninRequest r;
            r.Name = o.Seat.UserName;
            if (!o.SigninPasswordFile.empty()) {
                auto password = lobby::ReadPrivatePasswordFile(o.SigninPasswordFile, why);
                if (!password) {
                    std::fprintf(stderr, "lobby: %s\n", why.c_str());
                    return false;
                }
                r.Password = std::move(*password);
            } else if (stdinPassword) {
                r.Password = std::move(*stdinPassword);
                stdinPassword.reset();
            } else {
                std::fprintf(stderr, "lobby: the password from standard input was used up; sign in in the window\n");
                return false;
            }
            if (o.RegisterNickname && !*registered) r.RegisterNickname = *o.RegisterNickname;
            *registered = true;
            sw.Submit(std::move(r));
            return true;
        };
        QObject::connect(&sw, &lobby::SigninWindow::SignedIn, &app, [&](const lobby::SigninResult& result) {
            std::string whyNot;
            const auto line = lobby::SignedInLine(o, result, whyNot);
            if (!line) {
                std::fprintf(stderr, "lobby: %s\n", whyNot.c_str());
                if (scripted || o.Auto) app.exit(2);
                return;
            }
            const bool watching = result.Watch.has_value();
            const std::string server = watching ? result.Watch->ServerHost + ":" + std::to_string(result.Watch->ServerPort)
                                                : result.Session.ServerHost + ":" + std::to_string(result.Session.ServerPort);
            std::string summary = "用户 " + result.Session.Name +
                                  (result.Session.Nickname.empty() ? "" : " (" + result.Session.Nickname + ")") +
                                  " · 服务器 " + server;
            if (!o.Seat.LocationText.empty()) summary += " · 位置 " + o.Seat.LocationText;
            if (watching) summary += " · 旁观 " + result.Watch->Player + " (" + std::to_string(result.Watch->UserNumber) + ")";
            if (o.Seat.Proxy)
                summary += " · 代理 " + o.Seat.Proxy->Host + ":" + std::to_string(o.Seat.Proxy->Port);
            window.TakeSeat(*line, watching ? result.Watch->KeyExpiresAt : result.Session.KeyExpiresAt, summary);
            if (reporter) {
                reporter->Begin(result);
                Report("signed in " + result.Session.Name + ", server " + server);
            }
            window.ShowFigures(result.PlayerFigures
                                   ? lobby::DescribeFigures(*result.PlayerFigures)
                                   : QStringLiteral("战绩暂缺 · no figures now: ") +
                                         QString::fromStdString(result.FiguresTrouble));
            sw.hide();
            window.show();
            if (o.Auto && !window.JoinGame(whyNot)) {
                std::fprintf(stderr, "lobby: %s\n", whyNot.c_str());
                app.exit(1);
            }
        });
        QObject::connect(&sw, &lobby::SigninWindow::Failed, &app, [&](const QString&, int) {
            if (scripted) app.exit(1);  // nobody is there to try again
        });
        QObject::connect(&window, &lobby::LobbyWindow::SigninNeeded, &app, [&, submitScripted] {
            if (scripted) {
                if (!submitScripted()) app.exit(1);
                return;
            }
            sw.show();
            sw.raise();
            sw.activateWindow();
        });
        ScheduleScreenshot(window);
        if (scripted) {
            // Once the loop runs, so that an answer (or a refusal on the spot) can end it.
            QTimer::singleShot(0, &app, [&app, submitScripted] {
                if (!submitScripted()) app.exit(2);
            });
        } else {
            sw.show();
        }
        return app.exec();
    }

    window.show();
    ScheduleScreenshot(window);
    if (o.Auto && !window.JoinGame(why)) {
        std::fprintf(stderr, "lobby: %s\n", why.c_str());
        return 1;
    }
    return app.exec();
}
