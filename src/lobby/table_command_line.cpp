#include "table_command_line.h"

#include <array>

#include "wire/table_line.h"

namespace lobby {

namespace {
// The bytes are taken as unsigned, so UTF-8 text such as 天津 passes; as signed chars its bytes
// would be negative, fall below 0x20 and be refused.
bool Printable(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F || c == '$') return false;
    return true;
}

// SOCKS5 carries the proxy user name and password with a one-byte length, and the client
// counts characters: single-byte ones only, so that both counts agree.
bool ProxyCredential(const std::string& s) {
    if (s.size() > 255) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7E || c == '$') return false;
    return true;
}

// Reads *r.Proxy without a test, so the caller must have made sure that it is set.
bool CheckProxy(const TableSeatRequest& r, std::string& whyNot) {
    const ProxyRequest& p = *r.Proxy;
    if (r.SpectateUser) {
        whyNot = "a spectator line has no room for a proxy";
        return false;
    }
    bool hostOk = !p.Host.empty();
    for (unsigned char c : p.Host) hostOk = hostOk && c > 0x20 && c < 0x7F && c != '$';
    if (!hostOk) {
        whyNot = "the proxy host must be printable, without blanks or '$'";
        return false;
    }
    if (p.Port < 1 || p.Port > 65535) {
        whyNot = "the proxy port must be in 1..65535";
        return false;
    }
    if (!ProxyCredential(p.User)) {
        whyNot = "the proxy user name must be at most 255 printable single-byte characters, without '$'";
        return false;
    }
    // The password itself is never quoted.
    if (!ProxyCredential(p.Password)) {
        whyNot = "the proxy password must be at most 255 printable single-byte characters, without '$'";
        return false;
    }
    // The reverse is allowed: a user name without a password leaves field 10 empty.
    if (!p.Password.empty() && p.User.empty()) {
        whyNot = "a proxy password needs a proxy user name";
        return false;
    }
    if (!IsDottedIPv4(r.ServerHost)) {
        whyNot = "through a proxy the server host must be a dotted IPv4 address (the table sends "
                 "the proxy four numbers), not '" + r.ServerHost + "'";
        return false;
    }
    return true;
}

}  // namespace

bool IsDottedIPv4(const std::string& host) {
    int parts = 0;
    std::size_t at = 0;
    while (true) {
        std::size_t end = host.find('.', at);
        if (end == std::string::npos) end = host.size();
        const std::size_t n = end - at;
        // An empty part is refused here, so "10..0.7" and "1.2.3." both fail. At most three digits
        // per part keep v at 999 or less, so it cannot overflow before the test against 255.
        // Leading zeros pass: "010" counts as 10.
        if (n < 1 || n > 3 || ++parts > 4) return false;
        int v = 0;
        for (std::size_t i = at; i < end; ++i) {
            if (host[i] < '0' || host[i] > '9') return false;
            v = v * 10 + (host[i] - '0');
        }
        if (v > 255) return false;
        if (end == host.size()) break;
        at = end + 1;
    }
    return parts == 4;
}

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
    if (r.Proxy && !CheckProxy(r, whyNot)) return std::nullopt;
    if (r.PropsParameter) {
        if (r.SpectateUser) {
            whyNot = "a spectator line has no room for the props switch";
            return std::nullopt;
        }
        if (*r.PropsParameter < -32768 || *r.PropsParameter > 32767) {
            whyNot = "the props parameter must be a 16-bit number, -32768..32767";
            return std::nullopt;
        }
    }
    // Fields 1..15 at 0..14.
    std::array<std::string, 15> f{};
    f[0] = r.UserName;
    f[1] = r.LoginKey;
    f[2] = r.ServerHost;
    f[3] = std::to_string(r.ServerPort);
    f[4] = r.LocationText;
    f[5] = "0";  // direct connection
    if (r.Proxy) {
        f[5] = "5";  // SOCKS5
        f[6] = r.Proxy->Host;
        f[7] = std::to_string(r.Proxy->Port);
        f[8] = r.Proxy->User;
        f[9] = r.Proxy->Password;
    }
    if (custom) {
        f[10] = "1";
        f[11] = r.LobbyTitle;
        f[12] = r.TableCaption;
    }
    if (r.PropsParameter) {
        f[13] = "1";
        f[14] = std::to_string(*r.PropsParameter);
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
    // The table takes no longer line from its pipe (a long location text is the likely cause).
    if (line.size() > tg::wire::kTableLineMax) {
        whyNot = "the line would be longer than " + std::to_string(tg::wire::kTableLineMax) + " bytes";
        return std::nullopt;
    }
    return line;
}

}  // namespace lobby
