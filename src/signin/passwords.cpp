/*
 * Judges the form of passwords and nicknames, hashes and verifies passwords with libsodium, and
 * makes and checks the tokens for reading figures. Both form checks rest on one strict UTF-8 walk.
 * A token is not stored anywhere: CheckFiguresToken builds the MAC again with TokenMac, the same
 * function FiguresToken used, so a change to the message there voids tokens already handed out.
 * StartSodium has to succeed before anything is hashed.
 */
#include "signin/passwords.h"

#include <openssl/rand.h>
#include <sodium.h>

#include <array>
#include <cstdio>

#include "wire/cp936.h"
#include "wire/hmac.h"
#include "wire/sha256.h"

namespace tg::signin {

namespace {

// Length of the UTF-8 sequence starting at s[i], 0 when it is not a well-formed one (overlong
// forms, surrogates and code points past U+10FFFF included).
std::size_t Utf8Length(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t n;
    uint32_t cp;
    if (c < 0x80) return 1;
    // C0 and C1 could only start overlong forms and are left out here, which is why the range test
    // below has no case for n == 2.
    if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
    else return 0;
    // Comes before the continuation bytes are read, so a sequence cut off at the end is refused
    // without reading past it.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds 6 bits: E4 BD A0 starts with 4, becomes 0x13D and then
        // 0x4F60.
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// Valid UTF-8 without C0 controls, DEL or C1 controls.
bool PlainUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = Utf8Length(s, i);
        if (n == 0) return false;
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (n == 1 && (c < 0x20 || c == 0x7F)) return false;
        // U+0080 to U+009F are C2 80 to C2 9F. C2 A0, the no-break space, passes.
        if (n == 2 && c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) return false;
        i += n;
    }
    return true;
}

std::string Hex(const uint8_t* bytes, std::size_t n) {
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 15]);
    }
    return out;
}

std::string Expiry(int64_t t) {
    char b[9];
    // Clamped to 32 bits so that the text has exactly 8 digits, which the token's fixed layout
    // relies on: 1700000000 becomes "6553f100".
    std::snprintf(b, sizeof b, "%08llx", static_cast<unsigned long long>(t < 0 ? 0 : t > 0xFFFFFFFFLL ? 0xFFFFFFFFLL : t));
    return b;
}

std::string TokenMac(std::string_view secret, std::string_view name, std::string_view storedHash,
                     const std::string& expiry) {
    const std::string message =
        "figures\n" + std::string(name) + "\n" + expiry + "\n" + wire::Sha256Hex(storedHash);
    const auto mac = wire::HmacSha256(secret, message);
    // The first 16 of the MAC's 32 bytes, which make the token's 32 hex digits.
    return Hex(mac.data(), 16);
}

}  // namespace

std::string PasswordProblem(std::string_view password) {
    if (password.size() < kPasswordMinBytes) return "is shorter than 8 bytes";
    if (password.size() > kPasswordMaxBytes) return "is longer than 128 bytes";
    if (!PlainUtf8(password)) return "is not plain UTF-8 text (control characters or malformed bytes)";
    return "";
}

std::string NicknameProblem(std::string_view nickname) {
    if (nickname.empty()) return "is empty";
    // A character CP936 has takes at most 3 bytes in UTF-8, so 32 CP936 bytes cannot need more
    // than 96. This bounds the conversion; the exact limit is tested after it.
    if (nickname.size() > 96) return "is longer than 32 CP936 bytes";
    if (!PlainUtf8(nickname)) return "is not plain UTF-8 text (control characters or malformed bytes)";
    const std::string cp936 = wire::Utf8ToCp936(nickname);
    // A character that is missing from CP936 does not survive the way there and back, so the text
    // differs.
    if (wire::Cp936ToUtf8(cp936) != nickname) return "has a character CP936 does not have";
    if (cp936.size() > 32) return "is longer than 32 CP936 bytes";
    if (nickname.front() == ' ' || nickname.back() == ' ') return "starts or ends with a blank";
    return "";
}

HashCost HashCost::Interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

HashCost HashCost::Minimum() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

bool StartSodium() { return sodium_init() >= 0; }

std::optional<std::string> HashPassword(std::string_view password, const HashCost& cost) {
    std::array<char, crypto_pwhash_STRBYTES> out{};
    if (crypto_pwhash_str_alg(out.data(), password.data(), password.size(), cost.OpsLimit, cost.MemLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::nullopt;
    return std::string(out.data());
}

bool VerifyPassword(const std::string& stored, std::string_view password) {
    // libsodium reads the string up to its NUL; one longer than a hash string can be is none.
    if (stored.size() >= crypto_pwhash_STRBYTES) return false;
    // The salt and the limits come from the stored string itself, so hashes made at another cost
    // still verify.
    return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

std::string MakeDummyHash(const HashCost& cost) {
    std::array<unsigned char, 32> random{};
    // OpenSSL's generator first, libsodium's when that fails.
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) randombytes_buf(random.data(), random.size());
    const std::string password = Hex(random.data(), random.size());
    sodium_memzero(random.data(), random.size());
    return HashPassword(password, cost).value_or("");
}

std::string FiguresToken(std::string_view secret, std::string_view name, std::string_view storedHash,
                         int64_t expiresAt) {
    const std::string expiry = Expiry(expiresAt);
    return "f" + expiry + TokenMac(secret, name, storedHash, expiry);
}

bool CheckFiguresToken(std::string_view secret, std::string_view name, std::string_view storedHash,
                       std::string_view token, int64_t now) {
    if (token.size() != 1 + 8 + 32 || token[0] != 'f') return false;
    int64_t expiry = 0;
    for (char c : token.substr(1, 8)) {
        const bool digit = c >= '0' && c <= '9', letter = c >= 'a' && c <= 'f';
        // Uppercase is refused, as FiguresToken writes lowercase alone.
        if (!digit && !letter) return false;
        expiry = expiry * 16 + (digit ? c - '0' : c - 'a' + 10);
    }
    const std::string expected = TokenMac(secret, name, storedHash, std::string(token.substr(1, 8)));
    if (!wire::ConstantTimeEqual(token.substr(9), expected)) return false;
    // Judged after the MAC, so the expiry compared here is one that was signed. The expiry second
    // itself still counts as valid.
    return now <= expiry && expiry <= now + kTokenLifetimeSeconds + wire::kKeyClockSkewSeconds;
}

}  // namespace tg::signin
