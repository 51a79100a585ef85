/*
 * Names the sockets of the local message bus, prepares their private directory, and turns messages
 * into text lines and back. A window's path depends only on its title and the environment, so both
 * ends find it without an exchange.
 */
#include "wire/lobby_bus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "wire/sha256.h"

namespace tg::wire {

std::string BusDirectory() {
    if (const char* d = std::getenv("TABLEGAME_RUNTIME_DIR"); d && *d) return d;
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) return std::string(x) + "/tablegame";
    return "/tmp/tablegame-" + std::to_string(getuid());
}

bool EnsureBusDirectory(const std::string& dir) {
    // An existing entry is not a failure yet; it must pass the checks below.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in the directory's place is refused.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // Someone else's directory (or a shared one) would let other users post to us.
    if (st.st_uid != getuid()) return false;
    if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) return false;
    return true;
}

std::string WindowSocketName(std::string_view title) {
    // Hashing gives every title a valid file name of 39 characters, even one containing slashes.
    return "w-" + Sha256Hex(title).substr(0, 32) + ".sock";
}

std::string WindowSocketPath(std::string_view title) {
    return BusDirectory() + "/" + WindowSocketName(title);
}

std::string FormatBusLine(const BusMessage& m) {
    return std::to_string(m.Message) + " " + std::to_string(m.WParam) + " " +
           std::to_string(m.LParam) + "\n";
}

std::optional<BusMessage> ParseBusLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    int64_t parts[3];
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            // Exactly one space separates the numbers; from_chars skips no blanks, so a second
            // space fails.
            if (pos >= line.size() || line[pos] != ' ') return std::nullopt;
            ++pos;
        }
        const char* begin = line.data() + pos;
        const char* end = line.data() + line.size();
        auto [ptr, ec] = std::from_chars(begin, end, parts[i]);
        if (ec != std::errc() || ptr == begin) return std::nullopt;
        pos = static_cast<std::size_t>(ptr - line.data());
    }
    if (pos != line.size()) return std::nullopt;
    if (parts[0] < 0 || parts[0] > 0xFFFF) return std::nullopt;
    return BusMessage{static_cast<int>(parts[0]), parts[1], parts[2]};
}

}  // namespace tg::wire
