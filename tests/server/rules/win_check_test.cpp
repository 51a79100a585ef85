#include <gtest/gtest.h>

#include <random>

#include "hand_samples.h"
#include "server/rules/terms.h"
#include "rules/win_check.h"

namespace tg::rules {
namespace {

struct WinCase {
  const char* hand;       // concealed tiles, wildcards included
  const char* indicator;  // names the two wildcard kinds
  bool wins;
};

// Wildcard counts from 0 to 8. With 南 as indicator the wildcards are 南 and 西 (2z, 3z).
const WinCase WinCases[] = {
    {"123m456m789m123p11s", "2z", true},      // 0 wildcards, 龙 shape
    {"123m456m789m123p1s2z", "2z", true},     // 1: completes the pair
    {"123m456m789m13p11s3z", "2z", true},     // 1: fills the middle of a run
    {"123m456m789m12p11s2z", "2z", true},     // 1: fills the end of a run
    {"89m456m789p111s55z3z", "2z", true},     // 1: 7万 below the lowest tile of a run
    {"123m456m789m19p11s2z", "2z", false},    // 1: two holes
    {"123m456m789m1p19s5z2z", "2z", false},   // 1: loose tiles left
    {"1m456m789p111s55z23z", "2z", true},     // 2: 1万 + two wildcards make a set
    {"159m456p789s55z2233z", "2z", false},    // 4: three loose tiles need six
    {"123m456p789s1z2222z", "2z", true},      // 4: pair with 东 and a set of three wildcards
    {"19m19p19s5z22233z", "2z", false},       // 5: seven loose tiles
    {"147m147p14s222333z", "2z", false},      // 6: eight loose tiles
    {"123m456p5z2222333z", "2z", true},       // 7
    {"123m456p22223333z", "2z", true},        // 8 (more than a real hand can hold)
    {"123z456m789m123p11s", "9s", false},     // honours never run
    {"1122m3344p5566s77z", "9s", false},      // seven pairs do not win in our rules
    {"1122m3344p5566s77z", "2z", false},      // ... nor with a wildcard among them
    {"111m", "2z", false},                    // sizes other than 3n + 2 never win
    {"11m", "2z", true},                      // a pair after four melds
    {"2z3z", "2z", true},                     // two wildcards make the last pair
};

TEST(WinCheck, TableOfHandsWithZeroToEightWildcards) {
  for (const WinCase& c : WinCases) {
    const auto wild = WildcardPair::FromIndicator(ParseTiles(c.indicator)[0]);
    EXPECT_EQ(IsWinningHand(ParseTiles(c.hand), wild), c.wins) << c.hand << " / " << c.indicator;
  }
}

// An independent checker for hands without wildcards: pair, then pungs and runs from the lowest
// tile up. Wildcards are then checked by trying every kind in their place.
bool PlainWins(TileCounts c, bool pairTaken) {
  int k = 0;
  while (k < KindCount && c[k] == 0) ++k;
  if (k == KindCount) return pairTaken;
  if (!pairTaken && c[k] >= 2) {
    c[k] -= 2;
    if (PlainWins(c, true)) return true;
    c[k] += 2;
  }
  if (c[k] >= 3) {
    c[k] -= 3;
    if (PlainWins(c, pairTaken)) return true;
    c[k] += 3;
  }
  if (k < 27 && k % 9 <= 6 && c[k + 1] > 0 && c[k + 2] > 0) {
    --c[k], --c[k + 1], --c[k + 2];
    if (PlainWins(c, pairTaken)) return true;
  }
  return false;
}

bool BruteForceWins(TileCounts naturals, int wilds) {
  if (wilds == 0) {
    // the pair may be any kind; PlainWins tries it at the lowest kind only when it comes first,
    // so try every kind as the pair explicitly
    for (int p = 0; p < KindCount; ++p) {
      if (naturals[p] < 2) continue;
      naturals[p] -= 2;
      const bool ok = PlainWins(naturals, true);
      naturals[p] += 2;
      if (ok) return true;
    }
    return false;
  }
  for (int k = 0; k < KindCount; ++k) {
    ++naturals[k];
    const bool ok = BruteForceWins(naturals, wilds - 1);
    --naturals[k];
    if (ok) return true;
  }
  return false;
}

// Near-winning hands (a complete hand with some tiles swapped for random ones or wildcards)
// checked against trying every kind in every wildcard's place.
TEST(WinCheck, AgreesWithTryingEveryKindForTheWildcards) {
  std::mt19937 rng(12345);
  int wins = 0, checked = 0;
  for (int wilds = 0; wilds <= 3; ++wilds) {
    const int rounds = wilds == 3 ? 40 : 400;
    for (int round = 0; round < rounds; ++round) {
      TileCounts c{};
      auto add = [&](int k) { ++c[k]; };
      const int pair = static_cast<int>(rng() % 34);
      add(pair), add(pair);
      for (int s = 0; s < 4; ++s) {
        const int k = static_cast<int>(rng() % 34);
        if (k < 27 && k % 9 <= 6 && rng() % 2) {
          add(k), add(k + 1), add(k + 2);
        } else {
          add(k), add(k), add(k);
        }
      }
      // take out wildcard tiles' worth of tiles, and disturb one more tile half of the time
      for (int w = 0; w < wilds; ++w) {
        int k;
        do k = static_cast<int>(rng() % 34);
        while (c[k] == 0);
        --c[k];
      }
      if (rng() % 2) {
        int k;
        do k = static_cast<int>(rng() % 34);
        while (c[k] == 0);
        --c[k];
        ++c[rng() % 34];
      }
      const bool expected = BruteForceWins(c, wilds);
      EXPECT_EQ(IsWinningHand(c, wilds), expected) << "wildcards " << wilds << " round " << round;
      wins += expected;
      ++checked;
    }
  }
  // the sample must hold both outcomes to mean anything
  EXPECT_GT(wins, checked / 5);
  EXPECT_LT(wins, checked * 4 / 5);
}

// The table check against the search it replaced, and both against the rule, on hands picked for
// their edges.
TEST(WinCheck, TableCheckAndSearchAgreeOnEdgeCases) {
  struct Edge {
    const char* why;
    const char* hand;
    const char* indicator;  // 2z: wildcards 南 西; 9s: 9条 1条
    bool wins;
  };
  const Edge cases[] = {
      {"wildcard as a fifth 1万 (the pair with the lone 1万)", "1111m456p789s555z2z", "2z", true},
      {"wildcard as a fifth 东", "1111z456p789s555m3z", "2z", true},
      {"fourteen tiles, all wildcards", "22223333z", "2z", true},  // 8 wildcards, 3n + 2
      {"six loose tiles, five wildcards", "159m159p22223z", "2z", false},
      {"honours never run, wildcards or not", "145z2z111m456p789s", "2z", false},
      {"东 ? 西 is no run, even with a wildcard for 南", "1z4z3z456m456p789s11s", "9s", false},
      {"one suit's tiles fill another's gap? never across suits", "12m3p456p789s111z55z", "9s", false},
      {"9万 1万 2万 is no run", "912m456p789s111z55z", "9s", false},
      {"run with a wildcard at its low end, kind 8", "89m456p789s111z55z2z", "2z", true},
      {"seven pairs with two wildcards", "1133m5577p99s11z23z", "2z", false},
      {"four of a kind split as pung and run", "1111m23m456p789s55z", "9s", true},
      {"two lone tiles, one wildcard", "1m2p456p789s111z555z", "9s", false},
      {"two wildcards alone as the pair", "123m456p789s111z23z", "2z", true},
  };
  for (const Edge& e : cases) {
    const auto wild = WildcardPair::FromIndicator(ParseTiles(e.indicator)[0]);
    const TileCounts concealed = CountsOf(ParseTiles(e.hand));
    int wilds = 0;
    const TileCounts naturals = WithoutWilds(concealed, wild, wilds);
    EXPECT_EQ(IsWinningHand(concealed, wild), e.wins) << e.why << ": " << e.hand;
    EXPECT_EQ(IsWinningHand(naturals, wilds), e.wins) << e.why;
    EXPECT_EQ(IsWinningHandBySearch(naturals, wilds), e.wins) << e.why;
  }
}

// Inputs no real hand holds still get the search's verdict: five or more of a kind, more than
// twelve wildcards, a negative wildcard count, a wildcard pair that names one kind twice.
TEST(WinCheck, InputsOutsideTheTablesTakeTheSearch) {
  TileCounts c{};
  c[0] = 6, c[1] = 1, c[2] = 1;  // 111111 2 3万: pung, pair, run
  EXPECT_TRUE(IsWinningHand(c, 0));
  EXPECT_EQ(IsWinningHand(c, 0), IsWinningHandBySearch(c, 0));
  c[0] = 200;
  EXPECT_EQ(IsWinningHand(c, 1), IsWinningHandBySearch(c, 1));
  const TileCounts none{};
  EXPECT_TRUE(IsWinningHand(none, 14));
  EXPECT_FALSE(IsWinningHand(none, 13));
  EXPECT_TRUE(IsWinningHand(none, 2));
  EXPECT_FALSE(IsWinningHand(none, -1));
  WildcardPair same;
  same.Indicator = same.Next = ParseTiles("5z")[0];
  const TileCounts hand = CountsOf(ParseTiles("123m456p789s111z5z5z"));
  int wilds = 0;
  const TileCounts naturals = WithoutWilds(hand, same, wilds);
  EXPECT_EQ(wilds, 2);
  EXPECT_EQ(IsWinningHand(hand, same), IsWinningHandBySearch(naturals, wilds));
}

// Every content of one suit (or of the honours) with up to eight tiles, with as many wildcards
// (0..6) as make 3n + 2 tiles: the table check and the search give the same verdict. This walks
// every small block the tables were built from, corners included.
TEST(WinCheck, TableCheckAgreesWithTheSearchOnEverySmallBlock) {
  for (int block : {0, 1, 2, 3}) {
    const int first = block * 9, ranks = block == 3 ? 7 : 9;
    std::array<int, 9> digit{};
    long checked = 0;
    for (;;) {
      TileCounts c{};
      int tiles = 0;
      for (int i = 0; i < ranks; ++i) c[first + i] = static_cast<uint8_t>(digit[i]), tiles += digit[i];
      if (tiles <= 8) {
        for (int wilds = 0; wilds <= 6; ++wilds) {
          if ((tiles + wilds) % 3 != 2) continue;
          ASSERT_EQ(IsWinningHand(c, wilds), IsWinningHandBySearch(c, wilds))
              << "block " << block << " tiles " << tiles << " wildcards " << wilds;
          ++checked;
        }
      }
      int i = 0;
      while (i < ranks && ++digit[i] == 5) digit[i++] = 0;
      if (i == ranks) break;
    }
    EXPECT_GT(checked, 1000);
  }
}

// 10^5 random hands and 10^5 near-winning hands (fixed seeds), wildcard kinds changing from hand
// to hand: the table check gives the search's verdict on every one. bench/win_check_compare runs
// the same comparison on 10^7 of each.
TEST(WinCheck, TableCheckAgreesWithTheSearchOnSampledHands) {
  for (bool nearWin : {false, true}) {
    std::mt19937_64 rng(nearWin ? 99 : 98);
    int wins = 0;
    constexpr int Hands = 100000;
    for (int i = 0; i < Hands; ++i) {
      const samples::SampleHand h = nearWin ? samples::NearWinHand(rng) : samples::RandomHand(rng);
      int wilds = 0;
      const TileCounts naturals = WithoutWilds(h.Concealed, h.Wild, wilds);
      const bool expected = IsWinningHandBySearch(naturals, wilds);
      ASSERT_EQ(IsWinningHand(h.Concealed, h.Wild), expected)
          << (nearWin ? "near win " : "random ") << i << ": " << ::testing::PrintToString(h.Concealed)
          << " indicator " << TileName(h.Wild.Indicator);
      wins += expected;
    }
    // The near-winning sample must hold both verdicts in numbers to mean anything.
    if (nearWin) {
      EXPECT_GT(wins, Hands / 5);
      EXPECT_LT(wins, Hands * 3 / 5);
    }
  }
}

struct TermCase {
  const char* name;
  const char* hand;        // 14 concealed tiles, the winning tile included
  const char* winning;
  const char* indicator;
  Terms expected;
  int value;
};

Terms T(std::initializer_list<bool Terms::*> flags) {
  Terms t;
  for (auto f : flags) t.*f = true;
  return t;
}

const TermCase TermCases[] = {
    {"plain, a wildcard fills a run", "123m456p789s23s55z3z", "5z", "2z", T({}), 1},
    {"素的", "123m456p789s234s55z", "4s", "2z", T({&Terms::SuDe}), 2},
    // wildcards standing for themselves still leave the hand 素
    {"素的 with 南 as itself", "123m456p789s222z55z", "5z", "2z", T({&Terms::SuDe}), 2},
    {"混吊", "123m456p789s234s5z2z", "5z", "2z", T({&Terms::HunDiao}), 2},
    {"双混吊", "123m456p789s234s2z3z", "3z", "2z", T({&Terms::ShuangHunDiao}), 4},
    {"捉五 素的", "12399m456m789p111s", "5m", "2z", T({&Terms::SuDe, &Terms::ZhuoWu}), 4},
    // a 5万 that is not in 4-5-6万 is no 捉五
    {"5万 in a pung", "123m555m789p111s99s", "5m", "2z", T({&Terms::SuDe}), 2},
    {"龙 with a wildcard", "123456789m11p55z2z", "9m", "2z", T({&Terms::Long}), 5},
    {"捉五 龙", "12345678m2z11p555z", "5m", "2z", T({&Terms::ZhuoWu, &Terms::Long}), 6},
    // wildcards 4万 5万 in their own places of a 万 龙
    {"本混龙 素的", "123456789m11p555z", "1p", "4m",
     T({&Terms::SuDe, &Terms::Long, &Terms::BenHunLong}), 18},
    // a 5万 standing in for the missing 4万 makes only a 龙
    {"龙, wildcard out of place", "12355m6789m11p555z", "1p", "4m", T({&Terms::Long}), 5},
};

TEST(Terms, DetectedFromTheBestReadingOfTheHand) {
  for (const TermCase& c : TermCases) {
    WinContext context;
    context.Concealed = CountsOf(ParseTiles(c.hand));
    ASSERT_EQ(TotalOf(context.Concealed), 14) << c.name;
    context.WinningTile = ParseTiles(c.winning)[0];
    context.Wild = WildcardPair::FromIndicator(ParseTiles(c.indicator)[0]);
    const WinEvaluation result = EvaluateWin(context);
    EXPECT_TRUE(result.Wins) << c.name;
    EXPECT_EQ(result.WinTerms, c.expected) << c.name << ": got " << TermText(result.WinTerms);
    EXPECT_EQ(result.Value, c.value) << c.name;
  }
}

// The situation of the draw multiplies whatever the tiles are worth.
TEST(Terms, KongReplacementAndFirstDrawMultiply) {
  WinContext context;
  context.Concealed = CountsOf(ParseTiles("12399m456m789p111s"));
  context.WinningTile = 0x45;
  context.Wild = WildcardPair::FromIndicator(0x12);
  struct Case {
    bool afterKong, concealedKong, heavenly, earthly;
    int value;
    const char* text;
  };
  const Case cases[] = {
      {false, false, false, false, 4, "素的捉五"},
      {true, false, false, false, 8, "杠开素的捉五"},
      {true, true, false, false, 16, "暗杠杠开素的捉五"},
      {false, false, true, false, 32, "天胡"},
      {false, false, false, true, 16, "地胡"},
  };
  for (const Case& c : cases) {
    context.AfterKong = c.afterKong;
    context.AfterConcealedKong = c.concealedKong;
    context.Heavenly = c.heavenly;
    context.Earthly = c.earthly;
    const WinEvaluation result = EvaluateWin(context);
    EXPECT_EQ(result.Value, c.value) << c.text;
    EXPECT_EQ(TermText(result.WinTerms), c.text);
  }
}

// The flag nibbles the client words the terms from.
TEST(Terms, FlagBytesFollowTheClientsNibbles) {
  struct Case {
    Terms terms;
    std::array<uint8_t, 4> flags;
  };
  const Case cases[] = {
      {T({&Terms::TianHu}), {0x20, 0, 0, 0}},
      {T({&Terms::DiHu}), {0x10, 0, 0, 0}},
      {T({&Terms::GangKai, &Terms::SuDe, &Terms::ZhuoWu}), {0x01, 0x10, 0x00, 0x10}},
      {T({&Terms::AnGangGangKai, &Terms::HunDiao}), {0x02, 0x00, 0x10, 0x00}},
      {T({&Terms::ShuangHunDiao, &Terms::Long}), {0x00, 0x00, 0x21, 0x00}},
      {T({&Terms::SuDe, &Terms::Long, &Terms::BenHunLong}), {0x00, 0x11, 0x01, 0x00}},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeWinFlags(c.terms), c.flags) << TermText(c.terms);
}

}  // namespace
}  // namespace tg::rules
