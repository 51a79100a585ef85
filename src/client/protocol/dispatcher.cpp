#include "protocol/dispatcher.h"

#include "net/transport.h"
#include "props/props_bridge.h"
#include "protocol/continue_prompt.h"
#include "protocol/end_of_hand.h"
#include "protocol/hand_flow.h"
#include "protocol/out_of_coins.h"
#include "protocol/ready_marks.h"
#include "protocol/seat_names.h"
#include "protocol/seating.h"
#include "protocol/settlement_board.h"
#include "protocol/table_leaving.h"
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

void Dispatcher::ForwardToProps(ServerMessage& m) {
    PropsState& p = propsState_;
    if (p.State <= 0) return;
    if (m.Command == wire::cmd::PropsNotice) p.NoticeSeen = true;
    props_.Forward(m.Frame);
}

void Dispatcher::RejoinReply(const ServerMessage& m) {
    MainFormView& f = main_;
    if (m.Values[3] == 1) {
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
    namespace msg = wire::msg;
    const wire::PacketBytes& frame = m.Frame;
    // Every message but the rejoin reply carries the session key the server wants back.
    if (m.Command != wire::cmd::RejoinReply) net_.SessionKey = msg::GetSessionKey(frame);

    for (SeatHand& seat : table_.Seats) ClampSeat(seat);
    switch (m.Command) {
        case wire::cmd::SeatName:
            seatNames_.SeatName(std::get<wire::ev::SeatName>(wire::ev::DecodeServer(frame)));
            break;
        case wire::cmd::UserInfo:
            seatingRoom_.UserInfo(std::get<wire::ev::UserInfo>(wire::ev::DecodeServer(frame)));
            break;
        case wire::cmd::UserLeft:
            leaving_.UserLeft(std::get<wire::ev::UserLeft>(wire::ev::DecodeServer(frame)));
            break;
        case wire::cmd::TableClosed:
            leaving_.TableClosed(std::get<wire::ev::TableClosed>(wire::ev::DecodeServer(frame)));
            break;
        case wire::cmd::TableStatus:
            if (m.Values[3] == 0)
                continuePrompt_.HandOver(std::get<wire::ev::HandOver>(wire::ev::DecodeServer(frame)));
            else if (m.Values[3] == 1)
                leaving_.SeatsLeft(std::get<wire::ev::SeatsLeft>(wire::ev::DecodeServer(frame)));
            else if (m.Values[3] == 2)
                handFlow_.GameStarted(m, msg::ReadReconnectKey(frame));
            else if (m.Values[3] >= 3)
                outOfCoins_.CoinsShort(std::get<wire::ev::CoinsShort>(wire::ev::DecodeServer(frame)));
            break;
        case wire::cmd::LoginReply:
            handFlow_.LoginReply(m, wire::Cp936ToUtf8(msg::ReadLoginAdUrl(frame)));
            break;
        case wire::cmd::RejoinReply:
            RejoinReply(m);
            break;
        case wire::cmd::HandStart:
            handFlow_.HandStart(m, msg::ReadDiceDoubling(frame));
            break;
        case wire::cmd::WildcardThrow:
            handFlow_.WildcardThrow(m);
            break;
        case wire::cmd::DealTiles:
            handFlow_.DealTiles(m, msg::ReadDealTiles(frame));
            break;
        case wire::cmd::DrawTile:
            handFlow_.DrawTile(m);
            break;
        case wire::cmd::Discard:
            handFlow_.Discard(m);
            break;
        case wire::cmd::ClaimOffer:
            handFlow_.ClaimOffer(m, msg::ReadClaimSeconds(frame));
            break;
        case wire::cmd::MeldNotice:
            handFlow_.MeldNotice(m, msg::ReadWinFlags(frame));
            break;
        case wire::cmd::BankerPull:
            handFlow_.BankerPull(m);
            break;
        case wire::cmd::TableRestore:
            handFlow_.TableRestore(m);
            break;
        case wire::cmd::SeatRestore:
            handFlow_.SeatRestore(m, msg::ReadSeatRestore(frame));
            break;
        case wire::cmd::RevealHands:
            endOfHand_.RevealHands(std::get<wire::ev::RevealHands>(wire::ev::DecodeServer(frame)));
            break;
        case wire::cmd::SeatTally:
            endOfHand_.SeatTally(std::get<wire::ev::SeatTally>(wire::ev::DecodeServer(frame)));
            break;
        case wire::cmd::SettlementRecord:
            settlementBoard_.SettlementRecord(std::get<wire::ev::SettlementRecord>(wire::ev::DecodeServer(frame)));
            break;
        case wire::cmd::ReadyMark:
            readyMarks_.ReadyMark(std::get<wire::ev::ReadyMark>(wire::ev::DecodeServer(frame)));
            break;
        case wire::cmd::ChatLine:
            break;  // the decoder has shown the line already
        default:  // 44, 45, 46 and every code without a handler belong to the props plug-in
            ForwardToProps(m);
            break;
    }
}

}  // namespace tg
