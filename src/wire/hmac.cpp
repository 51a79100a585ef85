#include "wire/hmac.h"

#include "wire/sha256.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace tg::wire {

std::array<uint8_t, 32> HmacSha256(std::string_view key, std::string_view message) {
    std::array<uint8_t, 32> mac{};
    unsigned int length = 0;
    // OpenSSL's one-shot HMAC; a key longer than the block is hashed first, as RFC 2104 says.
    // An empty key is passed as a non-null pointer, which HMAC() needs to take it as a key.
    // A key beyond what HMAC() takes in one int is hashed first here, which is what HMAC does
    // with any key longer than its block, so the MAC is the same.
    if (key.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        const auto digest = Sha256(key);
        return HmacSha256(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()), message);
    }
    static const unsigned char kNoKey = 0;
    const void* keyBytes = key.empty() ? static_cast<const void*>(&kNoKey) : key.data();
    if (!HMAC(EVP_sha256(), keyBytes, static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac.data(), &length) ||
        length != mac.size())
        throw std::runtime_error("HMAC-SHA-256 is not available from OpenSSL");
    return mac;
}

namespace {

constexpr std::size_t kExpiryDigits = 8;
constexpr std::size_t kMacDigits = 24;  // 96 bits of the MAC

// Each MAC byte gives two digits, so digits may be at most 64; the resize drops the extra digit of
// an odd count.
std::string Hex(const std::array<uint8_t, 32>& mac, std::size_t digits) {
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; out.size() < digits; ++i) {
        out.push_back(kHex[mac[i] >> 4]);
        out.push_back(kHex[mac[i] & 15]);
    }
    out.resize(digits);
    return out;
}

std::string ExpiryDigits(int64_t expiresAt) {
    // Keeps the number within eight hex digits, the fixed width the key format depends on. 600
    // gives "00000258", and a negative time gives "00000000".
    const int64_t clamped = std::clamp<int64_t>(expiresAt, 0, 0xFFFFFFFFLL);
    char b[kExpiryDigits + 1];
    std::snprintf(b, sizeof b, "%08llx", static_cast<unsigned long long>(clamped));
    return b;
}

// The 32 characters: expiry digits, then the MAC over the message that ends in those digits.
std::string Stamped(std::string_view secret, std::string message, const std::string& expiry) {
    // The expiry is part of the authenticated message, so changing the digits in a key invalidates
    // its MAC.
    message += "\n" + expiry;
    return expiry + Hex(HmacSha256(secret, message), kMacDigits);
}

// The leading word differs from WatchMessage's, so the MAC of one kind of key does not serve for
// the other.
std::string LoginMessage(std::string_view user) { return "login\n" + std::string(user); }

std::string WatchMessage(std::string_view spectator, const std::string& number) {
    return "watch\n" + std::string(spectator) + "\n" + number;
}

// Checks the 32 characters `stamped` against the message; the time only when asked.
KeyVerdict CheckStamped(std::string_view secret, const std::string& message, std::string_view stamped,
                        const KeyWindow& w) {
    // Malformed keys are still put through the MAC, so that a wrong key of any shape costs the
    // same time.
    bool wellFormed = stamped.size() == kExpiryDigits + kMacDigits;
    int64_t expiry = 0;
    std::string expiryText(stamped.substr(0, std::min(stamped.size(), kExpiryDigits)));
    for (char c : expiryText) {
        const bool digit = c >= '0' && c <= '9', letter = c >= 'a' && c <= 'f';
        wellFormed = wellFormed && (digit || letter);
        // An invalid character counts as 0 and the loop goes on; wellFormed remembers the failure.
        // Eight hex digits at most reach 0xFFFFFFFF, which fits easily in expiry.
        expiry = expiry * 16 + (digit ? c - '0' : letter ? c - 'a' + 10 : 0);
    }
    // A key shorter than eight characters is filled up, so that the message always ends in eight
    // digits.
    expiryText.resize(kExpiryDigits, '0');
    const std::string expected = Stamped(secret, message, expiryText);
    // Must come before the time checks: Expired and TooFarAhead are reported only for a key whose
    // MAC matched.
    if (!ConstantTimeEqual(stamped, expected) || !wellFormed) return KeyVerdict::Forged;
    if (!w.CheckTime) return KeyVerdict::Accepted;
    // The limit itself still passes. With expiry 1000 and skew 60, 1060 is accepted and 1061 is
    // expired.
    if (w.Now > expiry + w.SkewSeconds) return KeyVerdict::Expired;
    // With now 1000, lifetime 600 and skew 60, an expiry of 1660 is accepted and 1661 is too far
    // ahead.
    if (expiry > w.Now + w.LifetimeSeconds + w.SkewSeconds) return KeyVerdict::TooFarAhead;
    return KeyVerdict::Accepted;
}

}  // namespace

