#pragma once
// HMAC-SHA256 and the login key the lobby mints with it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tg::wire {

std::array<uint8_t, 32> HmacSha256(std::string_view key, std::string_view message);

// Login keys expire. The lobby mints a key for a user and a moment (Unix seconds, UTC) after
// which the server no longer takes it for a first login:
//
//   ordinary:  8 lowercase hex digits of the expiry, then the first 24 lowercase hex digits
//              (96 bits) of HMAC-SHA256(secret, "login\n" + user name in UTF-8 + "\n" + those
//              8 digits): 32 characters in all, the width of the key the client carries.
//   spectator: "w", the watched user number, ".", then the same 32 characters with the MAC over
//              "watch\n" + spectator's name + "\n" + the number + "\n" + the 8 digits.
//
// The server takes a key for a first login only while now <= expiry + skew, and only when the
// expiry is at most its lifetime (+ skew) ahead; a rejoin checks the MAC but not the time (its
// reconnect and session keys, which only the seated client has, are what guard it).
inline constexpr int64_t kDefaultKeyLifetimeSeconds = 600;
inline constexpr int64_t kKeyClockSkewSeconds = 60;

std::string LoginKeyFor(std::string_view secret, std::string_view userNameUtf8, int64_t expiresAt);
std::string SpectatorKeyFor(std::string_view secret, std::string_view spectatorUtf8, uint64_t watchedUser,
                            int64_t expiresAt);
// The same, expiring kDefaultKeyLifetimeSeconds from the system clock's now.
std::string FreshLoginKey(std::string_view secret, std::string_view userNameUtf8);
std::string FreshSpectatorKey(std::string_view secret, std::string_view spectatorUtf8, uint64_t watchedUser);
int64_t UnixNow();

// The server's reading of a key it is offered.
enum class KeyVerdict {
    Accepted,
    Forged,       // malformed, or the MAC does not match this name (and number) under this secret
    Expired,      // genuine, but its expiry (+ skew) has passed
    TooFarAhead,  // genuine, but it expires further ahead than the lifetime (+ skew) allows
};
struct KeyWindow {
    int64_t Now = 0;  // Unix seconds
    int64_t LifetimeSeconds = kDefaultKeyLifetimeSeconds;
    int64_t SkewSeconds = kKeyClockSkewSeconds;
    bool CheckTime = true;  // false for a rejoin: the MAC only
};
// For an ordinary key (one that does not start with "w").
KeyVerdict CheckLoginKey(std::string_view secret, std::string_view userNameUtf8, std::string_view key,
                         const KeyWindow& window);
// For a spectator's key, the watched number read out of the key itself.
KeyVerdict CheckSpectatorKey(std::string_view secret, std::string_view spectatorUtf8, std::string_view key,
                             const KeyWindow& window);
const char* DescribeKeyVerdict(KeyVerdict v);

// The watched user number of a key in the spectator form, or nothing for any other text
// (the digits alone are read here; whether the key is genuine is for CheckSpectatorKey to say).
std::optional<uint64_t> WatchedUserOfKey(std::string_view key);

// Compares two texts in time that depends only on their lengths, so a wrong key does not
// tell how much of it was right.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

}  // namespace tg::wire
