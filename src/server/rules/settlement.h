// Who pays whom at the end of a hand, in units and in coins.
//
// Every payment runs between the payee and each other seat with one and the same rule, the one
// the clients use to word kongs and 铲:
//  - payee is the banker: each other seat q pays  A × F × pull(q);
//  - payee is a non-banker m: the banker pays A × F × pull(m), each other non-banker pays A;
// with F the banker factor (4 when he sat, else 2) and pull() the pull factor (1, 2, 4).
// A is the hand's value for the win, 1 for a kong on a discard or an added kong, 2 for a
// concealed kong and 8 for a 金杠. 铲 is paid by the banker alone: pull(p) × F to each p.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "server/rules/hand.h"
#include "server/rules/rule_settings.h"
#include "server/rules/terms.h"

namespace tg::rules {

struct HandOutcome {
  int Banker = 0;
  std::array<int, 4> PullStates{};  // PullNone .. PullTwice, PullSat for a banker who sat
  bool Drawn = false;               // 黄庄
  int Winner = -1;
  int WinValue = 0;                 // units, from HandValue
  Terms WinTerms;
  bool Chan = false;
  std::vector<KongEvent> Kongs;     // in the order they were made
  int DiceSum = 2;                  // first dice pair, used when dice doubling is on
};

struct SeatSettlement {
  int64_t WinUnits = 0;    // SettleTable item 2
  int64_t KongUnits = 0;
  int64_t ChanUnits = 0;
  int64_t Units = 0;       // the three together
  int64_t Subtotal = 0;    // Units × base stake (SeatTally "小计")
  int64_t Coins = 0;       // the seat's change of balance (SettlementRecord CoinsChange)
  std::array<uint8_t, 4> WinFlags{};    // the winner's term flags, zero for the others
  std::array<uint8_t, 4> KongReport{};  // 1 for each kong on a discard the seat made, in order
};

int KongFactor(const KongEvent& kong);

// Per-seat amounts of one payment of `amount` units to `payee`, as described above.
std::array<int64_t, 4> Payment(int payee, int64_t amount, int banker,
                               const std::array<int, 4>& pullStates);

// Settles the hand; every column sums to zero (checked, InvariantError otherwise).
std::array<SeatSettlement, 4> Settle(const HandOutcome& outcome, const RuleSettings& settings);

// Collects the outcome of a finished hand.
HandOutcome OutcomeOf(const Hand& hand, const std::array<int, 4>& pullStates);

}  // namespace tg::rules
