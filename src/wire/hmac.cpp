#include "wire/hmac.h"

#include "wire/sha256.h"

namespace tg::wire {

std::array<uint8_t, 32> HmacSha256(std::string_view key, std::string_view message) {
    constexpr std::size_t kBlock = 64;
    std::string k(key);
    if (k.size() > kBlock) {
        const auto digest = Sha256(k);
        k.assign(digest.begin(), digest.end());
    }
    k.resize(kBlock, '\0');
    std::string inner(kBlock, '\0'), outer(kBlock, '\0');
    for (std::size_t i = 0; i < kBlock; ++i) {
        inner[i] = static_cast<char>(k[i] ^ 0x36);
        outer[i] = static_cast<char>(k[i] ^ 0x5c);
    }
    inner.append(message);
    const auto innerDigest = Sha256(inner);
    outer.append(innerDigest.begin(), innerDigest.end());
    return Sha256(outer);
}

std::string LoginKeyFor(std::string_view secret, std::string_view userNameUtf8) {
    static const char* kHex = "0123456789abcdef";
    const auto mac = HmacSha256(secret, userNameUtf8);
    std::string out;
    for (std::size_t i = 0; i < 16; ++i) {
        out.push_back(kHex[mac[i] >> 4]);
        out.push_back(kHex[mac[i] & 15]);
    }
    return out;
}

std::string SpectatorKeyFor(std::string_view secret, std::string_view spectatorUtf8, uint64_t watchedUser) {
    const std::string number = std::to_string(watchedUser);
    std::string message = "watch\n";
    message.append(spectatorUtf8);
    message += "\n" + number;
    return "w" + number + "." + LoginKeyFor(secret, message);
}

std::optional<uint64_t> WatchedUserOfKey(std::string_view key) {
    if (key.size() < 3 || key[0] != 'w') return std::nullopt;
    const std::size_t dot = key.find('.');
    if (dot == std::string_view::npos || dot < 2 || dot > 20) return std::nullopt;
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
    unsigned diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned>(static_cast<uint8_t>(a[i]) ^ static_cast<uint8_t>(b[i]));
    return diff == 0;
}

}  // namespace tg::wire
