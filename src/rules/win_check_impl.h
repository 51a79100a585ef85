// Template part of win_check.h: the reading enumerator used by the term detection.
#pragma once

namespace tg::rules::detail {

template <typename Visit>
void ReadSets(TileCounts& counts, int wilds, HandReading& reading, Visit& visit) {
  int first = 0;
  while (first < KindCount && counts[first] == 0) ++first;
  if (first == KindCount) {
    if (wilds % 3 != 0) return;
    reading.LooseWilds = wilds;
    visit(static_cast<const HandReading&>(reading));
    reading.LooseWilds = 0;
    return;
  }
  // A pung of the lowest kind, filled with wildcards as needed.
  {
    const int natural = counts[first] >= 3 ? 3 : counts[first];
    const int need = 3 - natural;
    if (need <= wilds) {
      counts[first] -= static_cast<uint8_t>(natural);
      reading.Sets.push_back({false, first, (1 << need) - 1});
      ReadSets(counts, wilds - need, reading, visit);
      reading.Sets.pop_back();
      counts[first] += static_cast<uint8_t>(natural);
    }
  }
  if (KindIsHonour(first)) return;
  // Runs holding the lowest kind at any of their three places. Places below it can only be
  // wildcards; places above it take a natural tile when there is one.
  const int rank = KindRank(first);
  for (int place = 0; place < 3; ++place) {
    const int startRank = rank - place;
    if (startRank < 1 || startRank > 7) continue;
    const int start = first - place;
    int free = 0, need = 0;
    for (int i = 0; i < 3; ++i) {
      const int k = start + i;
      if (i < place || (i > place && counts[k] == 0)) {
        free |= 1 << i;
        ++need;
      }
    }
    if (need > wilds) continue;
    for (int i = place; i < 3; ++i)
      if (!(free & (1 << i))) --counts[start + i];
    reading.Sets.push_back({true, start, free});
    ReadSets(counts, wilds - need, reading, visit);
    reading.Sets.pop_back();
    for (int i = place; i < 3; ++i)
      if (!(free & (1 << i))) ++counts[start + i];
  }
}

}  // namespace tg::rules::detail

namespace tg::rules {

template <typename Visit>
void ForEachReading(const TileCounts& naturals, int wilds, Visit&& visit) {
  const int total = TotalOf(naturals) + wilds;
  if (total % 3 != 2) return;
  TileCounts counts = naturals;
  HandReading reading;
  for (int k = 0; k < KindCount; ++k) {
    if (counts[k] >= 2) {
      counts[k] -= 2;
      reading.PairKind = k;
      reading.PairFree = 0;
      detail::ReadSets(counts, wilds, reading, visit);
      counts[k] += 2;
    }
    if (counts[k] >= 1 && wilds >= 1) {
      counts[k] -= 1;
      reading.PairKind = k;
      reading.PairFree = 1;
      detail::ReadSets(counts, wilds - 1, reading, visit);
      counts[k] += 1;
    }
  }
  if (wilds >= 2) {
    reading.PairKind = -1;
    reading.PairFree = 2;
    detail::ReadSets(counts, wilds - 2, reading, visit);
  }
}

}  // namespace tg::rules
