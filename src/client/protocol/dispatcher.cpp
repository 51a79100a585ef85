#include "protocol/dispatcher.h"

#include "app/records.h"
#include "net/transport.h"
#include "props/props_bridge.h"
#include "protocol/end_of_hand.h"
#include "protocol/hand_flow.h"
#include "protocol/seating.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/runtime.h"

namespace tg {

void Dispatcher::ForwardToProps(ServerMessage& m) {
    PropsState& p = core_.R.Props;
    if (p.State <= 0) return;
    if (m.Command == wire::cmd::PropsNotice) p.NoticeSeen = true;
    props_.Forward(m.Raw);
}

void Dispatcher::RejoinReply(const ServerMessage& m) {
    ClientRecords& r = core_.R;
    MainFormView& f = core_.F.Main;
    if (m.Values[3] == 1) {
        r.Loop.LoggedIn = true;
        r.Hand.Rejoined = true;
        f.Sysmsg[0]->Clear();
        f.Sysmsg[1]->Clear();
        f.Sysmsg[0]->AddItem("正在重连服务器，请等待...！");
        core_.Net.SendPending = true;  // whatever was queued meanwhile goes out now
        props_.TellConnection(true);
        f.form.Touch();
        return;
    }
    if (r.Props.State > 0) props_.ClosePropsPlugin(0);
    core_.Rt.ShowMessage("重连服务器失败，退出后请重新入座！");
    core_.Rt.RestoreLobby();
    core_.Rt.EndProgram(0);
}

void Dispatcher::DispatchServerMessage(ServerMessage& m) {
    // Every message but the rejoin reply carries the session key the server wants back.
    if (m.Raw[wire::kCommandLow] != wire::cmd::RejoinReply) {
        core_.Net.SessionKey[0] = m.Raw[wire::kSessionKeyAt];
        core_.Net.SessionKey[1] = m.Raw[wire::kSessionKeyAt + 1];
    }

    for (SeatHand& seat : core_.R.Table.Seats) ClampSeat(seat);
    switch (m.Command) {
        case wire::cmd::SeatName:
            seating_.SeatName(m);
            break;
        case wire::cmd::UserInfo:
            seating_.UserInfo(m);
            break;
        case wire::cmd::UserLeft:
            seating_.UserLeft(m);
            break;
        case wire::cmd::TableClosed:
            seating_.TableClosed(m);
            break;
        case wire::cmd::TableStatus:
            if (m.Values[3] == 0)
                endOfHand_.HandOver(m);
            else if (m.Values[3] == 1)
                seating_.SeatsLeft(m);
            else if (m.Values[3] == 2)
                handFlow_.GameStarted(m);
            else if (m.Values[3] >= 3)
                seating_.CoinsInsufficient(m);
            break;
        case wire::cmd::LoginReply:
            handFlow_.LoginReply(m);
            break;
        case wire::cmd::RejoinReply:
            RejoinReply(m);
            break;
        case wire::cmd::HandStart:
            handFlow_.HandStart(m);
            break;
        case wire::cmd::WildcardThrow:
            handFlow_.WildcardThrow(m);
            break;
        case wire::cmd::DealTiles:
            handFlow_.DealTiles(m);
            break;
        case wire::cmd::DrawTile:
            handFlow_.DrawTile(m);
            break;
        case wire::cmd::Discard:
            handFlow_.Discard(m);
            break;
        case wire::cmd::ClaimOffer:
            handFlow_.ClaimOffer(m);
            break;
        case wire::cmd::MeldNotice:
            handFlow_.MeldNotice(m);
            break;
        case wire::cmd::BankerPull:
            handFlow_.BankerPull(m);
            break;
        case wire::cmd::TableRestore:
            handFlow_.TableRestore(m);
            break;
        case wire::cmd::SeatRestore:
            handFlow_.SeatRestore(m);
            break;
        case wire::cmd::RevealHands:
            endOfHand_.RevealHands(m);
            break;
        case wire::cmd::SeatTally:
            endOfHand_.SeatTally(m);
            break;
        case wire::cmd::SettlementRecord:
            endOfHand_.SettlementRecord(m);
            break;
        case wire::cmd::ReadyMark:
            endOfHand_.ReadyMark(m);
            break;
        case wire::cmd::ChatLine:
            break;  // the decoder has shown the line already
        default:  // 44, 45, 46 and every code without a handler belong to the props plug-in
            ForwardToProps(m);
            break;
    }
}

}  // namespace tg
