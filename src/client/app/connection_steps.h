#pragma once
// The timer loop's steps that keep the connection: the login once the socket is up, the
// watch that starts the reconnect run when the line drops, and the keep-alive.

#include <cstdint>

#include "state/forward.h"

namespace tg {

class Runtime;
class Transport;
class Reconnect;
class PropsBridge;

class ConnectionSteps {
public:
    ConnectionSteps(StartupSettings& settings, LoopState& loop, TableState& table,
                    ReconnectState& rejoin, Runtime& rt, Transport& net, Reconnect& reconnect,
                    PropsBridge& props)
        : settings_(settings),
          loop_(loop),
          table_(table),
          rejoin_(rejoin),
          rt_(rt),
          net_(net),
          reconnect_(reconnect),
          props_(props) {}

    void LoginStep();
    void ConnectionWatchStep();
    // The keep-alive timer's tick.
    void KeepAlive();

    // How long the login step waits for the connection before it gives up for this attempt.
    static constexpr int kConnectWaitMs = 30000;

private:
    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    ReconnectState& rejoin_;
    Runtime& rt_;
    Transport& net_;
    Reconnect& reconnect_;
    PropsBridge& props_;
};

}  // namespace tg
