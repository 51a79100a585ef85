#pragma once
// What a new hand resets outside the table's picture, before the wall is built: the props
// packets held for the hand's start go out, the leave dialog closes, the reconnect count starts
// again, a spectator's table is cleared, and the continue button locks.

#include "state/forward.h"

namespace tg {

class Transport;
struct Forms;
class TableClearUp;
class General;

class NewHand {
public:
    NewHand(StartupSettings& settings, LoopState& loop, TableState& table, SeatingState& seating,
            HandState& hand, ButtonsState& buttonsState, ReconnectState& rejoin, Forms& forms,
            Transport& net, TableClearUp& clearUp, General& general)
        : settings_(settings),
          loop_(loop),
          table_(table),
          seating_(seating),
          hand_(hand),
          buttonsState_(buttonsState),
          rejoin_(rejoin),
          forms_(forms),
          net_(net),
          clearUp_(clearUp),
          general_(general) {}

    // A HandStart arrived; HandOpening lays out its table afterwards.
    void Begin();

private:
    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    SeatingState& seating_;
    HandState& hand_;
    ButtonsState& buttonsState_;
    ReconnectState& rejoin_;
    Forms& forms_;
    Transport& net_;
    TableClearUp& clearUp_;
    General& general_;
};

}  // namespace tg
