// scripted-peer: a stand-in game server for end-to-end runs. It listens on 127.0.0.1, accepts
// one table client and plays a script against it, one step per line. Every packet the client
// sends is written to the log as one line.
//
//   scripted-peer --port N --script FILE [--log FILE] [--accept-timeout MS]
//
// --port 0 picks a free port and prints "port N" on stdout before anything else.
//
// Script format (text, one step per line; '#' starts a comment; blank lines are skipped):
//
//   expect CMD [seat=S] [v=A,B,C,D] [timeout=MS]
//       Waits for the next client packet. Keep-alives (command 24) that arrive while
//       something else is expected are logged and skipped. Any other packet that does not
//       match (command, and seat / values when given) fails the run, as does a timeout
//       (default 10000 ms, see "timeout") or the client closing the connection.
//   send CMD [seat=S] [v=A,B,C,D] [FIELD@OFFSET=VALUE ...]
//       Sends one 272-byte packet of zeros with byte 3 = CMD (byte 2 = CMD / 256), byte 6 =
//       S and the four values big-endian at 8..15. Fields:
//         text@O="..."   UTF-8 text written as CP936 from O (\" and \\ escape)
//         le16@O=X  be16@O=X  le32@O=X  be32@O=X   numbers (decimal or 0x hex)
//         bytes@O=01,02,ff   raw bytes in hex
//   wait MS        Sleeps, logging whatever the client sends meanwhile.
//   timeout MS     Default timeout of the following expect steps.
//   hold           Answers nothing and waits until the client closes the connection.
//   close          Closes the connection (and ends the run successfully).
//
// The run succeeds (exit 0) when the script ends; a failed step exits 1 with a message on
// stderr; a bad command line or script exits 2 before anything is accepted.
//
// Log line: "<seconds since start> cmd=<C> seat=<S> v=<A>,<B>,<C>,<D> nz=<O>:<hex> ..." where
// the values are signed big-endian and each nz entry is a run of non-zero payload bytes
// (16..271) starting at offset O.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "wire/cp936.h"
#include "wire/messages.h"
#include "wire/packet.h"

namespace {

using tg::wire::kPacketSize;
using tg::wire::PacketBytes;
namespace msg = tg::wire::msg;

constexpr int kKeepAlive = tg::wire::cmd::KeepAlive;

// ---------------------------------------------------------------------------------------------
// Script

struct Field {
    enum Kind { Text, Le16, Be16, Le32, Be32, Bytes } kind;
    std::size_t offset = 0;
    std::string text;            // Text: UTF-8
    uint32_t number = 0;         // Le16..Be32
    std::vector<uint8_t> bytes;  // Bytes
};

struct Step {
    enum Kind { Expect, Send, Wait, Timeout, Hold, Close } kind;
    int line = 0;
    int command = 0;
    std::optional<int> seat;
    std::optional<std::array<int16_t, 4>> values;
    int ms = 0;  // Expect: 0 = the current default; Wait, Timeout
    std::vector<Field> fields;
};

struct ScriptError {
    std::string message;
};

std::optional<long long> ParseNumber(std::string_view s) {
    int base = 10;
    bool negative = false;
    if (!s.empty() && s[0] == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    long long v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc() || ptr != s.data() + s.size() || s.empty()) return std::nullopt;
    return negative ? -v : v;
}

long long NumberIn(std::string_view s, long long lo, long long hi, const std::string& what) {
    auto v = ParseNumber(s);
    if (!v || *v < lo || *v > hi)
        throw ScriptError{what + " must be a number in " + std::to_string(lo) + ".." +
                          std::to_string(hi) + ", got '" + std::string(s) + "'"};
    return *v;
}

// Splits a line into blank-separated words; a double-quoted stretch keeps its blanks and its
// escapes (\" and \\) are resolved. Quotes may start inside a word (text@16="a b").
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> out;
    std::string cur;
    bool inWord = false, quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '\\' && i + 1 < line.size()) {
                cur.push_back(line[++i]);
            } else if (c == '"') {
                quoted = false;
            } else {
                cur.push_back(c);
            }
            continue;
        }
        if (c == '#') break;
        if (c == ' ' || c == '\t' || c == '\r') {
            if (inWord) out.push_back(std::move(cur)), cur.clear(), inWord = false;
            continue;
        }
        inWord = true;
        if (c == '"') {
            quoted = true;
            continue;
        }
        cur.push_back(c);
    }
    if (quoted) throw ScriptError{"unterminated quote"};
    if (inWord) out.push_back(std::move(cur));
    return out;
}

