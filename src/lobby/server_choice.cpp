/*
 * Gets a game server from the server directory and splits the address it lists into host and port.
 * ChooseServer connects, picks and disconnects, then has ParseServerAddress check the address. Its
 * reasons start with "server directory:", which main looks for to tell such a failure from a usage
 * error, so the prefix must stay.
 */
#include "server_choice.h"

#include <charconv>

#include "server/directory/server_directory.h"

namespace lobby {

std::optional<ChosenServer> ParseServerAddress(const std::string& address) {
    const auto colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    int port = 0;
    const char* begin = address.data() + colon + 1;
    const char* end = address.data() + address.size();
    auto [p, ec] = std::from_chars(begin, end, port);
    // "h:80x" stops short of the end and "h:" has no digits; both are refused.
    if (ec != std::errc() || p != end || begin == end || port < 1 || port > 65535) return std::nullopt;
    ChosenServer s;
    s.Host = address.substr(0, colon);
    for (unsigned char c : s.Host)
        if (c <= 0x20 || c == '$' || c == 0x7F) return std::nullopt;
    s.Port = port;
    return s;
}

std::optional<ChosenServer> ChooseServer(const std::string& url, const std::string& passwordFile,
                                         std::string& whyNot) {
    std::string error;
    pg_conn* conn = tg::directory::Connect({url, passwordFile}, 5, &error);
    if (!conn) {
        whyNot = "server directory: " + error;
        return std::nullopt;
    }
    const auto live = tg::directory::PickServer(conn, &error);
    // Closed before the result is looked at, so that both outcomes release the connection.
    tg::directory::Disconnect(conn);
    if (!live) {
        whyNot = "server directory: " + error;
        return std::nullopt;
    }
    auto chosen = ParseServerAddress(live->Address);
    if (!chosen) {
        whyNot = "server directory: server " + live->Id + " lists an address that is not HOST:PORT";
        return std::nullopt;
    }
    chosen->Id = live->Id;
    return chosen;
}

}  // namespace lobby
