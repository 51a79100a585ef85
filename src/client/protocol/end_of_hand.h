#pragma once
// The end of a hand as it is played out: the other hands laid open, and each seat's tally
// (which holds the next status and the props packets back until the board is shown).

#include "state/forward.h"
#include "wire/server_events.h"

namespace tg {

struct Forms;

class Wall;

class EndOfHand {
public:
    EndOfHand(LoopState& loop, TableState& table, HandState& hand, SettlementTables& settle,
              Forms& forms, Wall& wall)
        : loop_(loop), table_(table), hand_(hand), settle_(settle), forms_(forms), wall_(wall) {}

    void RevealHands(const wire::ev::RevealHands& reveal);
    void SeatTally(const wire::ev::SeatTally& tally);

private:
    LoopState& loop_;
    TableState& table_;
    HandState& hand_;
    SettlementTables& settle_;
    Forms& forms_;
    Wall& wall_;
};

}  // namespace tg