std::array<int16_t, 4> ParseValues(std::string_view s) {
    std::array<int16_t, 4> v{};
    std::size_t i = 0;
    while (true) {
        const auto comma = s.find(',');
        const auto part = s.substr(0, comma);
        if (i >= 4) throw ScriptError{"v= takes exactly four values"};
        // 0..65535 is accepted too, so a value can be written as its unsigned wire form.
        v[i++] = static_cast<int16_t>(NumberIn(part, -32768, 65535, "a value"));
        if (comma == std::string_view::npos) break;
        s.remove_prefix(comma + 1);
    }
    if (i != 4) throw ScriptError{"v= takes exactly four values"};
    return v;
}

std::size_t FieldWidth(const Field& f) {
    switch (f.kind) {
        case Field::Le16:
        case Field::Be16:
            return 2;
        case Field::Le32:
        case Field::Be32:
            return 4;
        case Field::Bytes:
            return f.bytes.size();
        case Field::Text:
            return 1;  // checked against the packet when written
    }
    return 0;
}

Field ParseField(const std::string& word) {
    const auto at = word.find('@');
    const auto eq = word.find('=');
    if (at == std::string::npos || eq == std::string::npos || eq < at)
        throw ScriptError{"unknown argument '" + word + "'"};
    const std::string kind = word.substr(0, at);
    const std::string value = word.substr(eq + 1);
    Field f{};
    f.offset = static_cast<std::size_t>(NumberIn(std::string_view(word).substr(at + 1, eq - at - 1),
                                                 0, kPacketSize - 1, "an offset"));
    if (kind == "text") {
        f.kind = Field::Text;
        f.text = value;
    } else if (kind == "le16" || kind == "be16") {
        f.kind = kind == "le16" ? Field::Le16 : Field::Be16;
        f.number = static_cast<uint32_t>(NumberIn(value, -32768, 65535, kind));
    } else if (kind == "le32" || kind == "be32") {
        f.kind = kind == "le32" ? Field::Le32 : Field::Be32;
        f.number = static_cast<uint32_t>(NumberIn(value, -2147483648LL, 4294967295LL, kind));
    } else if (kind == "bytes") {
        f.kind = Field::Bytes;
        std::string_view s = value;
        while (true) {
            const auto comma = s.find(',');
            auto part = s.substr(0, comma);
            auto b = ParseNumber("0x" + std::string(part));
            if (part.empty() || part.size() > 2 || !b)
                throw ScriptError{"bad hex byte '" + std::string(part) + "'"};
            f.bytes.push_back(static_cast<uint8_t>(*b));
            if (comma == std::string_view::npos) break;
            s.remove_prefix(comma + 1);
        }
    } else {
        throw ScriptError{"unknown field kind '" + kind + "'"};
    }
    if (f.offset + FieldWidth(f) > kPacketSize)
        throw ScriptError{"field '" + word + "' does not fit the 272-byte packet"};
    return f;
}

Step ParseStep(const std::vector<std::string>& w, int lineNo) {
    Step s{};
    s.line = lineNo;
    const std::string& verb = w[0];
    auto needArgs = [&](std::size_t n) {
        if (w.size() != n + 1)
            throw ScriptError{"'" + verb + "' takes " + std::to_string(n) + " argument(s)"};
    };
    if (verb == "expect" || verb == "send") {
        s.kind = verb == "expect" ? Step::Expect : Step::Send;
        if (w.size() < 2) throw ScriptError{"'" + verb + "' needs a command number"};
        s.command = static_cast<int>(NumberIn(w[1], 0, 0xFFFF, "a command"));
        for (std::size_t i = 2; i < w.size(); ++i) {
            const std::string& a = w[i];
            if (a.rfind("seat=", 0) == 0) {
                s.seat = static_cast<int>(NumberIn(a.substr(5), 0, 255, "seat"));
            } else if (a.rfind("v=", 0) == 0) {
                s.values = ParseValues(a.substr(2));
            } else if (s.kind == Step::Expect && a.rfind("timeout=", 0) == 0) {
                s.ms = static_cast<int>(NumberIn(a.substr(8), 1, 3600000, "timeout"));
            } else if (s.kind == Step::Send) {
                s.fields.push_back(ParseField(a));
            } else {
                throw ScriptError{"unknown argument '" + a + "'"};
            }
        }
    } else if (verb == "wait" || verb == "timeout") {
        needArgs(1);
        s.kind = verb == "wait" ? Step::Wait : Step::Timeout;
        s.ms = static_cast<int>(NumberIn(w[1], 0, 3600000, "milliseconds"));
    } else if (verb == "hold") {
        needArgs(0);
        s.kind = Step::Hold;
    } else if (verb == "close") {
        needArgs(0);
        s.kind = Step::Close;
    } else {
        throw ScriptError{"unknown step '" + verb + "'"};
    }
    return s;
}

