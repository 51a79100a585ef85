#include "protocol/dispatcher.h"

#include "net/transport.h"
#include "props/props_bridge.h"
#include "protocol/end_of_hand.h"
#include "protocol/hand_flow.h"
#include "protocol/seating.h"
#include "state/hand_state.h"
#include "state/loop_state.h"
#include "state/props_state.h"
#include "state/reconnect_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/runtime.h"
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

void Dispatcher::RejoinReply(const wire::ev::RejoinReply& e) {
    MainFormView& f = main_;
    if (e.Accepted) {
        loop_.LoggedIn = true;
        hand_.Rejoined = true;
        rejoin_.RejoinUnanswered = false;
        // The rejoin was the login under way; no login reply follows it, so the lobby may ask
        // the table to leave again from here on.
        settings_.LoginInFlight = false;
        f.Sysmsg[0]->Clear();
        f.Sysmsg[1]->Clear();
        f.Sysmsg[0]->AddItem("正在重连服务器，请等待...！");
        net_.SendPending = true;  // whatever was queued meanwhile goes out now
        props_.TellConnection(true);
        f.form.Touch();
        return;
    }
    if (propsState_.State > 0) props_.ClosePropsPlugin(0);
    rt_.ShowMessage("重连服务器失败，退出后请重新入座！");
    rt_.RestoreLobby();
    rt_.EndProgram(0);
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
            [&](const ev::GameStarted& e) { handFlow_.GameStarted(e); },
            [&](const ev::CoinsShort&) { seatingRoom_.CoinsInsufficient(head); },
            [&](const ev::LoginReply& e) { handFlow_.LoginReply(e); },
            [&](const ev::RejoinReply& e) { RejoinReply(e); },
            [&](const ev::HandStart& e) { handFlow_.HandStart(e); },
            [&](const ev::WildcardThrow& e) { handFlow_.WildcardThrow(e); },
            [&](const ev::DealTiles& e) { handFlow_.DealTiles(e); },
            [&](const ev::DrawTile& e) { handFlow_.DrawTile(e); },
            [&](const ev::Discard& e) { handFlow_.Discard(e); },
            [&](const ev::ClaimOffer& e) { handFlow_.ClaimOffer(e); },
            [&](const ev::MeldNotice& e) { handFlow_.MeldNotice(e); },
            [&](const ev::BankerPull& e) { handFlow_.BankerPull(e); },
            [&](const ev::TableRestore& e) { handFlow_.TableRestore(e); },
            [&](const ev::SeatRestore& e) { handFlow_.SeatRestore(e); },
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
