#pragma once
// HMAC-SHA256 and the login key the lobby mints with it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tg::wire {

std::array<uint8_t, 32> HmacSha256(std::string_view key, std::string_view message);

// The lobby's login key for a user: the first 32 lowercase hex digits of
// HMAC-SHA256(secret, user name in UTF-8).
std::string LoginKeyFor(std::string_view secret, std::string_view userNameUtf8);

// The lobby's login key for a spectator who may watch the player with user number
// watchedUser: "w", the number, ".", then the first 32 lowercase hex digits of
// HMAC-SHA256(secret, "watch\n" + spectator's name + "\n" + the number). The server reads the
// watched user out of the key and checks the rest; an ordinary key never starts with "w".
std::string SpectatorKeyFor(std::string_view secret, std::string_view spectatorUtf8, uint64_t watchedUser);
// The watched user number of a key in the spectator form, or nothing for any other text
// (the digits alone are read here; whether the key is genuine is for SpectatorKeyFor to say).
std::optional<uint64_t> WatchedUserOfKey(std::string_view key);

// Compares two texts in time that depends only on their lengths, so a wrong key does not
// tell how much of it was right.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

}  // namespace tg::wire