std::vector<Step> LoadScript(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw ScriptError{"cannot read script " + path};
    std::vector<Step> steps;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        try {
            auto w = Words(line);
            if (!w.empty()) steps.push_back(ParseStep(w, lineNo));
        } catch (const ScriptError& e) {
            throw ScriptError{path + ":" + std::to_string(lineNo) + ": " + e.message};
        }
    }
    return steps;
}

PacketBytes BuildPacket(const Step& s) {
    PacketBytes p = msg::Blank(s.command, static_cast<uint8_t>(s.seat.value_or(0)));
    if (s.values)
        for (int i = 0; i < 4; ++i) tg::wire::PutValue(p, i, (*s.values)[i]);
    for (const Field& f : s.fields) {
        switch (f.kind) {
            case Field::Text: {
                const std::string cp = tg::wire::Utf8ToCp936(f.text);
                tg::wire::WriteText(p, f.offset, kPacketSize - f.offset, cp);
                break;
            }
            case Field::Le16:
                tg::wire::PutU16LE(p, f.offset, static_cast<uint16_t>(f.number));
                break;
            case Field::Be16:
                p[f.offset] = static_cast<uint8_t>(f.number >> 8);
                p[f.offset + 1] = static_cast<uint8_t>(f.number);
                break;
            case Field::Le32:
                tg::wire::PutU32LE(p, f.offset, f.number);
                break;
            case Field::Be32:
                tg::wire::PutU32BE(p, f.offset, f.number);
                break;
            case Field::Bytes:
                for (std::size_t k = 0; k < f.bytes.size(); ++k) p[f.offset + k] = f.bytes[k];
                break;
        }
    }
    return p;
}

// A client packet's head, as the log and the failure messages show it.
std::string Describe(const PacketBytes& p) {
    const msg::ClientView v = msg::ReadClient(p);
    char s[96];
    std::snprintf(s, sizeof s, "cmd=%d seat=%d v=%d,%d,%d,%d", v.Command, v.Seat, v.Values[0],
                  v.Values[1], v.Values[2], v.Values[3]);
    return s;
}

// ---------------------------------------------------------------------------------------------
// Connection

using Clock = std::chrono::steady_clock;

class Peer {
  public:
    Peer(int fd, FILE* log, Clock::time_point start) : fd_(fd), log_(log), start_(start) {}
    ~Peer() {
        if (fd_ >= 0) ::close(fd_);
    }

    // Waits up to the deadline for the next whole packet. nullopt on timeout or when the
    // client has closed (closed() tells which).
    std::optional<PacketBytes> Next(Clock::time_point deadline) {
        while (true) {
            if (buffer_.size() >= kPacketSize) {
                PacketBytes p;
                std::copy_n(buffer_.begin(), kPacketSize, p.begin());
                buffer_.erase(buffer_.begin(), buffer_.begin() + kPacketSize);
                Log(p);
                return p;
            }
            if (closed_) return std::nullopt;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0) return std::nullopt;
            pollfd pfd{fd_, POLLIN, 0};
            const int r = ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left, 1000)));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) continue;
            uint8_t chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n > 0) {
                buffer_.insert(buffer_.end(), chunk, chunk + n);
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                closed_ = true;
                if (!buffer_.empty())
                    std::fprintf(
                        stderr, "scripted-peer: client closed with %zu bytes of a partial packet\n",
                        buffer_.size());
            }
        }
    }

    bool Send(const PacketBytes& p) {
        std::size_t done = 0;
        while (done < p.size()) {
            const ssize_t n = ::send(fd_, p.data() + done, p.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        closed_ = true;
    }
    bool closed() const { return closed_; }

  private:
    void Log(const PacketBytes& p) {
        if (!log_) return;
        const double t = std::chrono::duration<double>(Clock::now() - start_).count();
        std::ostringstream line;
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%.3f ", t);
        line << stamp << Describe(p) << " nz=";
        bool first = true;
        for (std::size_t i = tg::wire::kPayloadAt; i < kPacketSize;) {
            if (p[i] == 0) {
                ++i;
                continue;
            }
            line << (first ? "" : " ") << i << ':';
            first = false;
            for (; i < kPacketSize && p[i] != 0; ++i) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02x", p[i]);
                line << hex;
            }
        }
        std::fprintf(log_, "%s\n", line.str().c_str());
        std::fflush(log_);
    }

    int fd_;
    FILE* log_;
    Clock::time_point start_;
    std::vector<uint8_t> buffer_;
    bool closed_ = false;
};

