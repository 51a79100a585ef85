#pragma once
// The end of a hand: the hands laid open, each seat's figures, the settlement panel and the
// continue cycle.

#include <string>

#include "state/forward.h"
#include "wire/server_events.h"

namespace tg {

struct PictureTables;
class General;
class WebPanels;
struct Forms;

class Wall;
class SettlementText;
class Records;
class TableClearUp;
class Seating;
class PropsBridge;

class EndOfHand {
public:
    EndOfHand(StartupSettings& settings, LoopState& loop, TableState& table, SeatingState& seating,
              HandState& hand, ButtonsState& buttonsState, PropsState& propsState,
              PictureTables& pictures, SettlementTables& settle, Forms& forms, WebPanels& web,
              Wall& wall, SettlementText& text, Records& records, TableClearUp& clearUp,
              Seating& seatingRoom, PropsBridge& props, General& general)
        : settings_(settings),
          loop_(loop),
          table_(table),
          seating_(seating),
          hand_(hand),
          buttonsState_(buttonsState),
          propsState_(propsState),
          pictures_(pictures),
          settle_(settle),
          forms_(forms),
          web_(web),
          wall_(wall),
          text_(text),
          records_(records),
          clearUp_(clearUp),
          seatingRoom_(seatingRoom),
          props_(props),
          general_(general) {}

    void RevealHands(const wire::ev::RevealHands& reveal);
    void SeatTally(const wire::ev::SeatTally& tally);
    void SettlementRecord(const wire::ev::SettlementRecord& record);
    void ShowSettlementPanel();
    void HandOver(const wire::ev::HandOver& over);
    void ReadyMark(const wire::ev::ReadyMark& mark);

    // The countdown and number placed below the banker plate.
    void PlaceCountdown();

private:
    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    SeatingState& seating_;
    HandState& hand_;
    ButtonsState& buttonsState_;
    PropsState& propsState_;
    PictureTables& pictures_;
    SettlementTables& settle_;
    Forms& forms_;
    WebPanels& web_;
    Wall& wall_;
    SettlementText& text_;
    Records& records_;
    TableClearUp& clearUp_;
    Seating& seatingRoom_;
    PropsBridge& props_;
    General& general_;
};

}  // namespace tg
