// Whatever a local program writes to the lobby's bus socket, in any cutting: the lobby's bus
// endpoint splits it into lines and hands over the messages. Promises: never a crash or a bad
// read; exactly the complete lines of at most 4096 bytes that are three decimals (a message
// number 0..65535, two 64-bit values, single blanks between, an optional CR at the end) come
// out, in order, and nothing else; a line past the limit is dropped whole; a last line
// without its newline is no message; the poster's connection is let go when it closes.
//
// Input: the first byte is the size of the pieces the poster writes (1..256); the rest is what
// it writes.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus_endpoint.h"
#include "fuzz_require.h"
#include "wire/lobby_bus.h"

namespace {

constexpr std::size_t kMaxLine = 4096;

// A reading of the line format of its own, to hold the parser to.
std::optional<tg::wire::BusMessage> Expected(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    int64_t values[3];
    for (int i = 0; i < 3; ++i) {
        const std::size_t blank = i < 2 ? line.find(' ') : std::string_view::npos;
        if (i < 2 && blank == std::string_view::npos) return std::nullopt;
        std::string_view field = line.substr(0, blank);
        line = i < 2 ? line.substr(blank + 1) : std::string_view();
        const bool negative = !field.empty() && field.front() == '-';
        if (negative) field.remove_prefix(1);
        if (field.empty()) return std::nullopt;
        __int128 v = 0;
        for (char ch : field) {
            if (ch < '0' || ch > '9') return std::nullopt;
            v = v * 10 + (ch - '0');
            if (v > static_cast<__int128>(INT64_MAX) + 1) return std::nullopt;
        }
        if (negative) v = -v;
        if (v > INT64_MAX || v < INT64_MIN) return std::nullopt;
        values[i] = static_cast<int64_t>(v);
    }
    if (values[0] < 0 || values[0] > 0xFFFF) return std::nullopt;
    return tg::wire::BusMessage{static_cast<int>(values[0]), values[1], values[2]};
}

bool Same(const tg::wire::BusMessage& a, const tg::wire::BusMessage& b) {
    return a.Message == b.Message && a.WParam == b.WParam && a.LParam == b.LParam;
}

bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    int n;
    // The fuzzer's own timer signal may cut a poll short.
    while ((n = ::poll(&p, 1, 0)) < 0 && errno == EINTR) {
    }
    return n > 0;
}

lobby::BusEndpoint& Endpoint() {
    static lobby::BusEndpoint* endpoint = [] {
        char dir[] = "/tmp/tg-fuzz-bus.XXXXXX";
        Require(::mkdtemp(dir) != nullptr);
        ::setenv("TABLEGAME_RUNTIME_DIR", dir, 1);
        auto* e = new lobby::BusEndpoint;
        std::string whyNot;
        Require(e->Listen("可喜棋苑", whyNot));
        return e;
    }();
    return *endpoint;
}

// Services everything the endpoint has to read, the listener included.
void Drain(lobby::BusEndpoint& e, const lobby::BusEndpoint::Handler& handler) {
    for (int round = 0; round < 10000; ++round) {
        bool any = false;
        for (int fd : e.PollFds()) {
            if (!Readable(fd)) continue;
            any = true;
            e.Service(fd, handler);
        }
        if (!any) return;
    }
    Require(!"the endpoint keeps reading");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t piece = data[0] % 256 + 1;
    const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

    lobby::BusEndpoint& e = Endpoint();
    Require(e.PollFds().size() == 1);  // only the listener between inputs

    const int poster = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    Require(poster >= 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, e.Path().c_str(), e.Path().size() + 1);
    Require(::connect(poster, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);

    std::vector<tg::wire::BusMessage> got;
    const lobby::BusEndpoint::Handler handler = [&](const tg::wire::BusMessage& m) {
        got.push_back(m);
    };
    Drain(e, handler);  // the connection is taken in
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        const std::string_view part = stream.substr(at, piece);
        Require(::send(poster, part.data(), part.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(part.size()));
        Drain(e, handler);
    }
    ::close(poster);
    Drain(e, handler);
    if (e.PollFds().size() != 1) {
        // Rare and not reproduced by replaying the input: what the endpoint still holds, for
        // the report.
        for (int fd : e.PollFds()) {
            pollfd p{fd, POLLIN, 0};
            const int n = ::poll(&p, 1, 0);
            std::fprintf(stderr, "endpoint fd %d: poll %d revents %#x%s\n", fd, n, p.revents,
                         fd == poster ? " (the poster's number)" : "");
        }
        Require(!"the closed connection is gone");
    }

    std::vector<tg::wire::BusMessage> want;
    std::size_t start = 0;
    for (std::size_t nl; (nl = stream.find('\n', start)) != std::string_view::npos; start = nl + 1) {
        const std::string_view line = stream.substr(start, nl - start);
        if (line.size() > kMaxLine) continue;
        if (auto m = Expected(line)) want.push_back(*m);
    }
    Require(got.size() == want.size());
    for (std::size_t i = 0; i < got.size(); ++i) Require(Same(got[i], want[i]));
    return 0;
}
