#include "table_command_line.h"

#include <array>

namespace lobby {

namespace {
bool Printable(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F || c == '$') return false;
    return true;
}
}  // namespace

std::optional<std::string> BuildTableCommandLine(const TableSeatRequest& r, std::string& whyNot) {
    if (r.UserName.empty() || r.LoginKey.empty() || r.ServerHost.empty()) {
        whyNot = "user name, login key and server host must not be empty";
        return std::nullopt;
    }
    if (r.ServerPort < 1 || r.ServerPort > 65535) {
        whyNot = "server port must be in 1..65535";
        return std::nullopt;
    }
    // The client trims the whole line, so a blank at the very start would be lost.
    if (r.UserName.front() == ' ') {
        whyNot = "the user name must not start with a blank";
        return std::nullopt;
    }
    const bool custom = r.LobbyTitle != kDefaultLobbyTitle;
    if (r.SpectateUser) {
        // The client reads everything after the fifth "$" as one number; anything else would
        // quietly watch user 0.
        const std::string& u = *r.SpectateUser;
        if (u.empty() || u.size() > 10 ||
            u.find_first_not_of("0123456789") != std::string::npos) {
            whyNot = "the spectated user must be a decimal user number";
            return std::nullopt;
        }
        // A spectator line ends after the user number: no room for the custom-title fields.
        if (custom || r.TableCaption != kDefaultTableCaption) {
            whyNot = "a spectator cannot use a custom lobby title or table caption";
            return std::nullopt;
        }
    }
    std::array<std::string, 15> f{};
    f[0] = r.UserName;
    f[1] = r.LoginKey;
    f[2] = r.ServerHost;
    f[3] = std::to_string(r.ServerPort);
    f[4] = r.LocationText;
    f[5] = "0";  // direct connection, no proxy
    if (custom) {
        f[10] = "1";
        f[11] = r.LobbyTitle;
        f[12] = r.TableCaption;
    }
    std::string line;
    const std::size_t count = r.SpectateUser ? 5 : f.size();
    for (std::size_t i = 0; i < count; ++i) {
        // The field itself is not quoted back: it may be the login key.
        if (!Printable(f[i])) {
            whyNot = "field " + std::to_string(i + 1) + " holds '$' or a control character";
            return std::nullopt;
        }
        line += f[i];
        line += '$';
    }
    if (r.SpectateUser) line += *r.SpectateUser;
    return line;
}

}  // namespace lobby
