#pragma once
// The local message bus that stands in for window messages between the lobby and the table
// client. A "window" with title T listens on the Unix stream socket w-<H>.sock in the endpoint
// directory, H being the first 32 hex digits of SHA-256(T). A message is one ASCII line
// "<message> <wParam> <lParam>\n".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tg::wire {

// Window message numbers used on the bus.
namespace wm {
inline constexpr int EndSession = 22;
inline constexpr int SysCommand = 274;
inline constexpr int Clear = 771;
inline constexpr int User = 1024;
inline constexpr int HandQuery = 1125;
inline constexpr int LoginUnderWay = 1126;
inline constexpr int HandEnded = 1127;
inline constexpr int ScRestore = 61728;
inline constexpr int ScMinimize = 61472;
inline constexpr int ScMove = 61458;
}  // namespace wm

struct BusMessage {
    int Message = 0;
    int64_t WParam = 0;
    int64_t LParam = 0;
};

// $TABLEGAME_RUNTIME_DIR, else $XDG_RUNTIME_DIR/tablegame, else /tmp/tablegame-<uid>.
std::string BusDirectory();
// Creates the directory with mode 0700 when missing; false when it cannot be made private.
bool EnsureBusDirectory(const std::string& dir);
std::string WindowSocketName(std::string_view title);  // "w-<H>.sock"
std::string WindowSocketPath(std::string_view title);  // in BusDirectory()

std::string FormatBusLine(const BusMessage& m);  // with the trailing newline
// Parses one line (without its newline); nullopt for anything that is not three decimals.
std::optional<BusMessage> ParseBusLine(std::string_view line);

}  // namespace tg::wire
