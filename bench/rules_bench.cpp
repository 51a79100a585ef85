// Rules engine throughput: the win check with two wildcard kinds (the table check and the search
// it replaced, on random and on near-winning hands) and whole bot hands.
#include <benchmark/benchmark.h>

#include <vector>

#include "server/rules/hand_samples.h"
#include "server/rules/simulate.h"
#include "rules/win_check.h"

namespace {

using namespace tg::rules;

constexpr size_t SampleCount = 1 << 16;

// A fixed seed for each sort, so that every run times the same hands.
const std::vector<samples::SampleHand>& Sample(bool nearWin) {
  static const auto make = [](bool near) {
    std::mt19937_64 rng(near ? 20261213 : 17);
    std::vector<samples::SampleHand> hands;
    for (size_t i = 0; i < SampleCount; ++i)
      hands.push_back(near ? samples::NearWinHand(rng) : samples::RandomHand(rng));
    return hands;
  };
  static const auto random = make(false), near = make(true);
  return nearWin ? near : random;
}

struct SearchCheck {
  bool operator()(const samples::SampleHand& h) const {
    int wilds = 0;
    const TileCounts naturals = WithoutWilds(h.Concealed, h.Wild, wilds);
    return IsWinningHandBySearch(naturals, wilds);
  }
};

struct TableCheck {
  bool operator()(const samples::SampleHand& h) const { return IsWinningHand(h.Concealed, h.Wild); }
};

// The check is called directly, as the server calls it (no call through a pointer).
// NearWin false: random hands; true: near-winning hands.
template <typename Check, bool NearWin>
void WinCheck(benchmark::State& state) {
  const auto& hands = Sample(NearWin);
  PrepareWinTables();
  const Check check;
  size_t i = 0;
  int wins = 0;
  for (auto _ : state) wins += check(hands[i++ & (SampleCount - 1)]);
  benchmark::DoNotOptimize(wins);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_TEMPLATE2(WinCheck, SearchCheck, false);
BENCHMARK_TEMPLATE2(WinCheck, TableCheck, false);
BENCHMARK_TEMPLATE2(WinCheck, SearchCheck, true);
BENCHMARK_TEMPLATE2(WinCheck, TableCheck, true);

void BM_SimulatedHands(benchmark::State& state) {
  const RuleSettings settings;
  uint64_t seed = 1;
  PrepareWinTables();
  for (auto _ : state) {
    benchmark::DoNotOptimize(SimulateHand(seed++, settings));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SimulatedHands);

}  // namespace
