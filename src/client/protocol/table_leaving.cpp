/*
 * Handles departures with two outcomes. UserLeft empties the seat of the named user and arms the
 * continue prompt again, with the connection kept. SeatsLeft and TableClosed end the game: each
 * writes the reason into the notice's label and then calls CloseSession, which empties the other
 * seats, closes the socket and shows that notice. Seat masks are read relative to the own seat at
 * position 0.
 */
#include "protocol/table_leaving.h"

#include "net/transport.h"
#include "props/props_bridge.h"
#include "protocol/continue_prompt.h"
#include "protocol/seating.h"
#include "state/loop_state.h"
#include "state/props_state.h"
#include "state/seating_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/runtime.h"
#include "wire/cp936.h"

namespace tg {

namespace {

std::string Text(std::string cp936) { return wire::Cp936ToUtf8(cp936); }

}  // namespace

// The parts are not padded with zeros, so 09:05:07 reads 9:5:7.
std::string TableLeaving::ClockText() const {
    const std::tm t = rt_.ports().host.LocalTime();
    return std::to_string(t.tm_hour) + ":" + std::to_string(t.tm_min) + ":" +
           std::to_string(t.tm_sec);
}

void TableLeaving::ClearSeat(int pos, bool withLeaveLine) {
    SeatingState& s = seating_;
    MainFormView& f = forms_.Main;
    const std::size_t p = static_cast<std::size_t>(pos);
    // The count of other users never goes below an empty table (after a closed session has
    // already set it to 0, the seats it empties are not counted off again).
    if (s.PlayerCount > 0) --s.PlayerCount;
    loop_.TableCleared = false;
    f.OK[p]->Visible = false;
    f.Tou[p]->Picture.reset();
    f.Nid[p]->Caption.clear();
    f.Cash[p]->Caption.clear();
    f.Level[p]->Caption.clear();
    // The leave line needs the nickname, so it must be written before the profile is reset below.
    if (withLeaveLine) {
        f.Sysmsg[0]->Clear();
        f.Sysmsg[0]->AddItem(s.Players[p].Nickname + "退出了游戏 " + ClockText());
        f.Sysmsg[1]->Clear();
    }
    table_.Seats[p].Name.clear();
    s.Players[p] = PlayerInfo{};
    if (propsState_.State > 0) props_.ClearUser(pos);
    // Zeroed before the refresh, so the label is worked out with this user's wealth already gone.
    s.WealthBySeat[p] = 0;
    if (s.WealthMultiplier != 0) seatingRoom_.RefreshWealthLabel();
}

void TableLeaving::UserLeft(const wire::ev::UserLeft& left) {
    const std::string name = Text(left.Account);
    SeatingState& s = seating_;
    MainFormView& f = forms_.Main;
    seatingRoom_.StopShuffle();
    // We were removed; a spectator's bottom seat is the watched user, whose leaving ends the
    // watching with its notice below.
    if (name == table_.Seats[0].Name && !settings_.SpectatorMode) rt_.EndProgram(0);

    // Users are matched by name, not by seat. Emptied seats have an empty name, so an empty
    // account must not match or they would be cleared again.
    for (int pos = 1; pos <= 3; ++pos)
        if (!name.empty() && table_.Seats[static_cast<std::size_t>(pos)].Name == name)
            ClearSeat(pos, true);

    if (propsState_.State > 0 && s.HandBegun && s.PropsReinitDue) {
        s.PropsReinitDue = false;
        for (int pos = 1; pos <= 3; ++pos) {
            props_.SeatPictureState(false, pos);
            f.Tou[static_cast<std::size_t>(pos)]->Visible = true;
        }
        props_.Ainit();
    }
    // The own mask goes too. Masks must be assigned again before SeatsLeft or a settlement record
    // can turn one into a position.
    for (SeatHand& seat : table_.Seats) seat.SeatMask = 0;

    continuePrompt_.ContinueAfterLeave(left.ShortCountdown);
    f.TimerKeepAlive.SetEnabled(true);
    f.form.Touch();
    // For a spectator any user's leaving ends the watch, whichever seat it was.
    if (settings_.SpectatorMode) {
        rt_.ShowMessage(kSpectatingOver);
        rt_.EndProgram(0);
    }
}

void TableLeaving::SeatsLeft(const wire::ev::SeatsLeft& status) {
    SeatingState& s = seating_;
    if (status.Remaining >= 15) return;
    // Remaining has one bit per seat still taken, 15 being all four: 13 gives 2, so the seat with
    // bit 2 left.
    const uint8_t left = static_cast<uint8_t>(15 - status.Remaining);
    // Kept before the flag is overwritten, since the old value chooses between the plain wording
    // and the penalty wording below.
    const bool wasComplete = s.RoundComplete;
    s.RoundComplete = true;
    const int h = Log2OfByte(left);
    const uint8_t own = table_.Seats[0].SeatMask;
    // Compares seat numbers modulo 4; 0 means the seat that left is our own. Own mask 4 and left 4
    // give 2 - 2 = 0, while own 1 and left 2 give -1, which masks to 3.
    if (((Log2OfByte(own) - h) & 3) == 0) {
        if (propsState_.State > 0) props_.ClosePropsPlugin(0);
        if (settings_.SpectatorMode) rt_.ShowMessage(kSpectatingOver);  // the watched seat left
        rt_.ports().socket.Close();
        rt_.EndProgram(0);
    }
    loop_.TableCleared = false;
    std::string text = wasComplete ? "玩家" : "一圈未打完，玩家";
    bool any = false;
    for (uint8_t bit = 1; bit <= 8; bit <<= 1) {
        if (!(left & bit)) continue;
        text += s.Players[static_cast<std::size_t>(PositionOfMask(own, bit))].Nickname + "、";
        if (s.PlayerCount > 0) --s.PlayerCount;
        any = true;
    }
    // Drops the separator after the last name; size() counts bytes, so the multi-byte mark goes
    // whole.
    if (any) text.resize(text.size() - std::string("、").size());
    MainFormView& f = forms_.Main;
    f.Sysmsg[0]->AddItem(text + (wasComplete ? "退出了游戏！ " : "逃跑，已被扣分！ ") + ClockText());
    forms_.OtherExit.Label1->Caption =
        text + (wasComplete ? "退出了游戏！游戏结束！" : "逃跑，已被扣分，游戏结束！");
    props_.RequestClose();
    CloseSession();
}

void TableLeaving::TableClosed(const wire::ev::TableClosed& closed) {
    std::string text = Text(closed.Notice);
    if (text.empty())
        text = seating_.RoundComplete ? "有用户退出，请退出重新开始游戏!"
                                      : "一圈未打完,有用户退出已被扣分，请退出重新开始游戏!";
    forms_.OtherExit.Label1->Caption = text;
    loop_.ContinueCountdownOn = false;
    loop_.ConnectionWatch = false;
    loop_.WatchStepCount = 0;
    loop_.HandInProgress = false;
    // Set on this path alone; CloseSession does not touch it.
    seating_.TableGone = true;
    loop_.TableCleared = false;
    CloseSession();
}

// Callers fill the notice's label first, as this only places and shows it. Position 0, the own
// seat, keeps its name and profile.
void TableLeaving::CloseSession() {
    MainFormView& f = forms_.Main;
    loop_.ContinueCountdownOn = false;
    loop_.ConnectionWatch = false;
    loop_.WatchStepCount = 0;
    loop_.HandInProgress = false;
    loop_.TableCleared = false;
    loop_.LoggedIn = false;
    for (std::size_t p = 1; p <= 3; ++p) {
        f.OK[p]->Visible = false;
        f.Tou[p]->Picture.reset();
        f.Sysmsg[0]->Clear();
        table_.Seats[p].Name.clear();
        seating_.Players[p] = PlayerInfo{};
    }
    rt_.ports().socket.Close();
    // Blocking on purpose: nothing of the closed table may be handled meanwhile.
    rt_.SleepMs(2000);
    // Reset after the wait, so whatever entered the rings until then is dropped too.
    net_.ResetRings();
    seating_.PlayerCount = 0;

    Form& notice = forms_.OtherExit.form;
    // Centres the notice on the main window: left 100, width 800 and a notice 300 wide give 350.
    notice.Left = f.form.Left + (f.form.Width - notice.Width) / 2;
    notice.Top = f.form.Top + (f.form.Height - notice.Height) / 2;
    notice.Topmost = true;
    notice.Loaded = notice.Visible = true;
    notice.Touch();
    f.form.Touch();
}

}  // namespace tg
