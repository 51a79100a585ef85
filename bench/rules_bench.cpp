// Rules engine throughput: the win check with two wildcard kinds, and whole bot hands.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "server/rules/simulate.h"
#include "server/rules/win_check.h"

namespace {

using namespace tg::rules;

// Hands as the bots meet them: 14 random tiles of a shuffled set, wildcards of both kinds
// among them, about half of them near a win (a complete hand with one tile changed).
std::vector<TileCounts> SampleHands(const WildcardPair& wild, int n) {
  std::mt19937_64 rng(2024);
  std::vector<TileCounts> hands;
  for (int i = 0; i < n; ++i) {
    TileCounts c{};
    if (i % 2 == 0) {
      std::vector<int> tiles;
      for (int t = 0; t < TileTotal; ++t) tiles.push_back(t / 4);
      std::shuffle(tiles.begin(), tiles.end(), rng);
      for (int t = 0; t < 14; ++t) ++c[tiles[t]];
    } else {
      const int pair = static_cast<int>(rng() % KindCount);
      c[pair] += 2;
      for (int s = 0; s < 4; ++s) {
        const int k = static_cast<int>(rng() % 27);
        if (k % 9 <= 6) {
          ++c[k], ++c[k + 1], ++c[k + 2];
        } else {
          c[k] += 3;
        }
      }
      int k;
      do k = static_cast<int>(rng() % KindCount);
      while (c[k] == 0);
      --c[k];
      ++c[KindOf(rng() % 3 == 0 ? wild.Next : CodeOf(static_cast<int>(rng() % KindCount)))];
    }
    hands.push_back(c);
  }
  return hands;
}

void BM_WinCheckTwoWildcardKinds(benchmark::State& state) {
  const WildcardPair wild = WildcardPair::FromIndicator(0x44);  // 4万 and 5万
  const auto hands = SampleHands(wild, 4096);
  size_t i = 0;
  int wins = 0;
  for (auto _ : state) {
    wins += IsWinningHand(hands[i++ & 4095], wild);
  }
  benchmark::DoNotOptimize(wins);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WinCheckTwoWildcardKinds);

void BM_SimulatedHands(benchmark::State& state) {
  const RuleSettings settings;
  uint64_t seed = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SimulateHand(seed++, settings));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SimulatedHands);

}  // namespace
