#pragma once
// The messages about the people at the table and the end of a hand: the seating, profiles,
// leaving, coins short, the reveal, tallies and settlement, the continue prompt and the ready
// marks, each handed to the room that shows it.

#include "wire/server_events.h"

namespace tg {

class SeatNames;
class Seating;
class TableLeaving;
class OutOfCoins;
class EndOfHand;
class SettlementBoard;
class ContinuePrompt;
class ReadyMarks;

class TableEvents {
public:
    TableEvents(SeatNames& seatNames, Seating& seating, TableLeaving& leaving,
                OutOfCoins& outOfCoins, EndOfHand& endOfHand, SettlementBoard& settlementBoard,
                ContinuePrompt& continuePrompt, ReadyMarks& readyMarks)
        : seatNames_(seatNames),
          seating_(seating),
          leaving_(leaving),
          outOfCoins_(outOfCoins),
          endOfHand_(endOfHand),
          settlementBoard_(settlementBoard),
          continuePrompt_(continuePrompt),
          readyMarks_(readyMarks) {}

    void On(const wire::ev::SeatName& e);
    void On(const wire::ev::UserInfo& e);
    void On(const wire::ev::UserLeft& e);
    void On(const wire::ev::TableClosed& e);
    void On(const wire::ev::SeatsLeft& e);
    void On(const wire::ev::CoinsShort& e);
    void On(const wire::ev::HandOver& e);
    void On(const wire::ev::RevealHands& e);
    void On(const wire::ev::SeatTally& e);
    void On(const wire::ev::SettlementRecord& e);
    void On(const wire::ev::ReadyMark& e);

private:
    SeatNames& seatNames_;
    Seating& seating_;
    TableLeaving& leaving_;
    OutOfCoins& outOfCoins_;
    EndOfHand& endOfHand_;
    SettlementBoard& settlementBoard_;
    ContinuePrompt& continuePrompt_;
    ReadyMarks& readyMarks_;
};

}  // namespace tg
