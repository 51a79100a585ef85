/*
 * Ends play when some seat cannot go on for lack of coins: it takes the shuffle display down and
 * writes a message line, then, if the user's own seat is out, shuts the session, the reconnecting
 * and the socket. A spectator's program ends here whichever seat ran short.
 */
#include "protocol/out_of_coins.h"

#include "ports/ports.h"
#include "props/props_bridge.h"
#include "protocol/table_leaving.h"
#include "state/loop_state.h"
#include "state/reconnect_state.h"
#include "state/seating_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "ui/forms.h"
#include "ui/runtime.h"

namespace tg {

void OutOfCoins::CoinsShort(const wire::ev::CoinsShort& status) {
    SeatingState& s = seating_;
    MainFormView& f = forms_.Main;
    loop_.HandInProgress = false;
    f.LblShuffle->Visible = f.ImgShuffle->Visible = f.WebBrowser2->Visible = false;
    s.ShufflePending = s.ShuffleRunning = false;
    s.RoundComplete = true;

    const uint8_t goingOn = status.GoingOn & 15;
    // GoingOn holds a bit for each seat, so the complement within four bits gives the seats that
    // are out: 11 (1011) leaves 4.
    const uint8_t out = static_cast<uint8_t>(15 - goingOn);
    const uint8_t own = table_.Seats[0].SeatMask;
    const bool ownOut = (out & own) != 0;
    f.Sysmsg[0]->Clear();
    // The name goes in only when the user is out; otherwise the line names nobody.
    f.Sysmsg[0]->AddItem("玩家" + (ownOut ? table_.Seats[0].Name + "，" : std::string()) +
                         "金币不够，退出游戏！");
    if (ownOut) {
        const bool changeRoom = (status.ChangeRoom & own) != 0;
        forms_.OtherExit.Label1->Caption = changeRoom
                                               ? "您的金币不够，请更换房间或充值后继续游戏！"
                                               : "您的金币不够，请领取低保或充值后继续游戏！";
        props_.RequestClose();
        leaving_.CloseSession();
        loop_.LoginPending = false;
        // Both flags are down before the socket closes below, so code that reads them sees a
        // deliberate end.
        rejoin_.ReconnectAllowed = false;
        loop_.ConnectionWatch = false;
        f.TimerBong.SetEnabled(false);
        rt_.ports().socket.Close();
        loop_.ContinueCountdownOn = false;
        for (int pos = 1; pos <= 3; ++pos) leaving_.ClearSeat(pos, false);
        f.TimerKeepAlive.SetEnabled(false);
    }
    loop_.ContinueCountdownOn = false;
    loop_.HandInProgress = false;
    loop_.TableCleared = false;
    f.form.Touch();
    if (settings_.SpectatorMode) {
        rt_.ShowMessage(kSpectatingOver);
        rt_.EndProgram(0);
    }
}

}  // namespace tg
