/*
 * Decides whether the table may enter play and prepares the shared state for it. An accepted login
 * starts a fresh session, an accepted rejoin resumes the old one, and a refusal of either hands
 * the user back to the lobby and ends the program. A started game then marks the banker, stores
 * the key for a later reconnect and clears the shuffle pictures. The methods do not call one
 * another; they work through the same loop, seating, hand and rejoin state.
 */
#include "protocol/game_entry.h"

#include "net/transport.h"
#include "props/props_bridge.h"
#include "state/auto_play_state.h"
#include "state/hand_state.h"
#include "state/loop_state.h"
#include "state/reconnect_state.h"
#include "state/seating_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/runtime.h"
#include "ui/web_panels.h"
#include "wire/cp936.h"
#include "wire/lobby_bus.h"

namespace tg {

namespace {
constexpr const char* kOperatorAddress = "http://www.kexi.example/";
}

// The resets come before the result is read, so they hold for a refusal too. Packets held for an
// earlier table are dropped here, not sent.
void GameEntry::LoginReply(const wire::ev::LoginReply& e) {
    MainFormView& f = main_;

    f.TimerKeepAlive.SetEnabled(true);
    loop_.HoldArmedA = false;
    loop_.HoldArmedB = false;
    seating_.PropsReinitDue = false;
    loop_.HeldPacketA.reset();
    loop_.HeldPacketB.reset();
    loop_.DeferIncoming = false;
    seating_.HandBegun = 0;
    hand_.SessionTotals.fill(0);
    hand_.HandsPlayed = 0;
    hand_.ContinueDue = true;
    settings_.LoginInFlight = false;

    if (e.Result == wire::msg::kLoginAccepted) {
        loop_.LoggedIn = true;
        rt_.NotifyLobby(wire::wm::Clear);
        autoState_.TimeoutLimit = e.TimeoutLimit;
        f.Sysmsg[0]->Clear();
        f.Sysmsg[1]->Clear();
        f.Sysmsg[0]->AddItem("连接服务器成功！");
        f.Sysmsg[1]->AddItem(std::string("欢迎进入可喜游戏中心 ") + kOperatorAddress);
        table_.TurnSeconds = e.TurnSeconds;
        rejoin_.ReconnectAllowed = true;
        seating_.AdUrl = wire::Cp936ToUtf8(e.AdUrl);
        // Without an advert address ShuffleAdUrl keeps its previous value; with one, it is that
        // address plus a fixed ending.
        if (!seating_.AdUrl.empty()) {
            f.WebBrowser1->Visible = true;
            web_.Navigate(1, seating_.AdUrl);
            seating_.ShuffleAdUrl = seating_.AdUrl + ".gamead";
        }
        f.form.Touch();
        return;
    }

    rt_.NotifyLobby(wire::wm::EndSession);
    f.Sysmsg[0]->Clear();
    const char* text = e.Result == wire::msg::kLoginStartFailed ? "启动游戏失败，请重新在大厅就座后进入游戏！"
                                        : "验证错误，请重新登陆游戏！";
    f.Sysmsg[1]->Clear();
    f.Sysmsg[0]->AddItem(text);
    f.form.Touch();
    rt_.RestoreLobby();
    rt_.EndProgram(0);
}

// Unlike LoginReply this leaves SessionTotals, HandsPlayed and the held packets alone, because the
// player returns to a session already running.
void GameEntry::RejoinReply(const wire::ev::RejoinReply& e) {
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
    props_.ClosePropsPlugin(0);  // does nothing when the plug-in is not running
    rt_.ShowMessage("重连服务器失败，退出后请重新入座！");
    rt_.RestoreLobby();
    rt_.EndProgram(0);
}

void GameEntry::GameStarted(const wire::ev::GameStarted& e) {
    MainFormView& f = main_;
    static const char* const kBankerWinds[] = {"南", "西", "北", "东"};
    f.Zhuang->Caption = kBankerWinds[Log2OfByte(e.Banker) & 3];
    for (SeatHand& seat : table_.Seats) {
        // The banker flag is -1 for true. The search stops at the first matching mask, and a mask
        // that no seat has marks nobody.
        if (seat.SeatMask == e.Banker) {
            seat.IsBanker = -1;
            break;
        }
    }
    if (f.form.State != WindowState::Normal && !autoState_.AutoPlayMode) {
        f.form.State = WindowState::Normal;
        rt_.MinimiseLobby();
    }
    net_.ReconnectKey = e.ReconnectKey;
    f.ImgShuffle->Visible = false;
    f.LblShuffle->Visible = false;
    f.WebBrowser2->Visible = false;
    hand_.ContinueDue = true;
    f.form.Touch();
}

}  // namespace tg
