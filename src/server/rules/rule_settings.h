// Everything about a table's rules that an operator may choose.
#pragma once

#include <cstdint>

namespace tg::rules {

struct RuleSettings {
  // Coins per unit of the settlement; every amount of a hand is a whole number of units.
  int64_t BaseStake = 1;

  // Decision times, in seconds, as the table sends them with each offer.
  int TurnSeconds = 15;   // own turn: discard, kong or win
  int ClaimSeconds = 8;   // pung or kong on another seat's discard
  int PullSeconds = 8;    // 拉庄 / 坐庄 offers
  // Turn timeouts in a row after which a client switches itself to automatic play (0 = never).
  int TimeoutLimit = 3;

  // Rule switches.
  bool BankerPulling = true;         // offer 拉庄 / 坐庄 / 再拉一下 before the deal
  bool Chan = true;                  // the banker pays 铲 when the first four discards match
  bool DiceDoubling = false;         // the hand's total is multiplied by the first dice pair
};

}  // namespace tg::rules
