/*
 * Keeps references to the table state, the transport and the handlers, all of which must outlive
 * it; a message enters through DispatchServerMessage and goes to the hand handlers, then the table
 * handlers, with ForwardToProps taking the codes left over.
 */
#pragma once
// Hands every decoded server message to its handler.

#include "state/forward.h"

namespace tg {

class Transport;

struct ServerMessage;
class HandEvents;
class TableEvents;
class PropsBridge;

class Dispatcher {
public:
    Dispatcher(TableState& table, PropsState& propsState, Transport& net, HandEvents& hand,
               TableEvents& tableEvents, PropsBridge& props)
        : table_(table),
          propsState_(propsState),
          net_(net),
          hand_(hand),
          tableEvents_(tableEvents),
          props_(props) {}

    void DispatchServerMessage(ServerMessage& m);

private:
    void ForwardToProps(ServerMessage& m);

    TableState& table_;
    PropsState& propsState_;
    Transport& net_;
    HandEvents& hand_;
    TableEvents& tableEvents_;
    PropsBridge& props_;
};

}  // namespace tg
