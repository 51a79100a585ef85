// lobby: the stand-in lobby. It owns the lobby window on the message bus (logging every
// message the table client posts to it), launches the table client with the "$" command line
// and lives exactly as long as the client. It can also post a message to another window.
//
//   lobby --client PATH --server HOST:PORT --user NAME --key KEY [--location TEXT]
//         [--title TITLE] [--caption CAPTION] [--inspect] [--headless] [--lines N]
//   lobby [--title TITLE] [--lines N]          listen only, until a signal (or N messages)
//   lobby --post TITLE MSG [W L]               post "MSG W L" to a window
//   lobby --inspect-window TITLE PATH          ask a client (TABLEGAME_INSPECT=1) for a snapshot
//
// Exit status: the client's (128 + signal when it was killed); 2 for a bad command line; 1
// when the bus or the client cannot be set up, or a post finds no window.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus_endpoint.h"
#include "launched_client.h"
#include "table_command_line.h"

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
    for (int sig : {SIGINT, SIGTERM, SIGCHLD})
        if (::sigaction(sig, &sa, nullptr) != 0) return false;
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}

template <typename T>
std::optional<T> Number(std::string_view s) {
    T v{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

int Usage(const char* why) {
    std::fprintf(
        stderr,
        "lobby: %s\n"
        "usage: lobby --client PATH --server HOST:PORT --user NAME --key KEY [--location TEXT]\n"
        "             [--title TITLE] [--caption CAPTION] [--inspect] [--headless] [--lines N]\n"
        "       lobby [--title TITLE] [--lines N]\n"
        "       lobby --post TITLE MSG [W L]\n"
        "       lobby --inspect-window TITLE PATH\n",
        why);
    return 2;
}

int Post(const std::string& title, const std::string& line) {
    std::string why;
    if (!lobby::PostToWindow(title, {line}, why)) {
        std::fprintf(stderr, "lobby: %s\n", why.c_str());
        return 1;
    }
    return 0;
}

struct Options {
    std::string Client;
    std::optional<lobby::TableSeatRequest> Seat;
    std::string Title = lobby::kDefaultLobbyTitle;
    bool Inspect = false;
    bool Headless = false;
    long MaxMessages = 0;  // 0 = no limit
};

// The lobby proper: listen, launch, log, and follow the client's life.
int RunLobby(const Options& o) {
    if (!InstallSignals()) {
        std::perror("lobby: signals");
        return 1;
    }
    std::string why;
    std::optional<std::string> line;
    if (!o.Client.empty()) {
        line = lobby::BuildTableCommandLine(*o.Seat, why);
        if (!line) return Usage(why.c_str());
    }
    lobby::BusEndpoint bus;
    // The window must be there before the client starts: a client that cannot find its
    // lobby ends itself.
    if (!bus.Listen(o.Title, why)) {
        std::fprintf(stderr, "lobby: %s\n", why.c_str());
        return 1;
    }
    std::printf("lobby: listening as '%s' on %s\n", o.Title.c_str(), bus.Path().c_str());

    lobby::LaunchedClient client;
    if (!o.Client.empty()) {
        std::map<std::string, std::string> env;
        if (o.Inspect) env["TABLEGAME_INSPECT"] = "1";
        if (o.Headless) {
            env["TABLEGAME_HEADLESS"] = "1";
            env["QT_QPA_PLATFORM"] = "offscreen";
        }
        if (!client.Start(o.Client, *line, env, why)) {
            std::fprintf(stderr, "lobby: %s\n", why.c_str());
            return 1;
        }
        std::printf("lobby: started %s (pid %d)\n", o.Client.c_str(),
                    static_cast<int>(client.Pid()));
    }

    long received = 0;
    auto onMessage = [&](const tg::wire::BusMessage& m) {
        std::printf("lobby: received %d %lld %lld\n", m.Message, static_cast<long long>(m.WParam),
                    static_cast<long long>(m.LParam));
        ++received;
    };

    while (true) {
        if (auto code = client.Poll()) {
            std::printf("lobby: client exited with %d\n", *code);
            return *code;
        }
        if (o.MaxMessages > 0 && received >= o.MaxMessages) {
            const int code = client.Running() ? client.Stop(3000) : 0;
            std::printf("lobby: %ld messages received, done\n", received);
            return code;
        }
        std::vector<int> fds = bus.PollFds();
        fds.push_back(gSignalPipe[0]);
        std::vector<pollfd> pfds;
        for (int fd : fds) pfds.push_back({fd, POLLIN, 0});
        const int r = ::poll(pfds.data(), pfds.size(), 500);
        if (r < 0 && errno != EINTR) {
            std::perror("lobby: poll");
            client.Stop(3000);
            return 1;
        }
        for (const pollfd& p : pfds) {
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (p.fd != gSignalPipe[0]) {
                bus.Service(p.fd, onMessage);
                continue;
            }
            unsigned char sig = 0;
            while (::read(gSignalPipe[0], &sig, 1) == 1) {
                if (sig == SIGINT || sig == SIGTERM) {
                    std::printf("lobby: signal %d, stopping\n", sig);
                    const int code = client.Running() ? client.Stop(3000) : 128 + sig;
                    return code;
                }
                // SIGCHLD only wakes us; the client is reaped at the top of the loop.
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Every line is a log line: make them show up at once, even into a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<std::string> args(argv + 1, argv + argc);

    if (!args.empty() && args[0] == "--post") {
        if (args.size() != 3 && args.size() != 5) return Usage("--post takes TITLE MSG [W L]");
        tg::wire::BusMessage m;
        auto msg = Number<int>(args[2]);
        auto w = args.size() == 5 ? Number<int64_t>(args[3]) : std::optional<int64_t>(0);
        auto l = args.size() == 5 ? Number<int64_t>(args[4]) : std::optional<int64_t>(0);
        if (!msg || *msg < 0 || *msg > 0xFFFF || !w || !l)
            return Usage("MSG, W and L must be decimal numbers");
        m.Message = *msg;
        m.WParam = *w;
        m.LParam = *l;
        std::string line = tg::wire::FormatBusLine(m);
        line.pop_back();
        return Post(args[1], line);
    }
    if (!args.empty() && args[0] == "--inspect-window") {
        if (args.size() != 3) return Usage("--inspect-window takes TITLE PATH");
        const std::string& path = args[2];
        if (path.empty() || path[0] != '/' || path.find('\n') != std::string::npos)
            return Usage("the snapshot path must be absolute and on one line");
        return Post(args[1], "inspect " + path);
    }

    Options o;
    lobby::TableSeatRequest seat;
    bool haveServer = false, haveUser = false, haveKey = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string* {
            return i + 1 < args.size() ? &args[++i] : nullptr;
        };
        if (a == "--inspect") {
            o.Inspect = true;
        } else if (a == "--headless") {
            o.Headless = true;
        } else if (a == "--client" || a == "--server" || a == "--user" || a == "--key" ||
                   a == "--location" || a == "--title" || a == "--caption" || a == "--lines") {
            const std::string* v = value();
            if (!v) return Usage((a + " needs a value").c_str());
            if (a == "--client") {
                o.Client = *v;
            } else if (a == "--server") {
                const auto colon = v->rfind(':');
                auto port = colon == std::string::npos
                                ? std::nullopt
                                : Number<int>(std::string_view(*v).substr(colon + 1));
                if (!port || colon == 0) return Usage("--server takes HOST:PORT");
                seat.ServerHost = v->substr(0, colon);
                seat.ServerPort = *port;
                haveServer = true;
            } else if (a == "--user") {
                seat.UserName = *v;
                haveUser = true;
            } else if (a == "--key") {
                seat.LoginKey = *v;
                haveKey = true;
            } else if (a == "--location") {
                seat.LocationText = *v;
            } else if (a == "--title") {
                o.Title = *v;
            } else if (a == "--caption") {
                seat.TableCaption = *v;
            } else {
                auto n = Number<long>(*v);
                if (!n || *n < 1) return Usage("--lines takes a positive number");
                o.MaxMessages = *n;
            }
        } else {
            return Usage(("unknown argument " + a).c_str());
        }
    }
    if (o.Title.empty()) return Usage("the lobby title must not be empty");
    seat.LobbyTitle = o.Title;
    if (!o.Client.empty()) {
        if (!haveServer || !haveUser || !haveKey)
            return Usage("--client needs --server, --user and --key");
        o.Seat = seat;
    } else if (haveServer || haveUser || haveKey) {
        return Usage("--server, --user and --key only make sense with --client");
    }
    return RunLobby(o);
}
