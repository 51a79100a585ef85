/*
 * Plays single hands turn by turn on known walls and checks the claims, wins, kongs and ending
 * that follow. Most tests turn tile text into a plan with PlanWith, have CraftWall lay it out, and
 * build the Hand from that wall and the same setup. A turn is then Draw, Discard and PassClaims,
 * or Pung in place of the passes. The last test uses a shuffled wall from a fixed seed instead.
 */
#include <gtest/gtest.h>

#include "crafted_wall.h"
#include "server/rules/hand.h"
#include "rules/win_check.h"

namespace tg::rules {
namespace {

using testing::CraftWall;
using testing::WallPlan;

TileCode Tile(const char* text) { return ParseTiles(text).at(0); }

// Wildcards of these hands: 中 (indicator) and 发.
WallPlan PlanWith(std::array<std::string, 4> dealt, std::string front, std::string back = "") {
  WallPlan plan;
  // CraftWall derives every wall position from this banker and these dice, so the Hand must be
  // given the same Setup or its seats are dealt other tiles than the plan says.
  plan.Setup = {0, Dice{2, 5, 3, 6}, 4, 2};
  plan.Dealt = std::move(dealt);
  plan.FrontDraws = std::move(front);
  plan.BackDraws = std::move(back);
  plan.Indicator = "5z";
  return plan;
}

// Each seat in turn draws and throws the given tile; nobody claims.
void PlayDiscards(Hand& hand, const std::vector<const char*>& discards, std::vector<bool>* chan) {
  // The invariants are checked while the thrown tile still lies open to claims; PassClaims then
  // lets the next seat draw.
  for (const char* d : discards) {
    hand.Draw();
    chan->push_back(hand.Discard(Tile(d)));
    hand.CheckInvariants();
    hand.PassClaims();
  }
}

TEST(Chan, OnlyTheFourthOfFourEqualFirstDiscards) {
  const std::array<std::string, 4> dealt = {"123456789m12p1z2z", "123456789p34p1z2z",
                                            "123456789s12s1z2z", "123456789m99s1z2z"};
  struct Case {
    std::vector<const char*> discards;
    std::vector<bool> chan;
  };
  // Each seat is dealt one 1z and one 2z. In the last case the banker throws 2z first and keeps
  // his 1z for his second turn, so the four equal tiles are discards 2 to 5.
  const Case cases[] = {
      {{"1z", "1z", "1z", "1z"}, {false, false, false, true}},
      {{"1z", "1z", "1z", "2z"}, {false, false, false, false}},
      {{"2z", "1z", "1z", "1z"}, {false, false, false, false}},
      // four equal discards that are not the first four of the hand
      {{"2z", "1z", "1z", "1z", "1z"}, {false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    Hand hand(CraftWall(PlanWith(dealt, "3z3z3z7z7z")), PlanWith(dealt, "").Setup);
    std::vector<bool> chan;
    PlayDiscards(hand, c.discards, &chan);
    EXPECT_EQ(chan, c.chan);
    EXPECT_EQ(hand.Chan(), c.chan[3]);
  }
}

TEST(Claims, PungAndKongOnADiscardButNeverAWildcardOrAChow) {
  const std::array<std::string, 4> dealt = {"1m9m5z123p456p789s1s", "111m5z5z23s456s789s",
                                            "23m9m456m78m11s2z3z4z", "99m123p456p78p1z2z3z"};
  const WallPlan plan = PlanWith(dealt, "7z7z7z");
  Hand hand(CraftWall(plan), plan.Setup);
  hand.Draw();
  hand.Discard(Tile("1m"));
  EXPECT_EQ(hand.ClaimOptions(1), ClaimBit::Pung | ClaimBit::DiscardKong);
  EXPECT_EQ(hand.ClaimOptions(2), 0) << "2万 3万 would chow 1万; our rules have no chow";
  EXPECT_EQ(hand.ClaimOptions(0), 0) << "nobody claims his own discard";
  hand.PassClaims();

  hand.Draw();  // seat 1
  hand.Discard(Tile("7z"));
  hand.PassClaims();
  hand.Draw();  // seat 2
  hand.Discard(Tile("9m"));
  EXPECT_EQ(hand.ClaimOptions(3), ClaimBit::Pung);
  // Seat 3 takes the 9m without drawing, so it goes straight to the discard phase.
  hand.Pung(3);
  EXPECT_EQ(hand.Turn(), 3);
  EXPECT_EQ(hand.CurrentPhase(), Hand::Phase::Discard);
  EXPECT_TRUE(hand.Seat(2).Discards.empty()) << "a claimed tile leaves the discard area";
  hand.CheckInvariants();
  hand.Discard(Tile("1z"));
  hand.PassClaims();

  // The plan names three front draws and this is the fourth, so the tile is CraftWall's filler;
  // the 5z thrown next comes from the deal.
  hand.Draw();  // banker
  hand.Discard(Tile("5z"));  // a wildcard: seat 1 holds two more but may not pung them
  EXPECT_EQ(hand.ClaimOptions(1), 0);
  EXPECT_TRUE(hand.Seat(0).DiscardedWild);
  hand.CheckInvariants();
}

TEST(Win, ASeatThatThrewAWildcardCannotWin) {
  const std::array<std::string, 4> dealt = {"123m456p789s11s9m5z", "1111p2222p3333p1z",
                                            "4444m5555s6666s2z", "7777m8888m9999p3z"};
  // The banker draws the first and the fifth of these. With the first he holds 9m 9m 5z; after
  // throwing 5z, the fifth gives him a natural 999m beside 123m 456p 789s and the pair 11s.
  const WallPlan plan = PlanWith(dealt, "9m7z7z7z9m");
  Hand hand(CraftWall(plan), plan.Setup);
  hand.Draw();
  EXPECT_TRUE(hand.CanWin()) << "9万 9万 中 is a pung with the wildcard";
  hand.Discard(Tile("5z"));
  hand.PassClaims();
  for (int seat = 1; seat < 4; ++seat) {
    hand.Draw();
    hand.Discard(Tile("7z"));
    hand.PassClaims();
  }
  hand.Draw();
  // Shows that the tiles themselves win, so the refusal below can only come from the thrown
  // wildcard.
  ASSERT_TRUE(IsWinningHand(hand.Seat(0).Concealed, hand.Wild()));
  EXPECT_FALSE(hand.CanWin());
  EXPECT_EQ(hand.OwnTurnOptions() & ClaimBit::Win, 0);
}

// Four 发 (the wildcard after the 中 indicator) make a 金杠; the replacement comes from the back
// and a win on it is 暗杠杠开.
TEST(Win, GoldenKongAndAWinOnItsReplacement) {
  const std::array<std::string, 4> dealt = {"6666z123m456p78s1s", "1111p2222p3333p1z",
                                            "4444m5555s6666s2z", "7777m8888m9999p3z"};
  // The 1s makes the pair 11s, and the 9s from the back completes 789s beside the kong, 123m and
  // 456p.
  const WallPlan plan = PlanWith(dealt, "1s", "9s");
  Hand hand(CraftWall(plan), plan.Setup);
  hand.Draw();
  EXPECT_EQ(hand.ConcealedKongTiles(), std::vector<TileCode>{Tile("6z")});
  hand.ConcealedKong(Tile("6z"));
  ASSERT_EQ(hand.Kongs().size(), 1u);
  EXPECT_TRUE(hand.Kongs()[0].Golden);
  // Read before the draw, which moves the back on to another position.
  const int back = hand.GetWall().Back();
  EXPECT_EQ(hand.Draw(), Tile("9s"));
  EXPECT_TRUE(hand.GetWall().Taken(back));
  EXPECT_TRUE(hand.LastDrawWasReplacement());
  hand.CheckInvariants();
  const WinEvaluation win = hand.Win();
  EXPECT_TRUE(win.WinTerms.AnGangGangKai);
  EXPECT_TRUE(win.WinTerms.SuDe);
  EXPECT_FALSE(win.WinTerms.TianHu) << "the hand changed before the win";
  // 2 for SuDe times 4 for AnGangGangKai.
  EXPECT_EQ(win.Value, 2 * 4);
  EXPECT_EQ(hand.Winner(), 0);
}

TEST(Win, HeavenlyAndEarthlyHands) {
  // The banker wins on the fourteen dealt tiles; in the second hand seat 1 on his first draw.
  {
    const std::array<std::string, 4> dealt = {"123m456p789s11s99m", "1111p2222p3333p1z",
                                              "4444m5555s6666s2z", "7777m8888m9999p3z"};
    const WallPlan plan = PlanWith(dealt, "9m");
    Hand hand(CraftWall(plan), plan.Setup);
    hand.Draw();
    EXPECT_TRUE(hand.Win().WinTerms.TianHu);
  }
  {
    const std::array<std::string, 4> dealt = {"1111p2222p3333p1z", "123m456p789s11s99m",
                                              "4444m5555s6666s2z", "7777m8888m9999p3z"};
    const WallPlan plan = PlanWith(dealt, "7z9m");
    Hand hand(CraftWall(plan), plan.Setup);
    hand.Draw();
    hand.Discard(Tile("7z"));
    hand.PassClaims();
    hand.Draw();
    const WinEvaluation win = hand.Win();
    EXPECT_TRUE(win.WinTerms.DiHu);
    EXPECT_FALSE(win.WinTerms.TianHu);
  }
}

TEST(Wall, TheHandIsDrawnWhenTheFrontReachesTheIndicator) {
  Rng rng(3);
  HandSetup setup{1, Dice{6, 6, 1, 2}, 3, 3};
  Hand hand(Wall::Shuffled(rng), setup);
  int draws = 0;
  while (!hand.Over()) {
    if (hand.Draw() == 0) break;
    ++draws;
    // throw the drawn tile back at once; nobody claims
    const SeatHand& seat = hand.Seat(hand.Turn());
    // Throws the lowest kind held, whichever tile was drawn. The choice does not affect the count,
    // since no claim or kong changes the order of draws.
    for (int k = 0; k < KindCount; ++k)
      if (seat.Concealed[k] > 0) {
        hand.Discard(CodeOf(k));
        break;
      }
    hand.PassClaims();
  }
  // The indicator stands 124 places after the first dealt tile; 52 of those are dealt, which
  // leaves 72 draws.
  EXPECT_EQ(hand.CurrentPhase(), Hand::Phase::Drawn);
  // 136 − 52 dealt − the indicator − the 2 × 6 tiles behind it, nothing taken from the back
  EXPECT_EQ(draws, 136 - 52 - 1 - (2 * 6 - 1));
  hand.CheckInvariants();
}

}  // namespace
}  // namespace tg::rules
