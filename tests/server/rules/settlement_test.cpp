/*
 * Checks Settle's units, coins and record fields against hand-worked numbers and against a second
 * calculation of the 铲 and kong payments. ClientArithmetic makes that calculation from the banker,
 * the pulls and the kong list; it has no line for the win, so only the expected totals cover win
 * payments. The small builders take a HandOutcome by value and return the changed copy, so a
 * nested case reads from the innermost Outcome call outwards.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "server/rules/banker_pull.h"
#include "server/rules/settlement.h"

namespace tg::rules {
namespace {

// The table client words 铲 and kong lines with its own arithmetic; the server's coins must
// agree with it. This is that arithmetic, step by step as the client does it, in units.
struct ClientLines {
  // Signed units by seat, positive when received. Each payment is added to one seat and taken from
  // others, so both arrays sum to zero.
  std::array<double, 4> Chan{};
  std::array<double, 4> Kong{};
};

ClientLines ClientArithmetic(int banker, const std::array<int, 4>& pullState, bool chanFlag,
                             const std::vector<KongEvent>& kongs) {
  ClientLines lines;
  // States 0, 1 and 2 give factors 1, 2 and 4. This holds for non-bankers only: the banker's 3
  // means sat and would give 8 here, so the loops below keep the banker out.
  auto pull = [&](int p) { return std::pow(2.0, pullState[p]); };
  // The banker's factor multiplies what passes between the banker and another seat: 4 if the
  // banker sat, otherwise 2.
  const double f = (pullState[banker] == 3 ? 1 : 0) * 2 + 2;
  if (chanFlag) {
    double total = 0;
    for (int p = 0; p < 4; ++p) {
      if (p == banker) continue;
      const double share = pull(p) * f;
      total += share;
      lines.Chan[p] += share;
    }
    lines.Chan[banker] -= total;
  }
  // three passes: added kongs, kongs on a discard, concealed kongs
  const MeldKind passes[3] = {MeldKind::AddedKong, MeldKind::DiscardKong, MeldKind::ConcealedKong};
  // A kong matches one pass at most, and the passes only add and subtract, so their order does not
  // change the totals.
  for (MeldKind kind : passes) {
    for (const KongEvent& kong : kongs) {
      if (kong.Kind != kind) continue;
      const int m = kong.Seat;
      // Golden counts only on a concealed kong; on the other two kinds it is ignored.
      const double k = kind == MeldKind::ConcealedKong ? (kong.Golden ? 8 : 2) : 1;
      if (m == banker) {
        double sum = 0;
        for (int q = 0; q < 4; ++q)
          if (q != banker) sum += pull(q);
        // The banker collects from each seat by that seat's own pull. A sat banker's 金杠 has f × k
        // = 4 × 8 = 32, so pulls of 2, 1 and 4 pay 64, 32 and 128, 224 in all.
        lines.Kong[m] += f * k * sum;
        for (int q = 0; q < 4; ++q)
          if (q != m) lines.Kong[q] -= f * k * pull(q);
      } else {
        // The banker pays pull × f and the other two seats pay 1 each, hence the + 2, all times k.
        // With pull 2, f 2 and k 1 the maker gets 4 + 1 + 1 = 6.
        lines.Kong[m] += k * (pull(m) * f + 2);
        for (int q = 0; q < 4; ++q) {
          if (q == m) continue;
          lines.Kong[q] -= q == banker ? k * pull(m) * f : k;
        }
      }
    }
  }
  return lines;
}

// Exact comparison of doubles works here because the client's values are small whole numbers.
void ExpectAgreesWithClient(const HandOutcome& o, const std::array<SeatSettlement, 4>& seats) {
  const ClientLines client = ClientArithmetic(o.Banker, o.PullStates, o.Chan, o.Kongs);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(static_cast<double>(seats[p].ChanUnits), client.Chan[p]) << "铲, seat " << p;
    EXPECT_EQ(static_cast<double>(seats[p].KongUnits), client.Kong[p]) << "kongs, seat " << p;
  }
}

std::array<int64_t, 4> Units(const std::array<SeatSettlement, 4>& s) {
  return {s[0].Units, s[1].Units, s[2].Units, s[3].Units};
}

struct SettleCase {
  const char* name;
  HandOutcome outcome;
  std::array<int64_t, 4> units;
};

HandOutcome Outcome(int banker, std::array<int, 4> pulls) {
  HandOutcome o;
  o.Banker = banker;
  o.PullStates = pulls;
  return o;
}

HandOutcome WithKong(HandOutcome o, int seat, MeldKind kind, bool golden = false) {
  // The tile is the same for every kong built here; ClientArithmetic does not read it.
  o.Kongs.push_back({seat, kind, 0x45, golden});
  return o;
}

HandOutcome WithChan(HandOutcome o) {
  o.Chan = true;
  return o;
}

HandOutcome Drawn(HandOutcome o) {
  o.Drawn = true;
  return o;
}

// The value is set directly and WinTerms is left alone, so a case can fix the amount without
// naming terms that would earn it.
HandOutcome WithWin(HandOutcome o, int winner, int value) {
  o.Winner = winner;
  o.WinValue = value;
  return o;
}

// Keep "everything at once" last, because the win amount test takes the final entry. Its seat 1
// gets 16 for 铲, loses 3 on two kongs and wins 144, which makes 157.
const SettleCase SettleCases[] = {
    {"drawn hand, nothing else", Drawn(Outcome(0, {0, 0, 0, 0})), {0, 0, 0, 0}},
    {"drawn hand still pays its kongs",
     Drawn(WithKong(Outcome(0, {0, 0, 0, 0}), 2, MeldKind::DiscardKong)), {-2, -1, 4, -1}},
    // seat 2 pulled twice against a banker who sat: 4 × 4 = 16; the others 1 × 4
    {"铲, pulled twice against a sat banker", WithChan(Outcome(0, {PullSat, 0, PullTwice, 0})),
     {-24, 4, 16, 4}},
    {"铲, no pulls", WithChan(Outcome(1, {0, 0, 0, 0})), {2, -6, 2, 2}},
    {"added kong by a non-banker", WithKong(Outcome(0, {0, 0, 0, 0}), 1, MeldKind::AddedKong),
     {-2, 4, -1, -1}},
    {"added kong by a non-banker who pulled once",
     WithKong(Outcome(0, {0, PullOnce, 0, 0}), 1, MeldKind::AddedKong), {-4, 6, -1, -1}},
    {"concealed kong, twice an added kong",
     WithKong(Outcome(0, {0, 0, 0, 0}), 1, MeldKind::ConcealedKong), {-4, 8, -2, -2}},
    {"金杠, eight times an added kong",
     WithKong(Outcome(0, {0, 0, 0, 0}), 1, MeldKind::ConcealedKong, true), {-16, 32, -8, -8}},
    {"金杠 by a sat banker against pulls",
     WithKong(Outcome(3, {PullOnce, 0, PullTwice, PullSat}), 3, MeldKind::ConcealedKong, true),
     {-64, -32, -128, 224}},
    {"non-banker wins 4 units", WithWin(Outcome(0, {0, 0, 0, 0}), 2, 4), {-8, -4, 16, -4}},
    {"banker wins 4 units against a pull, sat",
     WithWin(Outcome(0, {PullSat, PullOnce, 0, 0}), 0, 4), {64, -32, -16, -16}},
    {"everything at once",
     WithChan(WithKong(WithKong(WithWin(Outcome(2, {0, PullTwice, PullSat, PullOnce}), 1, 8), 3,
                                MeldKind::AddedKong),
                       0, MeldKind::ConcealedKong)),
     {7, 157, -172, 8}},
};

TEST(Settlement, AgreesWithTheClientsArithmeticAndSumsToZero) {
  RuleSettings settings;
  for (const SettleCase& c : SettleCases) {
    const auto seats = Settle(c.outcome, settings);
    ExpectAgreesWithClient(c.outcome, seats);
    int64_t sum = 0;
    for (const auto& s : seats) sum += s.Units;
    EXPECT_EQ(sum, 0) << c.name;
    EXPECT_EQ(Units(seats), c.units) << c.name;
  }
}

// The client words the kong and 铲 lines itself but shows the server's win amount (item 2) and
// coins; the win amount alone must make the rest of the total.
TEST(Settlement, WinAmountIsWhatTheClientDoesNotComputeItself) {
  const SettleCase& c = SettleCases[std::size(SettleCases) - 1];
  const auto seats = Settle(c.outcome, RuleSettings{});
  // The literal true must match the 铲 flag of the chosen case, or the remainders below will not
  // agree.
  const ClientLines client = ClientArithmetic(c.outcome.Banker, c.outcome.PullStates, true,
                                              c.outcome.Kongs);
  // banker seat 2 sat (F = 4); winner seat 1 pulled twice: banker pays 8 × 4 × 4
  EXPECT_EQ(seats[1].WinUnits, 8 + 8 + 128);
  EXPECT_EQ(seats[2].WinUnits, -128);
  for (int p = 0; p < 4; ++p)
    EXPECT_EQ(static_cast<double>(seats[p].Units - seats[p].WinUnits),
              client.Chan[p] + client.Kong[p]);
}

TEST(Settlement, CoinsAreUnitsTimesTheBaseStake) {
  const HandOutcome o = WithChan(WithKong(WithWin(Outcome(0, {0, PullOnce, 0, 0}), 3, 2), 1,
                                          MeldKind::AddedKong));
  // A stake of 1 alone could not show whether the stake is applied at all.
  for (int64_t stake : {1, 50}) {
    RuleSettings settings;
    settings.BaseStake = stake;
    const auto seats = Settle(o, settings);
    int64_t sum = 0;
    for (int p = 0; p < 4; ++p) {
      EXPECT_EQ(seats[p].Coins, seats[p].Units * stake) << "stake " << stake;
      sum += seats[p].Coins;
    }
    EXPECT_EQ(sum, 0);
  }
  // the units themselves, once: win 2 by seat 3 (banker pays 2 × 2), added kong by seat 1 who
  // pulled (maker 1 × (2 × 2 + 2)), 铲 (2 × 2 to seat 1, 2 to seats 2 and 3)
  EXPECT_EQ(Units(Settle(o, RuleSettings{})), (std::array<int64_t, 4>{-4 - 4 - 8, 6 - 2 + 4,
                                                                      -2 - 1 + 2, 8 - 1 + 2}));
}

// Subtotal is taken before the dice and Coins after. A win of 2 brings seat 1 4 from the banker
// and 2 from each other seat, so 8 × 50 = 400, then × 7 = 2800.
TEST(Settlement, DiceDoublingMultipliesTheSubtotal) {
  RuleSettings settings;
  settings.BaseStake = 50;
  settings.DiceDoubling = true;
  HandOutcome o = WithWin(Outcome(0, {0, 0, 0, 0}), 1, 2);
  o.DiceSum = 7;
  const auto seats = Settle(o, settings);
  EXPECT_EQ(seats[1].Subtotal, 8 * 50);
  EXPECT_EQ(seats[1].Coins, 8 * 50 * 7);
  EXPECT_EQ(seats[0].Coins, -4 * 50 * 7);
}

TEST(Settlement, RecordFieldsForTheWinnerAndDiscardKongs) {
  HandOutcome o = WithKong(WithKong(WithWin(Outcome(0, {0, 0, 0, 0}), 2, 4), 2,
                                    MeldKind::ConcealedKong),
                           2, MeldKind::DiscardKong);
  // GangKai sets the low nibble of the first flag byte and SuDe the high nibble of the second; a
  // seat that did not win keeps zeros.
  o.WinTerms.GangKai = true;
  o.WinTerms.SuDe = true;
  const auto seats = Settle(o, RuleSettings{});
  EXPECT_EQ(seats[2].WinFlags, (std::array<uint8_t, 4>{0x01, 0x10, 0x00, 0x00}));
  EXPECT_EQ(seats[0].WinFlags, (std::array<uint8_t, 4>{}));
  // only kongs on a discard are reported; concealed and added ones the client counts itself
  EXPECT_EQ(seats[2].KongReport, (std::array<uint8_t, 4>{1, 0, 0, 0}));
}

}  // namespace
}  // namespace tg::rules
