#pragma once
// The clear-up every leave path shares: the line closed, the seats and the record boards
// emptied, and the table back to the look it has before anybody sits down.

#include "state/forward.h"

namespace tg {

struct PictureTables;
struct Forms;
class Records;
class PropsBridge;
class HoverFeedback;
class LineClose;

// The seats and the record boards emptied: names, pictures, the boards' rows, the records file.
class SeatsClearUp {
public:
    SeatsClearUp(TableState& table, SeatingState& seating, Forms& forms, Records& records)
        : table_(table), seating_(seating), forms_(forms), records_(records) {}

    void EmptySeats();

private:
    TableState& table_;
    SeatingState& seating_;
    Forms& forms_;
    Records& records_;
};

class LeaveClearUp {
public:
    LeaveClearUp(LoopState& loop, SeatingState& seating, HandState& hand,
                 ButtonsState& buttonsState, AutoPlayState& autoState, PropsState& propsState,
                 PictureTables& pictures, Forms& forms, PropsBridge& props, HoverFeedback& hover,
                 LineClose& line, SeatsClearUp& seats)
        : loop_(loop),
          seating_(seating),
          hand_(hand),
          buttonsState_(buttonsState),
          autoState_(autoState),
          propsState_(propsState),
          pictures_(pictures),
          forms_(forms),
          props_(props),
          hover_(hover),
          line_(line),
          seats_(seats) {}

    // Closes the connection and empties the table.
    void LeaveTable();

private:
    LoopState& loop_;
    SeatingState& seating_;
    HandState& hand_;
    ButtonsState& buttonsState_;
    AutoPlayState& autoState_;
    PropsState& propsState_;
    PictureTables& pictures_;
    Forms& forms_;
    PropsBridge& props_;
    HoverFeedback& hover_;
    LineClose& line_;
    SeatsClearUp& seats_;
};

}  // namespace tg
