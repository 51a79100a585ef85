// A table client for the server's tests: a blocking TCP connection that speaks the 272-byte
// protocol, plus a helper that starts the real tianjin-server process.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "wire/hmac.h"
#include "wire/messages.h"

namespace tg::test {

// Steady-clock milliseconds, so a deadline cannot jump when the system time is set; only
// differences between two values mean anything.
inline int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Holds one socket and the bytes read from it that no caller has taken yet. Close drops only the
// socket: buffer_ and closedByPeer_ stay, so whole packets that came in before the end can still
// be received.
class WireClient {
 public:
    WireClient() = default;
    ~WireClient() { Close(); }
    WireClient(const WireClient&) = delete;
    WireClient& operator=(const WireClient&) = delete;

    bool Connect(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    // From another loopback address (127.0.0.2 ...), and with a receive buffer of rcvbuf bytes
    // when it is not 0 (the system's least is a few KiB).
    bool ConnectFrom(int port, const char* sourceIp, int rcvbuf = 0) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return false;
        // Set before connect, because TCP agrees its window scaling during the handshake.
        if (rcvbuf > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        // The port in from stays 0, so the kernel picks the source port and only the address is
        // fixed.
        if (inet_pton(AF_INET, sourceIp, &from.sin_addr) != 1 ||
            bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)
            return false;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    // n need not be a packet's size, so a test can send part of one. MSG_NOSIGNAL makes a write to
    // a closed connection return false instead of raising SIGPIPE in the test process; a short
    // send is false too.
    bool SendBytes(const void* data, std::size_t n) {
        return fd_ >= 0 && send(fd_, data, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
    }
    bool Send(const wire::PacketBytes& p) { return SendBytes(p.data(), p.size()); }

    // The next whole packet, or nothing when the time runs out or the server closed.
    std::optional<wire::PacketBytes> Receive(int timeoutMs) {
        // One deadline covers all the reads a packet may take, so a server that trickles bytes
        // cannot stretch the wait.
        const int64_t end = NowMs() + timeoutMs;
        while (buffer_.size() < wire::kPacketSize) {
            if (fd_ < 0) return std::nullopt;
            const int64_t left = end - NowMs();
            if (left <= 0) return std::nullopt;
            pollfd pfd{fd_, POLLIN, 0};
            if (poll(&pfd, 1, static_cast<int>(left)) <= 0) continue;
            uint8_t buf[8192];
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            // 0 is an orderly close and a negative result an error such as a reset; both count as
            // closed by the server.
            if (n <= 0) {
                closedByPeer_ = true;
                Close();
                return std::nullopt;
            }
            // TCP keeps no packet borders: 300 bytes read at once give one packet of 272 and leave
            // 28 for the next call.
            buffer_.insert(buffer_.end(), buf, buf + n);
        }
        wire::PacketBytes p;
        std::copy_n(buffer_.begin(), wire::kPacketSize, p.begin());
        buffer_.erase(buffer_.begin(), buffer_.begin() + wire::kPacketSize);
        return p;
    }
    // True once the server has closed the connection (waits up to timeoutMs for it).
    bool ServerClosed(int timeoutMs) {
        const int64_t end = NowMs() + timeoutMs;
        while (!closedByPeer_ && NowMs() < end) {
            // Packets that arrive meanwhile are read and dropped. An empty result without
            // closedByPeer_ means the time ran out or there is no socket.
            if (!Receive(static_cast<int>(end - NowMs())) && !closedByPeer_) break;
        }
        return closedByPeer_;
    }

 private:
    int fd_ = -1;
    bool closedByPeer_ = false;
    std::vector<uint8_t> buffer_;
};

// The real server process on a free loopback port, with its own state directory and secret.
class ServerProcess {
 public:
    static constexpr const char* kSecret = "test-secret-not-for-production";

    explicit ServerProcess(std::string stateDir) : stateDir_(std::move(stateDir)) {
        // The server takes a state folder and a secret that are the user's alone.
        std::filesystem::create_directories(stateDir_);
        std::filesystem::permissions(stateDir_, std::filesystem::perms::owner_all);
        secretFile_ = stateDir_ + "/secret";
        std::ofstream(secretFile_) << kSecret << "\n";
        std::filesystem::permissions(secretFile_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    ~ServerProcess() { Kill(SIGTERM); }

    bool Start(const std::vector<std::string>& extra) {
        int out[2];
        if (pipe(out) != 0) return false;
        logFile_ = stateDir_ + "/server.log";
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            const int err = open(logFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (err >= 0) dup2(err, 2);
            close(out[0]);
            std::vector<std::string> args = {TG_SERVER_BIN, "--port", "0", "--state-dir", stateDir_,
                                             "--secret-file", secretFile_};
            args.insert(args.end(), extra.begin(), extra.end());
            // argv points into the strings of args, so args must not change after this loop; execv
            // needs the closing null.
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only if execv failed. _exit skips the exit handlers and stdio buffers copied
            // from the test process; the parent then sees the pipe end and returns false.
            _exit(127);
        }
        // If the parent kept its copy of the write end, read would not report the end of the pipe
        // when the child dies early.
        close(out[1]);
        std::string line;
        char c;
        pollfd pfd{out[0], POLLIN, 0};
        const int64_t end = NowMs() + 10000;
        while (NowMs() < end && poll(&pfd, 1, 200) >= 0) {
            if (!(pfd.revents & (POLLIN | POLLHUP))) continue;
            if (read(out[0], &c, 1) != 1) break;
            if (c == '\n') break;
            line.push_back(c);
        }
        close(out[0]);
        if (line.rfind("port ", 0) != 0) return false;
        port_ = std::stoi(line.substr(5));
        return true;
    }
    // Blocks until the process has ended, so sig must be one that ends it. Resetting pid_ turns a
    // second call, such as the destructor's, into a no-op.
    void Kill(int sig) {
        if (pid_ <= 0) return;
        kill(pid_, sig);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    // kill with signal 0 also succeeds on a child that has exited but was not waited for; waitpid
    // returning 0 is what shows it still runs.
    bool Alive() const { return pid_ > 0 && kill(pid_, 0) == 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
    int Port() const { return port_; }
    const std::string& StateDir() const { return stateDir_; }
    std::string Log() const {
        std::ifstream in(logFile_);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // A key minted now, as the lobby mints it; KeyExpiringAt for one with a chosen expiry.
    static std::string KeyFor(const std::string& name) { return wire::FreshLoginKey(kSecret, name); }
    static std::string KeyExpiringAt(const std::string& name, int64_t expiresAt) {
        return wire::LoginKeyFor(kSecret, name, expiresAt);
    }

 private:
    std::string stateDir_, secretFile_, logFile_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// V3 of the LoginReply that answers a login from `source` (1 accepted, 3 refused), or -1 when
// the server closed without one.
inline int LoginFrom(int port, const char* source, const std::string& name, const std::string& key) {
    WireClient c;
    if (!c.ConnectFrom(port, source) || !c.Send(wire::msg::Login(name, key))) return -1;
    for (;;) {
        const auto p = c.Receive(3000);
        if (!p) return -1;
        if (wire::msg::ReadServer(*p).Command == wire::cmd::LoginReply) return (*p)[15];
    }
}

}  // namespace tg::test
