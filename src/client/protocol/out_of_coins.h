#pragma once
// Some seat is short of coins (TableStatus sub-code 3 and above): the message line says so,
// and when it is the user the table closes with the advice to change rooms or top up.

#include "state/forward.h"
#include "wire/server_events.h"

namespace tg {

class Runtime;
struct Forms;

class PropsBridge;
class TableLeaving;

class OutOfCoins {
public:
    OutOfCoins(StartupSettings& settings, LoopState& loop, TableState& table,
               SeatingState& seating, ReconnectState& rejoin, Forms& forms, Runtime& rt,
               PropsBridge& props, TableLeaving& leaving)
        : settings_(settings),
          loop_(loop),
          table_(table),
          seating_(seating),
          rejoin_(rejoin),
          forms_(forms),
          rt_(rt),
          props_(props),
          leaving_(leaving) {}

    void CoinsShort(const wire::ev::CoinsShort& status);

private:
    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    SeatingState& seating_;
    ReconnectState& rejoin_;
    Forms& forms_;
    Runtime& rt_;
    PropsBridge& props_;
    TableLeaving& leaving_;
};

}  // namespace tg