int64_t UnixNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string LoginKeyFor(std::string_view secret, std::string_view userNameUtf8, int64_t expiresAt) {
    return Stamped(secret, LoginMessage(userNameUtf8), ExpiryDigits(expiresAt));
}

std::string SpectatorKeyFor(std::string_view secret, std::string_view spectatorUtf8, uint64_t watchedUser,
                            int64_t expiresAt) {
    // The same decimal text goes into the prefix and into the message, which is what
    // CheckSpectatorKey rebuilds from the number it reads.
    const std::string number = std::to_string(watchedUser);
    return "w" + number + "." + Stamped(secret, WatchMessage(spectatorUtf8, number), ExpiryDigits(expiresAt));
}

std::string FreshLoginKey(std::string_view secret, std::string_view userNameUtf8) {
    return LoginKeyFor(secret, userNameUtf8, UnixNow() + kDefaultKeyLifetimeSeconds);
}

std::string FreshSpectatorKey(std::string_view secret, std::string_view spectatorUtf8, uint64_t watchedUser) {
    return SpectatorKeyFor(secret, spectatorUtf8, watchedUser, UnixNow() + kDefaultKeyLifetimeSeconds);
}

KeyVerdict CheckLoginKey(std::string_view secret, std::string_view userNameUtf8, std::string_view key,
                         const KeyWindow& window) {
    return CheckStamped(secret, LoginMessage(userNameUtf8), key, window);
}

KeyVerdict CheckSpectatorKey(std::string_view secret, std::string_view spectatorUtf8, std::string_view key,
                             const KeyWindow& window) {
    const auto watched = WatchedUserOfKey(key);
    if (!watched) return KeyVerdict::Forged;
    const std::string number = std::to_string(*watched);
    // WatchedUserOfKey read exactly "w" + number + "." (one spelling per number).
    return CheckStamped(secret, WatchMessage(spectatorUtf8, number), key.substr(number.size() + 2), window);
}

const char* DescribeKeyVerdict(KeyVerdict v) {
    switch (v) {
        case KeyVerdict::Accepted: return "accepted";
        case KeyVerdict::Forged: return "verification error";
        case KeyVerdict::Expired: return "key expired";
        case KeyVerdict::TooFarAhead: return "key expires too far ahead";
    }
    return "verification error";
}

std::optional<uint64_t> WatchedUserOfKey(std::string_view key) {
    // The shortest prefix is "w", one digit and the dot.
    if (key.size() < 3 || key[0] != 'w') return std::nullopt;
    const std::size_t dot = key.find('.');
    // The digits fill positions 1 to dot - 1, so between one and nineteen of them are taken.
    if (dot == std::string_view::npos || dot < 2 || dot > 20) return std::nullopt;
    // Were "w042." also read as 42, CheckSpectatorKey would rebuild "42" and cut the key at the
    // wrong place. This also refuses the number 0.
    if (key[1] == '0') return std::nullopt;  // one spelling per number
    uint64_t n = 0;
    for (std::size_t i = 1; i < dot; ++i) {
        const char c = key[i];
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tg::wire
