#pragma once
// Passwords at the sign-in service: what one may be, and its Argon2id hash (libsodium's
// crypto_pwhash_str, whose string carries the algorithm, its limits and a salt of its own).
// A password is checked for its form before anything is hashed or looked up, and it is never
// kept, logged or answered.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tg::signin {

inline constexpr std::size_t kPasswordMinBytes = 8;
inline constexpr std::size_t kPasswordMaxBytes = 128;

// Empty when the password may be used; else why not ("is shorter than 8 bytes", ...): 8..128
// bytes of valid UTF-8 without control characters.
std::string PasswordProblem(std::string_view password);

// Empty when the nickname may be used; else why not. The table shows a nickname in 32 CP936
// bytes: 1..32 of them, every character one CP936 has, no control characters, no blank at
// either end.
std::string NicknameProblem(std::string_view nicknameUtf8);

// Argon2id's cost. The defaults are libsodium's interactive limits; tests may take the
// minimum, which is still Argon2id.
struct HashCost {
    unsigned long long OpsLimit;
    std::size_t MemLimit;
    static HashCost Interactive();
    static HashCost Minimum();
};

// Starts libsodium; false when it cannot start (no random source).
bool StartSodium();

// The "$argon2id$..." string of the password under a fresh salt; nothing when libsodium fails
// (out of memory).
std::optional<std::string> HashPassword(std::string_view password, const HashCost& cost);
// True when the password matches the stored string. A string that is no hash matches nothing.
bool VerifyPassword(const std::string& stored, std::string_view password);

// A hash of a random password nobody knows, made at start-up: a name without an account is
// checked against it, so that its answer takes as long as a wrong password's.
std::string MakeDummyHash(const HashCost& cost);

// The short-lived token the sign-in returns for reading the player's figures:
//   "f" + 8 lowercase hex digits of the expiry (Unix seconds) + 32 lowercase hex digits of
//   HMAC-SHA256(secret, "figures\n" + name + "\n" + the 8 digits + "\n" + SHA-256 of the
//   stored password hash in hex).
// The message's first line sets it apart from the login keys made with the same secret. Since
// it covers the stored hash, a change of password voids every token handed out before it.
inline constexpr int64_t kTokenLifetimeSeconds = 600;
std::string FiguresToken(std::string_view secret, std::string_view name, std::string_view storedHash,
                         int64_t expiresAt);
// True when the token is genuine for the name and the stored hash and has not expired (and
// does not run further ahead than its lifetime plus the clock skew of login keys).
bool CheckFiguresToken(std::string_view secret, std::string_view name, std::string_view storedHash,
                       std::string_view token, int64_t now);

}  // namespace tg::signin
