#include "wire/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace tg::wire {

std::array<uint8_t, 32> Sha256(std::string_view data) {
    std::array<uint8_t, 32> digest{};
    unsigned int length = 0;
    // EVP_Digest fails only when OpenSSL cannot allocate or has no SHA-256 at all; a digest of
    // zeros would pass for a real one, so that is an error rather than a result.
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size())
        throw std::runtime_error("SHA-256 is not available from OpenSSL");
    return digest;
}

std::string Sha256Hex(std::string_view data) {
    static const char* kHex = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (uint8_t b : Sha256(data)) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

}  // namespace tg::wire
