// Tiles as the table protocol carries them, and the 34 kinds the rules engine counts in.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tg::rules {

// code = Suit * 16 + Rank; Suit is one-hot: 1 honours, 2 条, 4 万, 8 筒. Honour ranks 1..7 are
// 东 南 西 北 中 发 白. 0 is "no tile".
using TileCode = uint8_t;

inline constexpr uint8_t SuitHonours = 1;
inline constexpr uint8_t SuitBamboo = 2;      // 条
inline constexpr uint8_t SuitCharacters = 4;  // 万
inline constexpr uint8_t SuitDots = 8;        // 筒

inline constexpr int KindCount = 34;
inline constexpr int TileTotal = 136;

// Kind index 0..33: 万 1..9 (0..8), 筒 1..9 (9..17), 条 1..9 (18..26), 东南西北中发白 (27..33).
// Runs are only possible inside one block of nine, which keeps the win check's arithmetic simple.
using TileCounts = std::array<uint8_t, KindCount>;

inline constexpr int KindSuitBlock(int kind) { return kind < 27 ? kind / 9 : 3; }
inline constexpr bool KindIsHonour(int kind) { return kind >= 27; }
inline constexpr int KindRank(int kind) { return kind < 27 ? kind % 9 + 1 : kind - 27 + 1; }
inline constexpr bool KindIsTerminal(int kind) {
  return !KindIsHonour(kind) && (KindRank(kind) == 1 || KindRank(kind) == 9);
}

namespace detail {
// Kind of every byte value: -1 for anything that is not one of the 34 valid codes.
inline constexpr std::array<int8_t, 256> KindByCode = [] {
  std::array<int8_t, 256> kinds{};
  kinds.fill(-1);
  constexpr uint8_t blockSuit[4] = {SuitCharacters, SuitDots, SuitBamboo, SuitHonours};
  for (int kind = 0; kind < KindCount; ++kind)
    kinds[blockSuit[KindSuitBlock(kind)] * 16 + KindRank(kind)] = static_cast<int8_t>(kind);
  return kinds;
}();
}  // namespace detail

// -1 for anything that is not one of the 34 valid codes.
inline int KindOf(TileCode code) { return detail::KindByCode[code]; }
inline TileCode CodeOf(int kind) {
  constexpr uint8_t blockSuit[4] = {SuitCharacters, SuitDots, SuitBamboo, SuitHonours};
  if (kind < 0 || kind >= KindCount) return 0;
  return static_cast<TileCode>(blockSuit[KindSuitBlock(kind)] * 16 + KindRank(kind));
}

inline bool IsValidCode(TileCode code) { return KindOf(code) >= 0; }

// The kind that follows in the wildcard order: 9 → 1 within a suit, 北 → 东 among the winds,
// 中 → 发 → 白 → 中 among the dragons.
int NextKind(int kind);

// Short readable name for logs and test messages ("5万", "东", "白").
std::string TileName(TileCode code);

// Parses a compact hand notation used by tests and tools: digits followed by a suit letter,
// m = 万, p = 筒, s = 条, z = honours (1..7 = 东南西北中发白). "123m55z" = 1万 2万 3万 中 中.
std::vector<TileCode> ParseTiles(const std::string& text);

TileCounts CountsOf(const std::vector<TileCode>& tiles);
int TotalOf(const TileCounts& counts);

// The two wildcard (混) kinds of a hand: the turned-up indicator's kind and the kind after it.
struct WildcardPair {
  TileCode Indicator = 0;  // sent as WildcardThrow Values(3)
  TileCode Next = 0;       // sent as WildcardThrow Values(2)

  static WildcardPair FromIndicator(TileCode indicator);
  bool IsWild(TileCode code) const { return code != 0 && (code == Indicator || code == Next); }
  bool IsWildKind(int kind) const { return kind >= 0 && IsWild(CodeOf(kind)); }
};

}  // namespace tg::rules
