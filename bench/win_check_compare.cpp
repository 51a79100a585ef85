// The table win check against the search it replaced, on many hands of each sort (random and
// near-winning, fixed seeds): every verdict is compared and both checks are timed on the same
// hands (wall clock, fresh hands each chunk, so cache misses included). Also reports the
// tables' size and the CPU time building them took.
//
//   win_check_compare [HANDS_PER_SORT]     (default 10000000)
//
// Prints one "key value" line per figure; exits 1 when any verdict differs.
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "server/rules/hand_samples.h"
#include "rules/win_check.h"

using namespace tg::rules;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

struct SortResult {
  long hands = 0, wins = 0, differ = 0;
  double searchSeconds = 0, tableSeconds = 0;
};

SortResult Compare(bool nearWin, long count) {
  std::mt19937_64 rng(nearWin ? 0x6e656172 : 0x72616e64);
  constexpr long Chunk = 1 << 16;
  std::vector<samples::SampleHand> hands(Chunk);
  std::vector<uint8_t> bySearch(Chunk), byTables(Chunk);
  SortResult r;
  while (r.hands < count) {
    const long n = count - r.hands < Chunk ? count - r.hands : Chunk;
    for (long i = 0; i < n; ++i) hands[i] = nearWin ? samples::NearWinHand(rng) : samples::RandomHand(rng);
    auto t = Clock::now();
    for (long i = 0; i < n; ++i) {
      int wilds = 0;
      const TileCounts naturals = WithoutWilds(hands[i].Concealed, hands[i].Wild, wilds);
      bySearch[i] = IsWinningHandBySearch(naturals, wilds);
    }
    r.searchSeconds += Seconds(t);
    t = Clock::now();
    for (long i = 0; i < n; ++i) byTables[i] = IsWinningHand(hands[i].Concealed, hands[i].Wild);
    r.tableSeconds += Seconds(t);
    for (long i = 0; i < n; ++i) {
      r.wins += bySearch[i];
      if (bySearch[i] != byTables[i]) {
        if (++r.differ <= 10) {
          std::printf("differ:");
          for (int k = 0; k < KindCount; ++k) std::printf(" %d", hands[i].Concealed[k]);
          std::printf(" indicator %s search %d tables %d\n", TileName(hands[i].Wild.Indicator).c_str(),
                      bySearch[i], byTables[i]);
        }
      }
    }
    r.hands += n;
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 10000000;
  // The build is timed in CPU seconds: on a shared machine the wall clock measures the others.
  const std::clock_t before = std::clock();
  const size_t bytes = PrepareWinTables();
  const double build = static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC;
  std::printf("table_bytes %zu\ntable_build_seconds %.4f\n", bytes, build);
  long differ = 0;
  for (bool nearWin : {false, true}) {
    const SortResult r = Compare(nearWin, count);
    const char* name = nearWin ? "near_win" : "random";
    std::printf("%s_hands %ld\n%s_wins %ld\n%s_differ %ld\n", name, r.hands, name, r.wins, name, r.differ);
    std::printf("%s_search_per_second %.0f\n%s_tables_per_second %.0f\n", name, r.hands / r.searchSeconds, name,
                r.hands / r.tableSeconds);
    differ += r.differ;
  }
  return differ == 0 ? 0 : 1;
}
