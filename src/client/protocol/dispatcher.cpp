#include "protocol/dispatcher.h"

#include <type_traits>
#include <variant>

#include "net/transport.h"
#include "props/props_bridge.h"
#include "protocol/hand_events.h"
#include "protocol/table_events.h"
#include "state/props_state.h"
#include "state/table_state.h"
#include "table/general.h"
#include "wire/messages.h"
#include "wire/server_events.h"

namespace tg {

void Dispatcher::ForwardToProps(ServerMessage& m) {
    PropsState& p = propsState_;
    // With the plug-in off the message is dropped. State must be positive for anything to be
    // forwarded.
    if (p.State <= 0) return;
    // PropsNotice has no case of its own in the switch, so it arrives here by the default branch.
    // It is noted and still forwarded like the rest.
    if (m.Command == wire::cmd::PropsNotice) p.NoticeSeen = true;
    props_.Forward(m.Frame);
}

void Dispatcher::DispatchServerMessage(ServerMessage& m) {
    namespace ev = wire::ev;
    // Every message but the rejoin reply carries the session key the server wants back.
    if (m.Command != wire::cmd::RejoinReply) net_.SessionKey = wire::msg::GetSessionKey(m.Frame);

    for (SeatHand& seat : table_.Seats) ClampSeat(seat);
    std::visit(
        [&](const auto& e) {
            using Event = std::decay_t<decltype(e)>;
            if constexpr (requires { hand_.On(e); }) {
                hand_.On(e);
            } else if constexpr (requires { tableEvents_.On(e); }) {
                tableEvents_.On(e);
            } else if constexpr (std::is_same_v<Event, ev::ForProps>) {
                // 44, 45, 46 and every code without a handler belong to the props plug-in.
                ForwardToProps(m);
            } else {
                // The decoder has shown a chat line and handed a props record on already, and
                // it drops an undecodable frame; any other event needs a handler above.
                static_assert(std::is_same_v<Event, ev::ChatLine> ||
                                  std::is_same_v<Event, ev::PropsRecord> ||
                                  std::is_same_v<Event, ev::Undecodable>,
                              "a server event that no room handles");
            }
        },
        m.Event);
}

}  // namespace tg
