/*
 * Converts tiles between protocol codes, kind indices, counts and text, keeping no state between
 * calls. Codes pass through KindOf, whose -1 marks an invalid one: naming prints "?", parsing
 * throws and counting skips it.
 */
#include "rules/tiles.h"

#include <stdexcept>

namespace tg::rules {

int NextKind(int kind) {
  // The modulo wraps inside the block of nine: kind 17 (9筒) gives 9 + (8 + 1) % 9 = 9, which is
  // 1筒.
  if (kind < 27) return (kind / 9) * 9 + (kind % 9 + 1) % 9;
  const int honour = kind - 27;               // 0..3 winds, 4..6 dragons
  if (honour < 4) return 27 + (honour + 1) % 4;
  return 27 + 4 + (honour - 4 + 1) % 3;
}

std::string TileName(TileCode code) {
  const int kind = KindOf(code);
  if (kind < 0) return "?";
  static const char* const Honours[7] = {"东", "南", "西", "北", "中", "发", "白"};
  if (KindIsHonour(kind)) return Honours[KindRank(kind) - 1];
  static const char* const Suits[3] = {"万", "筒", "条"};
  return std::to_string(KindRank(kind)) + Suits[KindSuitBlock(kind)];
}

std::vector<TileCode> ParseTiles(const std::string& text) {
  std::vector<TileCode> tiles;
  std::string ranks;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      ranks += c;
      continue;
    }
    uint8_t suit = 0;
    switch (c) {
      case 'm': suit = SuitCharacters; break;
      case 'p': suit = SuitDots; break;
      case 's': suit = SuitBamboo; break;
      case 'z': suit = SuitHonours; break;
      // Pending ranks survive a space, so "12 3m" reads the same as "123m".
      case ' ': continue;
      default: throw std::invalid_argument("bad tile notation: " + text);
    }
    for (char r : ranks) {
      // Rank 0 and honour ranks 8 and 9 form codes outside the 34 kinds, so the check below
      // rejects "0m" and "8z".
      const auto code = static_cast<TileCode>(suit * 16 + (r - '0'));
      if (KindOf(code) < 0) throw std::invalid_argument("bad tile in: " + text);
      tiles.push_back(code);
    }
    ranks.clear();
  }
  if (!ranks.empty()) throw std::invalid_argument("ranks without a suit in: " + text);
  return tiles;
}

TileCounts CountsOf(const std::vector<TileCode>& tiles) {
  TileCounts counts{};
  for (TileCode t : tiles) {
    // Skipped codes, 0 included, can leave the total below the list's size.
    const int kind = KindOf(t);
    if (kind >= 0) ++counts[kind];
  }
  return counts;
}

int TotalOf(const TileCounts& counts) {
  int total = 0;
  for (uint8_t c : counts) total += c;
  return total;
}

WildcardPair WildcardPair::FromIndicator(TileCode indicator) {
  WildcardPair pair;
  pair.Indicator = indicator;
  pair.Next = CodeOf(NextKind(KindOf(indicator)));
  return pair;
}

}  // namespace tg::rules
