#pragma once
// Hands every decoded server message to its handler.

#include "state/forward.h"
#include "wire/server_events.h"

namespace tg {

class Runtime;
class Transport;
struct MainFormView;

struct ServerMessage;
class HandFlow;
class Seating;
class EndOfHand;
class PropsBridge;

class Dispatcher {
public:
    Dispatcher(StartupSettings& settings, LoopState& loop, TableState& table, HandState& hand,
               ReconnectState& rejoin, PropsState& propsState, MainFormView& main, Runtime& rt,
               Transport& net, HandFlow& handFlow, Seating& seatingRoom, EndOfHand& endOfHand,
               PropsBridge& props)
        : settings_(settings),
          loop_(loop),
          table_(table),
          hand_(hand),
          rejoin_(rejoin),
          propsState_(propsState),
          main_(main),
          rt_(rt),
          net_(net),
          handFlow_(handFlow),
          seatingRoom_(seatingRoom),
          endOfHand_(endOfHand),
          props_(props) {}

    void DispatchServerMessage(ServerMessage& m);

private:
    void ForwardToProps(ServerMessage& m);
    void RejoinReply(const wire::ev::RejoinReply& e);

    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    HandState& hand_;
    ReconnectState& rejoin_;
    PropsState& propsState_;
    MainFormView& main_;
    Runtime& rt_;
    Transport& net_;
    HandFlow& handFlow_;
    Seating& seatingRoom_;
    EndOfHand& endOfHand_;
    PropsBridge& props_;
};

}  // namespace tg
