#pragma once
// Pictures that arrive while the program runs (the props component's chests and prizes): the
// encoded bytes of a PNG or GIF file under a picture number of their own, from kFirst up. The
// shell's picture cache decodes a number of this range from its bytes when it first meets it.
// One registry for the process; a number, once given, always stands for the same bytes.

#include <cstdint>
#include <vector>

namespace tg::runtime_pictures {

inline constexpr int kFirst = 9000;
inline constexpr int kLast = 9999;
// The largest picture file taken.
inline constexpr std::size_t kMaxBytes = 8u << 20;

// The number for these bytes: the one they already have, or a new one. 0 when the bytes are
// empty or too large, or every number is taken.
int Register(const std::vector<uint8_t>& encoded);
// The bytes under a number; null when the number has none.
const std::vector<uint8_t>* Find(int number);
inline bool InRange(int number) { return number >= kFirst && number <= kLast; }

}  // namespace tg::runtime_pictures
