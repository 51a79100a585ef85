#include "rules/random.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tg::rules {

struct Rng::Cipher {
  EVP_CIPHER_CTX* Ctx = nullptr;
  ~Cipher() { EVP_CIPHER_CTX_free(Ctx); }
};

namespace {

[[noreturn]] void Fatal(const char* what) {
  std::fprintf(stderr, "random: %s\n", what);
  std::abort();
}

// A number below n from 64-bit draws. Draws at or above the largest multiple of n would make
// the low numbers likelier, so they are drawn again (fewer than one draw in two, whatever n is).
template <typename Draw>
uint64_t UniformBelow(uint64_t n, Draw draw) {
  if (n <= 1) return 0;
  const uint64_t top = ~uint64_t{0};
  const uint64_t limit = top - top % n;
  for (;;) {
    const uint64_t v = draw();
    if (v < limit) return v % n;
  }
}

}  // namespace

uint64_t SystemRandomBelow(uint64_t n) {
  return UniformBelow(n, [] { return SystemRandom<uint64_t>(); });
}

void SystemRandom(void* out, std::size_t size) {
  auto* at = static_cast<uint8_t*>(out);
  while (size > 0) {
    const ssize_t n = getrandom(at, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fatal("the operating system's generator is not available");
    }
    at += n;
    size -= static_cast<std::size_t>(n);
  }
}

Rng Rng::FromSystem() {
  std::array<uint8_t, 32> key{};
  SystemRandom(key.data(), key.size());
  Rng rng(key, 0);
  std::memset(key.data(), 0, key.size());
  return rng;
}

Rng::Rng(uint64_t seed, uint64_t stream) : Rng([seed] {
    std::array<uint8_t, 32> key{};
    for (int i = 0; i < 8; ++i) key[i] = static_cast<uint8_t>(seed >> (8 * i));
    return key;
  }(), stream) {}

Rng::Rng(const std::array<uint8_t, 32>& key, uint64_t stream) : cipher_(std::make_unique<Cipher>()) {
  // ChaCha20's 16-byte IV: a 32-bit block counter from 0, then the 96-bit nonce, whose first
  // eight bytes name the stream.
  std::array<uint8_t, 16> iv{};
  for (int i = 0; i < 8; ++i) iv[4 + i] = static_cast<uint8_t>(stream >> (8 * i));
  cipher_->Ctx = EVP_CIPHER_CTX_new();
  if (!cipher_->Ctx || EVP_EncryptInit_ex(cipher_->Ctx, EVP_chacha20(), nullptr, key.data(), iv.data()) != 1)
    Fatal("ChaCha20 cannot be set up");
}

Rng::Rng(Rng&&) noexcept = default;
Rng& Rng::operator=(Rng&&) noexcept = default;
Rng::~Rng() = default;

void Rng::Refill() {
  // The keystream is what enciphering zeros gives.
  std::array<uint8_t, sizeof block_> zeros{};
  int n = 0;
  if (EVP_EncryptUpdate(cipher_->Ctx, block_.data(), &n, zeros.data(), static_cast<int>(zeros.size())) != 1 ||
      n != static_cast<int>(block_.size()))
    Fatal("ChaCha20 failed");
  used_ = 0;
}

Rng::result_type Rng::operator()() {
  if (used_ + 8 > block_.size()) Refill();
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t{block_[used_ + i]} << (8 * i);
  used_ += 8;
  return v;
}

uint64_t Rng::Below(uint64_t n) {
  return UniformBelow(n, [this] { return (*this)(); });
}

}  // namespace tg::rules
