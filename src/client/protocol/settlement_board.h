#pragma once
// The settlement of a hand: each seat's settlement record as it comes, and once all four are
// in, the settlement board (or the props component's end show first) and the hand's record.

#include "state/forward.h"
#include "wire/server_events.h"

namespace tg {

struct PictureTables;
struct Forms;

class SettlementText;
class Records;
class PropsBridge;

class SettlementBoard {
public:
    SettlementBoard(LoopState& loop, TableState& table, SeatingState& seating, HandState& hand,
                    PropsState& propsState, PictureTables& pictures, SettlementTables& settle,
                    Forms& forms, SettlementText& text, Records& records, PropsBridge& props)
        : loop_(loop),
          table_(table),
          seating_(seating),
          hand_(hand),
          propsState_(propsState),
          pictures_(pictures),
          settle_(settle),
          forms_(forms),
          text_(text),
          records_(records),
          props_(props) {}

    void SettlementRecord(const wire::ev::SettlementRecord& record);
    // The board with every seat's figures; files the hand's record.
    void ShowSettlementPanel();

private:
    LoopState& loop_;
    TableState& table_;
    SeatingState& seating_;
    HandState& hand_;
    PropsState& propsState_;
    PictureTables& pictures_;
    SettlementTables& settle_;
    Forms& forms_;
    SettlementText& text_;
    Records& records_;
    PropsBridge& props_;
};

}  // namespace tg
