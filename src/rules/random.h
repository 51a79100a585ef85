// Where the game's chance comes from.
//
// Deals, dice, the banker and the bots' whims are drawn from Rng: a ChaCha20 keystream. A table
// gets its own 256-bit key from the operating system, so nothing a player sees of one table
// (or of the whole server) tells anything about the next tile of any wall. A key made from a
// number (--seed, the simulations, the tests) gives the same games every time instead.
//
// Secrets (reconnect and session keys, user numbers) never come from a game generator, however
// good: SystemRandom reads the operating system's generator for each one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tg::rules {

class Rng {
 public:
  using result_type = uint64_t;
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return ~result_type{0}; }

  // A generator nobody can work out: its key comes from the operating system.
  static Rng FromSystem();
  // A repeatable generator: the key is made of `seed`, and `stream` picks one of 2^64
  // independent streams under it (one table's deals, another's, the bots' chat ...).
  explicit Rng(uint64_t seed, uint64_t stream = 0);
  // The key outright (32 bytes) and a stream.
  Rng(const std::array<uint8_t, 32>& key, uint64_t stream);

  Rng(Rng&&) noexcept;
  Rng& operator=(Rng&&) noexcept;
  ~Rng();

  result_type operator()();
  // A number below n (n >= 1), every one equally likely: draws that would favour the low
  // numbers are thrown away rather than folded in with %.
  uint64_t Below(uint64_t n);

 private:
  void Refill();

  struct Cipher;
  std::unique_ptr<Cipher> cipher_;
  std::array<uint8_t, 256> block_{};
  std::size_t used_ = sizeof block_;
};

// Fills `out` from the operating system's generator. Never returns short: it waits for the
// kernel's pool at boot, and ends the program if the kernel refuses (there is no safe fallback
// for a key).
void SystemRandom(void* out, std::size_t size);
// A number below n (n >= 1) from the operating system's generator, without bias.
uint64_t SystemRandomBelow(uint64_t n);
template <typename T>
T SystemRandom() {
  T v{};
  SystemRandom(&v, sizeof v);
  return v;
}

}  // namespace tg::rules
