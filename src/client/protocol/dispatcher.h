#pragma once
// Hands every decoded server message to its handler.

#include "ui/core.h"

namespace tg {

struct ServerMessage;
class HandFlow;
class PropsBridge;

class Dispatcher {
public:
    Dispatcher(Core& core, HandFlow& handFlow, PropsBridge& props)
        : core_(core), handFlow_(handFlow), props_(props) {}

    void DispatchServerMessage(ServerMessage& m);

private:
    void ForwardToProps(ServerMessage& m);

    Core& core_;
    HandFlow& handFlow_;
    PropsBridge& props_;
};

}  // namespace tg
