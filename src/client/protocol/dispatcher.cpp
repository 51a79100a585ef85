#include "protocol/dispatcher.h"

#include "net/transport.h"
#include "props/props_bridge.h"
#include "protocol/end_of_hand.h"
#include "protocol/game_entry.h"
#include "protocol/hand_opening.h"
#include "protocol/hand_play.h"
#include "protocol/new_hand.h"
#include "protocol/restore.h"
#include "protocol/seating.h"
#include "state/props_state.h"
#include "state/table_state.h"
#include "table/general.h"
#include "wire/cp936.h"
#include "wire/messages.h"

namespace tg {

namespace {
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;
}  // namespace

void Dispatcher::ForwardToProps(ServerMessage& m) {
    PropsState& p = propsState_;
    if (p.State <= 0) return;
    if (m.Command == wire::cmd::PropsNotice) p.NoticeSeen = true;
    props_.Forward(m.Frame);
}

void Dispatcher::DispatchServerMessage(ServerMessage& m) {
    namespace ev = wire::ev;
    // Every message but the rejoin reply carries the session key the server wants back.
    if (m.Command != wire::cmd::RejoinReply) net_.SessionKey = wire::msg::GetSessionKey(m.Frame);

    for (SeatHand& seat : table_.Seats) ClampSeat(seat);
    // The seating and end-of-hand rooms read the head's values as the byte map gives them.
    const wire::msg::ServerView head = wire::msg::ReadServer(m.Frame);
    const auto utf8 = [](const std::string& cp936) { return wire::Cp936ToUtf8(cp936); };
    std::visit(
        Overloaded{
            [&](const ev::SeatName&) { seatingRoom_.SeatName(head); },
            [&](const ev::UserInfo& e) { seatingRoom_.UserInfo(head, e.Profile); },
            [&](const ev::UserLeft& e) { seatingRoom_.UserLeft(head, utf8(e.Account)); },
            [&](const ev::TableClosed& e) { seatingRoom_.TableClosed(utf8(e.Notice)); },
            [&](const ev::HandOver& e) { endOfHand_.HandOver(head, {e.RoundComplete, e.Wealth}); },
            [&](const ev::SeatsLeft&) { seatingRoom_.SeatsLeft(head); },
            [&](const ev::GameStarted& e) { entry_.GameStarted(e); },
            [&](const ev::CoinsShort&) { seatingRoom_.CoinsInsufficient(head); },
            [&](const ev::LoginReply& e) { entry_.LoginReply(e); },
            [&](const ev::RejoinReply& e) { entry_.RejoinReply(e); },
            [&](const ev::HandStart& e) {
                newHand_.Begin();
                opening_.HandStart(e);
            },
            [&](const ev::WildcardThrow& e) { opening_.WildcardThrow(e); },
            [&](const ev::DealTiles& e) { play_.DealTiles(e); },
            [&](const ev::DrawTile& e) { play_.DrawTile(e); },
            [&](const ev::Discard& e) { play_.Discard(e); },
            [&](const ev::ClaimOffer& e) { play_.ClaimOffer(e); },
            [&](const ev::MeldNotice& e) { play_.MeldNotice(e); },
            [&](const ev::BankerPull& e) { play_.BankerPull(e); },
            [&](const ev::TableRestore& e) { restore_.TableRestore(e); },
            [&](const ev::SeatRestore& e) { restore_.SeatRestore(e); },
            [&](const ev::RevealHands&) { endOfHand_.RevealHands(head); },
            [&](const ev::SeatTally& e) { endOfHand_.SeatTally(head, e.Tally); },
            [&](const ev::SettlementRecord& e) { endOfHand_.SettlementRecord(head, e.Record); },
            [&](const ev::ReadyMark& e) { endOfHand_.ReadyMark(head, utf8(e.Account)); },
            // The decoder has shown the line, or handed the record to the props component.
            [&](const ev::ChatLine&) {},
            [&](const ev::PropsRecord&) {},
            // 44, 45, 46 and every code without a handler belong to the props plug-in.
            [&](const ev::ForProps&) { ForwardToProps(m); },
            [&](const ev::Undecodable&) {},  // never dispatched: the decoder drops it
        },
        m.Event);
}

}  // namespace tg
