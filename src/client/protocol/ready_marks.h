#pragma once
// The ready marks between hands: a seat that continues gets its mark, and once the three other
// seats of a begun game have theirs, the table is cleared for the next hand.

#include "state/forward.h"
#include "wire/server_events.h"

namespace tg {

struct PictureTables;
class General;
struct MainFormView;

class TableClearUp;

class ReadyMarks {
public:
    ReadyMarks(LoopState& loop, TableState& table, SeatingState& seating,
               ButtonsState& buttonsState, PictureTables& pictures, MainFormView& main,
               TableClearUp& clearUp, General& general)
        : loop_(loop),
          table_(table),
          seating_(seating),
          buttonsState_(buttonsState),
          pictures_(pictures),
          main_(main),
          clearUp_(clearUp),
          general_(general) {}

    void ReadyMark(const wire::ev::ReadyMark& mark);
    // The last hand's tiles and marks go and the continue button is locked again.
    void ClearForNextHand();

private:
    LoopState& loop_;
    TableState& table_;
    SeatingState& seating_;
    ButtonsState& buttonsState_;
    PictureTables& pictures_;
    MainFormView& main_;
    TableClearUp& clearUp_;
    General& general_;
};

}  // namespace tg
