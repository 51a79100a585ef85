#pragma once
// Hands every decoded server message to its handler, as its typed event.

#include "state/forward.h"
#include "wire/server_events.h"

namespace tg {

class Transport;

struct ServerMessage;
class GameEntry;
class NewHand;
class HandOpening;
class HandPlay;
class Restore;
class Seating;
class EndOfHand;
class PropsBridge;

class Dispatcher {
public:
    Dispatcher(TableState& table, PropsState& propsState, Transport& net, GameEntry& entry,
               NewHand& newHand, HandOpening& opening, HandPlay& play, Restore& restore,
               Seating& seatingRoom, EndOfHand& endOfHand, PropsBridge& props)
        : table_(table),
          propsState_(propsState),
          net_(net),
          entry_(entry),
          newHand_(newHand),
          opening_(opening),
          play_(play),
          restore_(restore),
          seatingRoom_(seatingRoom),
          endOfHand_(endOfHand),
          props_(props) {}

    void DispatchServerMessage(ServerMessage& m);

private:
    void ForwardToProps(ServerMessage& m);

    TableState& table_;
    PropsState& propsState_;
    Transport& net_;
    GameEntry& entry_;
    NewHand& newHand_;
    HandOpening& opening_;
    HandPlay& play_;
    Restore& restore_;
    Seating& seatingRoom_;
    EndOfHand& endOfHand_;
    PropsBridge& props_;
};

}  // namespace tg
