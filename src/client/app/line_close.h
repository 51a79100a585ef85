#pragma once
// The connection's end: the leave packet, the table's steps stopped, the socket closed.

#include "state/forward.h"

namespace tg {

class Runtime;
class Transport;
class ProxyHandshake;
class Reconnect;
struct MainFormView;

class LineClose {
public:
    LineClose(StartupSettings& settings, LoopState& loop, TableState& table, SeatingState& seating,
              HandState& hand, ReconnectState& rejoin, MainFormView& main, Runtime& rt,
              Transport& net, ProxyHandshake& proxy, Reconnect& reconnect)
        : settings_(settings),
          loop_(loop),
          table_(table),
          seating_(seating),
          hand_(hand),
          rejoin_(rejoin),
          main_(main),
          rt_(rt),
          net_(net),
          proxy_(proxy),
          reconnect_(reconnect) {}

    // Tells the server that the user leaves and stops the timers.
    void SendLeave();
    // Nothing more goes out or comes in: the sending, receiving and countdown steps and the
    // table's two timers stop.
    void StopTableSteps();
    // Ends the connection: no reconnect, no pull countdown, the steps stopped, the message lines
    // emptied, and the socket closed (its close waited for, within bounds).
    void Close();

private:
    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    SeatingState& seating_;
    HandState& hand_;
    ReconnectState& rejoin_;
    MainFormView& main_;
    Runtime& rt_;
    Transport& net_;
    ProxyHandshake& proxy_;
    Reconnect& reconnect_;
};

}  // namespace tg
