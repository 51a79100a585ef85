#include <gtest/gtest.h>

#include "server/rules/simulate.h"

namespace tg::rules {
namespace {

// Whole hands by four bots: every step keeps the 136 tiles and legal hand sizes (SimulateHand
// throws otherwise) and every settlement sums to zero.
TEST(SimulateHand, TwoThousandHandsKeepTheirInvariantsAndSumToZero) {
  RuleSettings settings;
  settings.BaseStake = 50;
  int wins = 0, drawn = 0, kongs = 0, chan = 0, withWildcard = 0;
  for (uint64_t seed = 1; seed <= 2000; ++seed) {
    SimulatedHand hand;
    ASSERT_NO_THROW(hand = SimulateHand(seed, settings)) << "seed " << seed;
    int64_t units = 0, coins = 0;
    for (const auto& s : hand.Seats) {
      units += s.Units;
      coins += s.Coins;
      EXPECT_EQ(s.Coins, s.Units * 50);
    }
    EXPECT_EQ(units, 0) << "seed " << seed;
    EXPECT_EQ(coins, 0) << "seed " << seed;
    EXPECT_NE(hand.Drawn, hand.Winner >= 0) << "seed " << seed;
    if (hand.Winner >= 0) {
      ++wins;
      EXPECT_GT(hand.Seats[hand.Winner].WinUnits, 0);
      if (!hand.WinTerms.SuDe) ++withWildcard;
    }
    drawn += hand.Drawn;
    kongs += hand.Kongs;
    chan += hand.Chan;
  }
  // With seven wildcards in play and bots that keep them, nearly every hand is won; the sample
  // must still hold drawn hands, kongs, 铲 and wins with wildcards to have tested them.
  EXPECT_GT(wins, 1000);
  EXPECT_GT(drawn, 0);
  EXPECT_GT(kongs, 100);
  EXPECT_GT(withWildcard, 100);
  EXPECT_GT(chan, 0);
}

TEST(SimulateHand, TheSameSeedPlaysTheSameHand) {
  const RuleSettings settings;
  for (uint64_t seed : {1u, 77u, 4096u}) {
    const SimulatedHand a = SimulateHand(seed, settings);
    const SimulatedHand b = SimulateHand(seed, settings);
    EXPECT_EQ(a.Winner, b.Winner);
    EXPECT_EQ(a.Steps, b.Steps);
    EXPECT_EQ(a.Indicator, b.Indicator);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(a.Seats[s].Coins, b.Seats[s].Coins);
  }
}

}  // namespace
}  // namespace tg::rules