bool Matches(const Step& s, const PacketBytes& p) {
    const msg::ClientView v = msg::ReadClient(p);
    if (v.Command != s.command) return false;
    if (s.seat && v.Seat != *s.seat) return false;
    return !s.values || v.Values == *s.values;
}

int Fail(const Step& s, const std::string& why) {
    std::fprintf(stderr, "scripted-peer: line %d: %s\n", s.line, why.c_str());
    return 1;
}

int Run(Peer& peer, const std::vector<Step>& steps) {
    int defaultTimeout = 10000;
    for (const Step& s : steps) {
        switch (s.kind) {
            case Step::Expect: {
                const int ms = s.ms ? s.ms : defaultTimeout;
                const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
                while (true) {
                    auto p = peer.Next(deadline);
                    if (!p) {
                        return Fail(
                            s, (peer.closed() ? "client closed the connection"
                                              : "timed out after " + std::to_string(ms) + " ms") +
                                   " while expecting command " + std::to_string(s.command));
                    }
                    if (Matches(s, *p)) break;
                    if (msg::ReadClient(*p).Command == kKeepAlive && s.command != kKeepAlive)
                        continue;
                    return Fail(s, "expected command " + std::to_string(s.command) + ", got " +
                                       Describe(*p));
                }
                break;
            }
            case Step::Send:
                if (!peer.Send(BuildPacket(s)))
                    return Fail(s, "could not send: the client is gone");
                break;
            case Step::Wait: {
                const auto deadline = Clock::now() + std::chrono::milliseconds(s.ms);
                while (Clock::now() < deadline && peer.Next(deadline)) {
                }
                break;
            }
            case Step::Timeout:
                defaultTimeout = s.ms;
                break;
            case Step::Hold:
                // Only the client's closing (or a signal) ends a hold.
                while (peer.Next(Clock::now() + std::chrono::hours(24)) || !peer.closed()) {
                }
                return 0;
            case Step::Close:
                peer.Close();
                return 0;
        }
    }
    return 0;
}

int Usage() {
    std::fprintf(
        stderr, "usage: scripted-peer --port N --script FILE [--log FILE] [--accept-timeout MS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<long long> port;
    std::string scriptPath, logPath;
    long long acceptTimeout = 30000;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (i + 1 >= argc) return Usage();
        const char* v = argv[++i];
        if (a == "--port") {
            port = ParseNumber(v);
            if (!port || *port < 0 || *port > 65535) return Usage();
        } else if (a == "--script") {
            scriptPath = v;
        } else if (a == "--log") {
            logPath = v;
        } else if (a == "--accept-timeout") {
            auto t = ParseNumber(v);
            if (!t || *t <= 0) return Usage();
            acceptTimeout = *t;
        } else {
            return Usage();
        }
    }
    if (!port || scriptPath.empty()) return Usage();

    std::vector<Step> steps;
    try {
        steps = LoadScript(scriptPath);
    } catch (const ScriptError& e) {
        std::fprintf(stderr, "scripted-peer: %s\n", e.message.c_str());
        return 2;
    }

    FILE* log = nullptr;
    if (!logPath.empty()) {
        log = std::fopen(logPath.c_str(), "w");
        if (!log) {
            std::fprintf(stderr, "scripted-peer: cannot write %s: %s\n", logPath.c_str(),
                         std::strerror(errno));
            return 2;
        }
    }
    ::signal(SIGPIPE, SIG_IGN);

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(*port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 1) != 0) {
        std::fprintf(stderr, "scripted-peer: cannot listen on port %lld: %s\n", *port,
                     std::strerror(errno));
        return 2;
    }
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    if (*port == 0) {
        std::printf("port %d\n", ntohs(addr.sin_port));
        std::fflush(stdout);
    }

    const auto start = Clock::now();
    pollfd pfd{listener, POLLIN, 0};
    int r;
    while ((r = ::poll(&pfd, 1, static_cast<int>(acceptTimeout))) < 0 && errno == EINTR) {
    }
    if (r <= 0) {
        std::fprintf(stderr, "scripted-peer: no client connected within %lld ms\n", acceptTimeout);
        return 1;
    }
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);  // one client per run
    if (fd < 0) {
        std::fprintf(stderr, "scripted-peer: accept failed: %s\n", std::strerror(errno));
        return 1;
    }
    Peer peer(fd, log, start);
    const int rc = Run(peer, steps);
    if (log) std::fclose(log);
    return rc;
}
