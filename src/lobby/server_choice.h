#pragma once
// The lobby's choice of a game server from the server directory (--directory): the live server
// with the most free seats, asked anew for every launch, so that a server that stopped
// heartbeating gets no more tables.

#include <optional>
#include <string>

namespace lobby {

struct ChosenServer {
    std::string Id;
    std::string Host;
    int Port = 0;
};

// Splits "host:port" (the port 1..65535, the host non-empty and without blanks or "$").
std::optional<ChosenServer> ParseServerAddress(const std::string& address);

// Connects to the directory (at most a few seconds), takes a seat at the chosen server and
// closes the connection. nullopt with the reason, which never holds the password.
std::optional<ChosenServer> ChooseServer(const std::string& url, const std::string& passwordFile,
                                         std::string& whyNot);

}  // namespace lobby
