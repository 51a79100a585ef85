// Is a hand complete? Four sets (pungs or runs) and a pair, with wildcards standing in for any
// tile. Seven pairs do not count in our rules.
#pragma once

#include <cstddef>
#include <vector>

#include "rules/tiles.h"

namespace tg::rules {

// `naturals` are the concealed tiles other than wildcards, `wilds` the number of wildcard tiles
// (0..8). The concealed part must make (total - 2) / 3 sets and a pair; declared melds are not
// passed. A wildcard may also stand for its own kind, so the hand needs no other reading.
// Answers from two small tables (see win_check.cpp), built on the first call.
bool IsWinningHand(const TileCounts& naturals, int wilds);

// The same verdict by a depth-first search over pairs, pungs and runs. It is the reference the
// tests and the benchmark hold the table check to, and the fallback for inputs the tables do not
// cover (a count above four of a kind, more than twelve wildcards).
bool IsWinningHandBySearch(const TileCounts& naturals, int wilds);

// Builds the tables now rather than on the first check; returns their size in bytes.
size_t PrepareWinTables();

// The same for a list of concealed tiles and the hand's wildcard pair.
bool IsWinningHand(const std::vector<TileCode>& concealed, const WildcardPair& wild);
bool IsWinningHand(const TileCounts& concealed, const WildcardPair& wild);

// Splits a face-value count into the non-wildcard tiles and the number of wildcard tiles.
TileCounts WithoutWilds(const TileCounts& concealed, const WildcardPair& wild, int& wilds);

// One way of reading a complete hand, as the term detection needs it.
struct HandReading {
  struct Set {
    bool Run = false;   // false: a pung
    int Kind = 0;       // the pung's kind, or the run's lowest kind
    int Free = 0;       // bit i set: position i (0..2) is a wildcard standing in
  };
  int PairKind = -1;    // the natural tile of the pair; -1 when both are wildcards
  int PairFree = 0;     // wildcards in the pair: 0, 1 or 2
  std::vector<Set> Sets;
  int LooseWilds = 0;   // wildcards making whole sets on their own (any set they like)
};

// Calls `visit` for every reading of naturals + `wilds` free wildcards as pair and sets.
// Several readings may describe the same split; callers take the best.
template <typename Visit>
void ForEachReading(const TileCounts& naturals, int wilds, Visit&& visit);

}  // namespace tg::rules

#include "rules/win_check_impl.h"
