#pragma once
// Coming back to the same seat after the connection dropped.

#include "ui/core.h"

namespace tg {

class Reconnect {
public:
    explicit Reconnect(Core& core) : core_(core) {}

    // The connection watch found the socket dead and the server allows a rejoin.
    void StartRun();

private:
    Core& core_;
};

}  // namespace tg
