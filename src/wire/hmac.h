#pragma once
// HMAC-SHA256 and the login key the lobby mints with it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tg::wire {

std::array<uint8_t, 32> HmacSha256(std::string_view key, std::string_view message);

// The lobby's login key for a user: the first 32 lowercase hex digits of
// HMAC-SHA256(secret, user name in UTF-8).
std::string LoginKeyFor(std::string_view secret, std::string_view userNameUtf8);

// Compares two texts in time that depends only on their lengths, so a wrong key does not
// tell how much of it was right.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

}  // namespace tg::wire
