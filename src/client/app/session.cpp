/*
 * Takes the player away from the table and, where a lobby exists, back to it. The two deliberate
 * leaves run inside Leaving, which holds leaving_ for their whole length, so a second leave is
 * ignored and work given to AfterLeave waits its turn. The other exits skip that guard. Apart from
 * Unload, which ends the program, and the two answers that stay, the paths come to EmptyTable.
 */
#include "app/session.h"

#include <utility>

#include "app/leave_clear_up.h"
#include "app/line_close.h"
#include "audio/audio.h"
#include "props/props_bridge.h"
#include "state/loop_state.h"
#include "state/props_state.h"
#include "state/seating_state.h"
#include "table/clear_up.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/runtime.h"

namespace tg {

template <typename Leave>
void Session::Leaving(Leave&& leave) {
    if (leaving_) return;
    leaving_ = true;
    leave();
    leaving_ = false;
    // The exchange empties afterLeave_ before the call, and leaving_ is already false, so a
    // callback that starts a leave or calls AfterLeave again is acted on at once.
    if (auto then = std::exchange(afterLeave_, nullptr)) then();
}

void Session::AfterLeave(std::function<void()> then) {
    if (leaving_)
        afterLeave_ = std::move(then);
    else
        then();
}

void Session::EmptyTable() {
    loop_.TableCleared = false;
    leaveClearUp_.LeaveTable();
    general_.ResetTableState(true);
    clearUp_.ClearTable();
}

void Session::LeaveForLobby() {
    Leaving([this] {
        if (rt_.ports().socket.GetState() == Socket::Connected) {
            // The watch works once the connection is down, so it goes off before the leave is
            // sent.
            loop_.ConnectionWatch = false;
            loop_.WatchStepCount = 0;
            line_.SendLeave();
        }
        // The lobby's leave ends where the leave dialog's does: the table emptied as well.
        EmptyTable();
    });
}

void Session::BackToLobby() {
    EmptyTable();
    if (rt_.LobbyExists()) {
        forms_.Main.form.State = WindowState::Minimised;
        forms_.Main.form.Touch();
        rt_.RestoreLobby();
    } else {
        rt_.EndProgram(0);
    }
}

void Session::GiveUpSilentServer() {
    MainFormView& m = forms_.Main;
    if (!rt_.LobbyExists()) rt_.EndProgram(0);
    m.Sysmsg[0]->Clear();
    m.Sysmsg[0]->AddItem("已经与服务器断开连接，请重新入座！");
    if (propsState_.Loaded()) props_.ClosePropsPlugin(0);
    m.form.State = WindowState::Minimised;
    rt_.RestoreLobby();
    EmptyTable();
}

void Session::LeaveDialogLeave() {
    Leaving([this] {
        if (propsState_.Loaded()) {
            props_.UpdataMyProp();
            rt_.WaitMs(250);
        }
        loop_.HandInProgress = false;
        if (rt_.ports().socket.GetState() == Socket::Connected) {
            loop_.ConnectionWatch = false;
            loop_.WatchStepCount = 0;
            line_.SendLeave();
        }
        forms_.Exit.form.Visible = forms_.Exit.form.Loaded = false;
        forms_.Exit.form.Touch();
        // Still inside the guard, so a waiting join finds the table already emptied.
        BackToLobby();
    });
}

void Session::LeaveDialogCancel() {
    forms_.Exit.form.Visible = forms_.Exit.form.Loaded = false;
    forms_.Exit.form.Touch();
}

void Session::ClosedNoticeBackToLobby() {
    forms_.OtherExit.form.Visible = forms_.OtherExit.form.Loaded = false;
    forms_.OtherExit.form.Touch();
    BackToLobby();
}

void Session::ClosedNoticeStay() {
    // During a hand this answer does nothing: the notice stays open and TableGone stays as it was.
    if (loop_.HandInProgress) return;
    seating_.TableGone = true;
    forms_.Main.form.State = WindowState::Normal;
    forms_.OtherExit.form.Visible = forms_.OtherExit.form.Loaded = false;
    forms_.OtherExit.form.Touch();
    forms_.Main.form.Touch();
}

void Session::Unload() {
    audio_.StopSound();
    audio_.Release();
    if (propsState_.Loaded()) props_.ClosePropsPlugin(1);
    props_.DropPropsObject();
    rt_.EndProgram(0);
}

}  // namespace tg
