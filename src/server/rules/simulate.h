// Four bots play one whole hand, with the hand's invariants checked after every step. The
// server's --simulate N runs this for seeds 1..N.
#pragma once

#include <array>
#include <cstdint>

#include "server/rules/rule_settings.h"
#include "server/rules/settlement.h"
#include "server/rules/terms.h"

namespace tg::rules {

struct SimulatedHand {
  uint64_t Seed = 0;
  int Banker = 0;
  TileCode Indicator = 0;
  bool Drawn = false;
  int Winner = -1;
  int WinValue = 0;
  Terms WinTerms;
  bool Chan = false;
  int Kongs = 0;
  int Steps = 0;
  std::array<int, 4> PullStates{};
  std::array<SeatSettlement, 4> Seats{};
};

// Throws InvariantError when the hand breaks one of its invariants.
SimulatedHand SimulateHand(uint64_t seed, const RuleSettings& settings);

}  // namespace tg::rules
