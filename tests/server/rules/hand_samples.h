// Hands for comparing and timing the win checks: 14 concealed tiles with two wildcard kinds, as a
// hand can really hold them (never more than four of a kind, and one tile of the indicator's
// kind stays on the wall). Shared by the rules tests and bench/.
#pragma once

#include <array>
#include <cstdint>
#include <random>

#include "rules/tiles.h"

namespace tg::rules::samples {

struct SampleHand {
  TileCounts Concealed{};  // wildcards included, at their own kinds
  WildcardPair Wild;
};

// The 135 tiles that can be in a hand once the indicator is turned up.
struct TileSupply {
  std::array<uint8_t, KindCount> Left{};
  int Total = 0;

  explicit TileSupply(int indicatorKind) {
    Left.fill(4);
    --Left[indicatorKind];
    Total = TileTotal - 1;
  }
  bool Take(int kind, int n = 1) {
    if (Left[kind] < n) return false;
    Left[kind] = static_cast<uint8_t>(Left[kind] - n);
    Total -= n;
    return true;
  }
  // One tile drawn uniformly from what is left.
  int Draw(std::mt19937_64& rng) {
    int pick = static_cast<int>(rng() % static_cast<uint64_t>(Total));
    int kind = 0;
    while (pick >= Left[kind]) pick -= Left[kind++];
    Take(kind);
    return kind;
  }
};

inline WildcardPair RandomWild(std::mt19937_64& rng, int& indicatorKind) {
  indicatorKind = static_cast<int>(rng() % KindCount);
  return WildcardPair::FromIndicator(CodeOf(indicatorKind));
}

// Fourteen tiles drawn at random.
inline SampleHand RandomHand(std::mt19937_64& rng) {
  SampleHand hand;
  int indicator = 0;
  hand.Wild = RandomWild(rng, indicator);
  TileSupply supply(indicator);
  for (int i = 0; i < 14; ++i) ++hand.Concealed[supply.Draw(rng)];
  return hand;
}

// A complete hand (a pair and four pungs or runs of natural tiles, one tile in sixteen then
// swapped for a wildcard tile) with one tile exchanged for a random one: about a third of them
// still win.
inline SampleHand NearWinHand(std::mt19937_64& rng) {
  for (;;) {
    SampleHand hand;
    int indicator = 0;
    hand.Wild = RandomWild(rng, indicator);
    TileSupply supply(indicator);
    const int wildKinds[2] = {indicator, KindOf(hand.Wild.Next)};
    TileCounts& c = hand.Concealed;
    const int pair = static_cast<int>(rng() % KindCount);
    if (!supply.Take(pair, 2)) continue;
    c[pair] += 2;
    bool ok = true;
    for (int s = 0; s < 4 && ok; ++s) {
      const int k = static_cast<int>(rng() % KindCount);
      if (!KindIsHonour(k) && KindRank(k) <= 7 && rng() % 3 != 0) {
        ok = supply.Left[k] > 0 && supply.Left[k + 1] > 0 && supply.Left[k + 2] > 0;
        if (ok) {
          for (int i = 0; i < 3; ++i) supply.Take(k + i), ++c[k + i];
        }
      } else {
        ok = supply.Take(k, 3);
        if (ok) c[k] += 3;
      }
    }
    if (!ok) continue;
    for (int k = 0; k < KindCount; ++k) {
      for (int n = c[k]; n > 0; --n) {
        if (rng() % 16 != 0) continue;
        const int w = wildKinds[rng() % 2];
        if (w == k || !supply.Take(w)) continue;
        --c[k], ++c[w];
        ++supply.Left[k], ++supply.Total;
      }
    }
    // Exchange one tile: it goes back to the supply, a random one comes in.
    int out = static_cast<int>(rng() % 14);
    int kind = 0;
    while (out >= c[kind]) out -= c[kind++];
    --c[kind];
    const int in = supply.Draw(rng);
    ++supply.Left[kind], ++supply.Total;
    ++c[in];
    return hand;
  }
}

}  // namespace tg::rules::samples
