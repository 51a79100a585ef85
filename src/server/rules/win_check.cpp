#include "server/rules/win_check.h"

namespace tg::rules {

namespace {

// Can the counts be split into sets with the given wildcards? Always works on the lowest kind
// left: it is either part of a pung or the lowest tile of a run. A run holding it higher up
// would need wildcards below it, and moving that run up by those places uses the same natural
// tiles or more, which never hurts, since a natural tile can always take a wildcard's place.
bool CanMakeSets(TileCounts& counts, int wilds, int from) {
  int first = from;
  while (first < KindCount && counts[first] == 0) ++first;
  if (first == KindCount) return wilds % 3 == 0;

  const int c = counts[first];
  const int natural = c >= 3 ? 3 : c;
  if (3 - natural <= wilds) {
    counts[first] -= static_cast<uint8_t>(natural);
    const bool ok = CanMakeSets(counts, wilds - (3 - natural), first);
    counts[first] += static_cast<uint8_t>(natural);
    if (ok) return true;
  }
  if (KindIsHonour(first)) return false;

  const int rank = KindRank(first);
  const int start = first - (rank > 7 ? rank - 7 : 0);
  int need = 0;
  bool use[3] = {false, false, false};
  for (int i = 0; i < 3; ++i) {
    const int k = start + i;
    if (k >= first && counts[k] > 0) {
      use[i] = true;
    } else {
      ++need;
    }
  }
  if (need > wilds) return false;
  for (int i = 0; i < 3; ++i)
    if (use[i]) --counts[start + i];
  const bool ok = CanMakeSets(counts, wilds - need, first);
  for (int i = 0; i < 3; ++i)
    if (use[i]) ++counts[start + i];
  return ok;
}

}  // namespace

bool IsWinningHand(const TileCounts& naturals, int wilds) {
  const int total = TotalOf(naturals) + wilds;
  if (total < 2 || total % 3 != 2) return false;
  TileCounts counts = naturals;
  if (wilds >= 2 && CanMakeSets(counts, wilds - 2, 0)) return true;
  for (int k = 0; k < KindCount; ++k) {
    if (counts[k] == 0) continue;
    if (counts[k] >= 2) {
      counts[k] -= 2;
      const bool ok = CanMakeSets(counts, wilds, 0);
      counts[k] += 2;
      if (ok) return true;
    }
    if (wilds >= 1) {
      counts[k] -= 1;
      const bool ok = CanMakeSets(counts, wilds - 1, 0);
      counts[k] += 1;
      if (ok) return true;
    }
  }
  return false;
}

TileCounts WithoutWilds(const TileCounts& concealed, const WildcardPair& wild, int& wilds) {
  TileCounts naturals = concealed;
  wilds = 0;
  for (TileCode code : {wild.Indicator, wild.Next}) {
    const int kind = KindOf(code);
    if (kind < 0) continue;
    wilds += naturals[kind];
    naturals[kind] = 0;
  }
  return naturals;
}

bool IsWinningHand(const TileCounts& concealed, const WildcardPair& wild) {
  int wilds = 0;
  const TileCounts naturals = WithoutWilds(concealed, wild, wilds);
  return IsWinningHand(naturals, wilds);
}

bool IsWinningHand(const std::vector<TileCode>& concealed, const WildcardPair& wild) {
  return IsWinningHand(CountsOf(concealed), wild);
}

}  // namespace tg::rules
