#pragma once
// The "$" command line the lobby hands to the table client: fifteen fields, each followed by
// "$". A line that does not end with "$" starts a spectator: the first five fields, each
// followed by "$", then the user number of the seated player whose view it takes.
//
//   1 user name   2 login key   3 server host   4 server port   5 location text
//   6 proxy mode (0 direct, 5 SOCKS5)   7 proxy host   8 proxy port   9 proxy user
//   10 proxy password   11 custom caption switch   12 lobby title   13 table caption
//   14 props switch   15 props parameter

#include <optional>
#include <string>

namespace lobby {

inline constexpr const char* kDefaultLobbyTitle = "可喜棋苑";
inline constexpr const char* kDefaultTableCaption = "jjbxj";

// A SOCKS5 proxy between the table and the server. The client hands the proxy the server's
// address as four numbers, so the server host must then be a dotted IPv4 address.
struct ProxyRequest {
    std::string Host;
    int Port = 0;
    std::string User;      // empty: no user name and password
    std::string Password;  // never logged or quoted, like the login key
};

struct TableSeatRequest {
    std::string UserName;
    std::string LoginKey;
    std::string ServerHost;
    int ServerPort = 0;
    std::string LocationText;
    // The client only looks for a lobby under another title when it also takes a custom
    // caption, so a non-default title switches both on.
    std::string LobbyTitle = kDefaultLobbyTitle;
    std::string TableCaption = kDefaultTableCaption;
    // Set: a spectator line watching the player with this user number (decimal digits).
    std::optional<std::string> SpectateUser;
    // Set: the table connects through this proxy (fields 6..10); unset: directly.
    std::optional<ProxyRequest> Proxy;
    // Set: the table may load its props component (field 14 = 1) and hands it this number
    // (field 15, 16-bit); unset: both fields stay empty and the table plays without props.
    std::optional<int> PropsParameter;
};

// "a.b.c.d", four decimal numbers 0..255: what the client can put into a SOCKS5 request.
bool IsDottedIPv4(const std::string& host);

// Builds the line, or explains why the request cannot be put into one: a field holding "$"
// would shift every later field, control characters have no place in any of them, and the
// whole line is at most wire::kTableLineMax bytes.
std::optional<std::string> BuildTableCommandLine(const TableSeatRequest& r, std::string& whyNot);

}  // namespace lobby
