#include "platform/lobby_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "wire/table_line.h"

namespace tg {

namespace {

LobbyChannel Refuse(std::string why) {
    LobbyChannel c;
    c.Got = LobbyChannel::State::Refused;
    c.Why = std::move(why);
    return c;
}

// A descriptor number: decimal digits only, within what a descriptor can be.
int DescriptorNumber(const std::string& text) {
    if (text.empty() || text.size() > 9) return -1;
    int n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

LobbyChannel ReadLobbyChannel(int waitMs) {
    const char* named = std::getenv(wire::kTableLineFdVariable);
    if (!named) return {};
    const std::string text = named;
    ::unsetenv(wire::kTableLineFdVariable);

    const int fd = DescriptorNumber(text);
    // Not quoted: the variable may hold anything.
    if (fd < 0) return Refuse(std::string(wire::kTableLineFdVariable) + " names no descriptor");
    const std::string what = "the lobby's pipe (descriptor " + std::to_string(fd) + ")";
    // Closing one of those would leave the table without its input or its log.
    if (fd <= 2) return Refuse(what + " is a standard stream");
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFD, FD_CLOEXEC) < 0) return Refuse(what + " is not open");
    // Never blocked in read: a descriptor that poll calls readable may still have nothing.
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    std::string line;
    char buffer[1024];
    std::string why;
    while (why.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            why = what + " was not closed within " + std::to_string(waitMs) + " ms";
            break;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            why = what + " cannot be waited on: " + std::strerror(errno);
            break;
        }
        if (ready <= 0) continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;  // the end: everything the lobby wrote is here
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            why = what + " cannot be read: " + std::strerror(errno);
            break;
        }
        line.append(buffer, static_cast<std::size_t>(n));
        if (line.size() > wire::kTableLineMax)
            why = what + " holds more than " + std::to_string(wire::kTableLineMax) + " bytes";
    }
    ::close(fd);
    if (!why.empty()) return Refuse(why);
    LobbyChannel c;
    c.Got = LobbyChannel::State::Read;
    c.Line = std::move(line);
    return c;
}

}  // namespace tg
