#include <gtest/gtest.h>

#include <set>

#include "crafted_wall.h"
#include "rules/tiles.h"
#include "server/rules/wall.h"

namespace tg::rules {
namespace {

// Every indicator kind and the two wildcard kinds it names, as codes on the wire.
TEST(WildcardPair, FromEveryIndicatorKind) {
  struct Case {
    TileCode indicator, next;
  };
  const Case cases[34] = {
      // 万 1..9: 9 wraps to 1
      {0x41, 0x42}, {0x42, 0x43}, {0x43, 0x44}, {0x44, 0x45}, {0x45, 0x46}, {0x46, 0x47},
      {0x47, 0x48}, {0x48, 0x49}, {0x49, 0x41},
      // 筒
      {0x81, 0x82}, {0x82, 0x83}, {0x83, 0x84}, {0x84, 0x85}, {0x85, 0x86}, {0x86, 0x87},
      {0x87, 0x88}, {0x88, 0x89}, {0x89, 0x81},
      // 条
      {0x21, 0x22}, {0x22, 0x23}, {0x23, 0x24}, {0x24, 0x25}, {0x25, 0x26}, {0x26, 0x27},
      {0x27, 0x28}, {0x28, 0x29}, {0x29, 0x21},
      // 东→南→西→北→东, 中→发→白→中
      {0x11, 0x12}, {0x12, 0x13}, {0x13, 0x14}, {0x14, 0x11},
      {0x15, 0x16}, {0x16, 0x17}, {0x17, 0x15},
  };
  std::set<TileCode> seen;
  for (const Case& c : cases) {
    const WildcardPair pair = WildcardPair::FromIndicator(c.indicator);
    EXPECT_EQ(pair.Indicator, c.indicator) << TileName(c.indicator);
    EXPECT_EQ(pair.Next, c.next) << TileName(c.indicator);
    EXPECT_TRUE(pair.IsWild(c.indicator));
    EXPECT_TRUE(pair.IsWild(c.next));
    seen.insert(c.indicator);
  }
  EXPECT_EQ(seen.size(), 34u);  // the table covers every kind once
}

TEST(Tiles, KindsAndCodesRoundTripAndRejectInvalidCodes) {
  for (int k = 0; k < KindCount; ++k) EXPECT_EQ(KindOf(CodeOf(k)), k);
  for (TileCode bad : {0x00, 0x10, 0x18, 0x19, 0x20, 0x2A, 0x40, 0x8A, 0x31, 0x91, 0xFF})
    EXPECT_EQ(KindOf(bad), -1) << int(bad);
  EXPECT_EQ(ParseTiles("19m5z"), (std::vector<TileCode>{0x41, 0x49, 0x15}));
}

// The clients compute the wall start from the banker's screen position; the server must land on
// the same tile for every viewer, whose index of a tile is the server's + 34 × seat index.
TEST(Wall, FrontStartMatchesEveryClientView) {
  const Dice dice{3, 4, 2, 5};
  for (int banker = 0; banker < 4; ++banker) {
    for (int viewer = 0; viewer < 4; ++viewer) {
      const int position = (viewer - banker) & 3;
      const int clientFront = ((((position + 13 - 7) % 4) * 17 + 14) * 2) % 136;
      EXPECT_EQ(Wall::ViewIndex(Wall::FrontStart(banker, dice), viewer), clientFront)
          << "banker " << banker << " viewer " << viewer;
    }
  }
  // The client's own example: banker at position 1 of viewer 0 (seat 3) → front 130.
  EXPECT_EQ(Wall::FrontStart(3, dice), 130);
}

TEST(Wall, BackStepsAndIndicatorAsTheClientsDo) {
  EXPECT_EQ(Wall::StepBack(101), 98);
  EXPECT_EQ(Wall::StepBack(98), 99);
  EXPECT_EQ(Wall::StepBack(0), 1);
  EXPECT_EQ(Wall::StepBack(1), 134);

  Rng rng(7);
  Wall wall = Wall::Shuffled(rng);
  wall.Open(3, Dice{3, 4, 2, 5});  // front 130, back 128
  EXPECT_EQ(wall.Back(), 128);
  wall.TurnIndicator(6, 6);
  EXPECT_EQ(wall.IndicatorPos(), 106);
}

// Replacement tiles come off the back stack by stack, upper tile first, and never the face-up
// indicator; the front ends at the indicator.
TEST(Wall, BackDrawsSkipTheIndicatorAndTheFrontStopsAtIt) {
  Rng rng(11);
  Wall wall = Wall::Shuffled(rng);
  wall.Open(0, Dice{1, 1, 1, 1});
  wall.TurnIndicator(1, 1);  // two stacks behind the back: indicator at back − 2
  const int back = wall.Back();
  const int indicator = wall.IndicatorPos();
  ASSERT_EQ(indicator, (back - 2 + 136) % 136);
  std::vector<int> order;
  for (int i = 0; i < 5; ++i) {
    order.push_back(wall.Back());
    wall.DrawBack();
    // The running count by kind, which the hand's invariant check reads, follows every draw.
    EXPECT_EQ(wall.StandingCounts(), CountsOf(wall.Standing()));
  }
  EXPECT_EQ(order, (std::vector<int>{back, back + 1, indicator + 1, indicator - 2, indicator - 1}));
  EXPECT_FALSE(wall.Taken(indicator));

  int front = 0;
  while (wall.CanDrawFront()) {
    wall.DrawFront();
    ++front;
  }
  // 136 tiles, 5 replacements taken, the indicator never: the front meets the taken back.
  EXPECT_EQ(front, 136 - 5 - 1);
  EXPECT_EQ(wall.Standing(), std::vector<TileCode>{wall.IndicatorTile()});
  EXPECT_EQ(wall.StandingCounts(), CountsOf(wall.Standing()));
}

TEST(Wall, DealGivesThirteenEachInDealOrderFromTheFront) {
  testing::WallPlan plan;
  plan.Setup = {2, Dice{2, 3, 4, 1}, 3, 4};
  plan.Dealt = {"111m222m333m4449m", "111p222p333p4449p", "111s222s333s4449s", "1111z2222z3333z7z"};
  plan.Indicator = "5z";
  Wall wall = testing::CraftWall(plan);
  wall.Open(plan.Setup.Banker, plan.Setup.StartDice);
  wall.TurnIndicator(plan.Setup.IndicatorA, plan.Setup.IndicatorB);
  const int front = wall.Front();
  const auto hands = DealHands(wall, plan.Setup.Banker);
  for (int seat = 0; seat < 4; ++seat) {
    EXPECT_EQ(CountsOf(hands[seat]), CountsOf(ParseTiles(plan.Dealt[seat]))) << seat;
  }
  EXPECT_EQ(wall.Front(), (front + 52) % 136);
}

}  // namespace
}  // namespace tg::rules
