#pragma once
// The end of a hand: the hands laid open, each seat's figures, the settlement panel and the
// continue cycle.

#include "ui/core.h"

namespace tg {

struct ServerMessage;
class Wall;
class SettlementText;
class Records;
class TableClearUp;
class Seating;
class PropsBridge;

class EndOfHand {
public:
    EndOfHand(Core& core, Wall& wall, SettlementText& text, Records& records, TableClearUp& clearUp,
              Seating& seating, PropsBridge& props)
        : core_(core),
          wall_(wall),
          text_(text),
          records_(records),
          clearUp_(clearUp),
          seating_(seating),
          props_(props) {}

    void RevealHands(ServerMessage& m);
    void SeatTally(ServerMessage& m);
    void SettlementRecord(ServerMessage& m);
    void ShowSettlementPanel();
    void HandOver(ServerMessage& m);  // TableStatus sub-code 0
    void ReadyMark(ServerMessage& m);

    // The countdown and number placed below the banker plate.
    void PlaceCountdown();

private:
    Core& core_;
    Wall& wall_;
    SettlementText& text_;
    Records& records_;
    TableClearUp& clearUp_;
    Seating& seating_;
    PropsBridge& props_;
};

}  // namespace tg
