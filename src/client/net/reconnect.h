#pragma once
// Coming back to the same seat after the connection dropped.

#include "state/forward.h"

namespace tg {

class Reconnect {
public:
    explicit Reconnect(ReconnectState& rejoin) : rejoin_(rejoin) {}

    // The connection watch found the socket dead and the server allows a rejoin.
    void StartRun();

private:
    ReconnectState& rejoin_;
};

}  // namespace tg
