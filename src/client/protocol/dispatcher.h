#pragma once
// Hands every decoded server message to its handler.

#include "ui/core.h"

namespace tg {

struct ServerMessage;
class HandFlow;
class Seating;
class EndOfHand;
class PropsBridge;

class Dispatcher {
public:
    Dispatcher(Core& core, HandFlow& handFlow, Seating& seating, EndOfHand& endOfHand,
               PropsBridge& props)
        : core_(core), handFlow_(handFlow), seating_(seating), endOfHand_(endOfHand), props_(props) {}

    void DispatchServerMessage(ServerMessage& m);

private:
    void ForwardToProps(ServerMessage& m);
    void RejoinReply(const ServerMessage& m);

    Core& core_;
    HandFlow& handFlow_;
    Seating& seating_;
    EndOfHand& endOfHand_;
    PropsBridge& props_;
};

}  // namespace tg
