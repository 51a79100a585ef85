#include "bus_endpoint.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lobby {

namespace {

// Nothing legitimate on the bus is longer than "inspect <path>"; the limit keeps a talkative
// or hostile writer from growing our memory.
constexpr std::size_t kMaxLine = 4096;
// Posters connect, write and go; more than this at once is not a lobby's traffic.
constexpr std::size_t kMaxConnections = 32;

bool MakeAddress(const std::string& path, sockaddr_un& addr) {
    addr = {};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Connects to a window's socket; -1 when nobody listens there.
int ConnectTo(const std::string& path) {
    sockaddr_un addr;
    if (!MakeAddress(path, addr)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

BusEndpoint::~BusEndpoint() {
    for (auto& c : connections_) ::close(c.Fd);
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(path_.c_str());
    }
}

bool BusEndpoint::Listen(const std::string& title, std::string& whyNot) {
    const std::string dir = tg::wire::BusDirectory();
    if (!tg::wire::EnsureBusDirectory(dir)) {
        whyNot = "cannot make the bus directory " + dir + " private to this user";
        return false;
    }
    const std::string path = dir + "/" + tg::wire::WindowSocketName(title);
    sockaddr_un addr;
    if (!MakeAddress(path, addr)) {
        whyNot = "bus path too long: " + path;
        return false;
    }
    // A socket file nobody answers on is left from a lobby that died; a live one is another
    // lobby under the same title, which we must not steal the title from.
    if (const int probe = ConnectTo(path); probe >= 0) {
        ::close(probe);
        whyNot = "a window titled '" + title + "' is already open";
        return false;
    }
    ::unlink(path.c_str());
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 16) != 0) {
        whyNot = "cannot listen on " + path + ": " + std::strerror(errno);
        if (listener_ >= 0) ::close(listener_);
        listener_ = -1;
        return false;
    }
    path_ = path;
    return true;
}

std::vector<int> BusEndpoint::PollFds() const {
    std::vector<int> fds;
    if (listener_ >= 0) fds.push_back(listener_);
    for (const auto& c : connections_) fds.push_back(c.Fd);
    return fds;
}

void BusEndpoint::Service(int fd, const Handler& onMessage) {
    if (fd == listener_) {
        Accept();
        return;
    }
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [fd](const Connection& c) { return c.Fd == fd; });
    if (it != connections_.end()) Read(*it, onMessage);
}

void BusEndpoint::Accept() {
    while (true) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        if (connections_.size() >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        connections_.push_back({fd, {}, false});
    }
}

void BusEndpoint::Read(Connection& c, const Handler& onMessage) {
    char buf[1024];
    const ssize_t n = ::recv(c.Fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    const int fd = c.Fd;  // Drop invalidates c
    if (n > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == '\n') {
                if (!c.Overlong)
                    if (auto m = tg::wire::ParseBusLine(c.Pending)) onMessage(*m);
                // Unknown lines (and "inspect", which is the client's business) are ignored.
                c.Pending.clear();
                c.Overlong = false;
            } else if (!c.Overlong) {
                if (c.Pending.size() >= kMaxLine) {
                    c.Pending.clear();
                    c.Overlong = true;
                } else {
                    c.Pending.push_back(buf[i]);
                }
            }
        }
        return;
    }
    Drop(fd);  // closed by the poster (a last line without newline is not a message)
}

void BusEndpoint::Drop(int fd) {
    ::close(fd);
    std::erase_if(connections_, [fd](const Connection& c) { return c.Fd == fd; });
}

bool PostToWindow(const std::string& title, const std::vector<std::string>& lines,
                  std::string& whyNot) {
    const std::string path = tg::wire::WindowSocketPath(title);
    const int fd = ConnectTo(path);
    if (fd < 0) {
        whyNot = "no window titled '" + title + "' (" + path + ")";
        return false;
    }
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    std::size_t done = 0;
    while (done < all.size()) {
        const ssize_t n = ::send(fd, all.data() + done, all.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            whyNot = std::string("write failed: ") + std::strerror(errno);
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return true;
}

}  // namespace lobby
