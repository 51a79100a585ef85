/*
 * Reads a password from a file or a descriptor and gives back either one line without its line
 * end, or nullopt with a reason. The private variant puts a check of the file in front of the
 * plain reader, so both hold the line to the same rules. The descriptor reader takes one byte at a
 * time against a single deadline.
 */
#include "secret_file.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace lobby {

std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& whyNot) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // An empty file makes getline fail but sets eof, so it passes here and gets the clearer reason
    // about the empty line below.
    if (!in || (!std::getline(in, line) && !in.eof()) || in.bad()) {
        whyNot = "cannot read the password file " + path;
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
        whyNot = "the first line of the password file " + path + " is empty";
        return std::nullopt;
    }
    return line;
}

std::optional<std::string> ReadPrivatePasswordFile(const std::string& path, std::string& whyNot) {
    if (!tg::wire::CheckPrivateFile(path, "the password file", &whyNot)) return std::nullopt;
    return ReadPasswordFile(path, whyNot);
}

std::optional<std::string> ReadPasswordFromDescriptor(int fd, int timeoutMs, std::string& whyNot) {
    if (::isatty(fd)) {
        whyNot = "the password is read from a pipe, not a terminal (where it would show): sign in in the window";
        return std::nullopt;
    }
    std::string line;
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // The time spent is counted from one start on each round, so slow bytes or signals do not
        // restart the wait: with 5000 ms allowed and 1200 spent, poll waits at most 3800.
        const long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        pollfd p{fd, POLLIN, 0};
        const int ready = spent >= timeoutMs ? 0 : ::poll(&p, 1, static_cast<int>(timeoutMs - spent));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            std::fill(line.begin(), line.end(), '\0');
            whyNot = "no password came on standard input within " + std::to_string(timeoutMs / 1000) + " s";
            return std::nullopt;
        }
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // End of input closes the line as a newline does, so the writer need not send one.
        if (n <= 0 || c == '\n') break;
        if (line.size() >= 4096) {
            std::fill(line.begin(), line.end(), '\0');
            whyNot = "the password on standard input is longer than 4096 bytes";
            return std::nullopt;
        }
        line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
        whyNot = "no password came on standard input";
        return std::nullopt;
    }
    return line;
}

}  // namespace lobby
