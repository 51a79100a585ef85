#pragma once
// The "$" command line the lobby hands to the table client: fifteen fields, each followed by
// "$". A line that does not end with "$" starts a spectator: the first five fields, each
// followed by "$", then the user number of the seated player whose view it takes.

#include <optional>
#include <string>

namespace lobby {

inline constexpr const char* kDefaultLobbyTitle = "可喜棋苑";
inline constexpr const char* kDefaultTableCaption = "jjbxj";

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
};

// Builds the line, or explains why the request cannot be put into one: a field holding "$"
// would shift every later field, and control characters have no place in any of them.
std::optional<std::string> BuildTableCommandLine(const TableSeatRequest& r, std::string& whyNot);

}  // namespace lobby
