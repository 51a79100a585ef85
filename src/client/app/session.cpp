#include "app/session.h"

#include <utility>

#include "app/startup.h"
#include "audio/audio.h"
#include "net/proxy_handshake.h"
#include "net/reconnect.h"
#include "net/transport.h"
#include "props/props_bridge.h"
#include "settlement/records.h"
#include "state/auto_play_state.h"
#include "state/buttons_state.h"
#include "state/hand_state.h"
#include "state/loop_state.h"
#include "state/props_state.h"
#include "state/reconnect_state.h"
#include "state/seating_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "table/clear_up.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/hover.h"
#include "ui/pictures.h"
#include "ui/runtime.h"
#include "wire/lobby_bus.h"
#include "wire/messages.h"

namespace tg {

namespace {
// The waits of the leave paths let other events run; they are bounded so that a socket that
// never reports closed cannot hold the window forever.
constexpr int kSocketCloseWaitMs = 3000;
}  // namespace

void Session::StopTableSteps() {
    proxy_.Stop();
    reconnect_.StopRun();
    net_.SendPending = false;
    net_.DataArrived = false;
    loop_.LoginPending = false;
    loop_.BlinkEnabled = false;
    loop_.ConnectionWatch = false;
    loop_.TurnCountdownOn = false;
    loop_.ContinueCountdownOn = false;
    loop_.AnnounceShown = false;
    loop_.WatchStepCount = 0;
    forms_.Main.TimerBong.SetEnabled(false);
    forms_.Main.TimerKeepAlive.SetEnabled(false);
}

void Session::SendLeave() {
    MainFormView& m = forms_.Main;

    const wire::PacketBytes leave = wire::msg::Leave(table_.Seats[0].SeatMask);

    StopTableSteps();
    rt_.ports().socket.Send(leave.data(), leave.size());
    rt_.WaitMs(hand_.Rejoined ? 800 : 400);

    rejoin_.ReconnectAllowed = false;
    m.LblShuffle->Visible = false;
    m.ImgShuffle->Visible = false;
    m.TimerShuffle.SetEnabled(false);
    seating_.ShufflePending = false;
    seating_.ShuffleRunning = false;
    m.WebBrowser2->Visible = false;
}

void Session::LeaveTable() {
    MainFormView& m = forms_.Main;
    Socket& socket = rt_.ports().socket;

    loop_.HandInProgress = false;
    buttonsState_.ButtonLocked[2] = -1;

    rejoin_.ReconnectAllowed = false;  // a line that drops from here on is not taken back
    loop_.DeferIncoming = false;
    loop_.PullPhase = 0;
    loop_.PullTicks = 0;
    StopTableSteps();
    m.Sysmsg[0]->Clear();
    m.Sysmsg[1]->Clear();
    socket.Close();
    settings_.LoginInFlight = false;
    rt_.WaitUntil([&] { return socket.GetState() != Socket::Connected; }, kSocketCloseWaitMs);

    for (int pos = 0; pos < 4; ++pos) {
        m.Tou[pos]->Picture.reset();
        m.Nid[pos]->Caption.clear();
        m.Cash[pos]->Caption.clear();
        m.Level[pos]->Caption.clear();
        table_.Seats[pos].Name.clear();
        table_.Seats[pos].SeatMask = 0;
        seating_.Players[pos] = PlayerInfo{};
    }

    for (int pos = 0; pos < 4; ++pos) {
        forms_.Hero.Tou[static_cast<std::size_t>(pos)]->Picture.reset();
        forms_.Hero.ID[static_cast<std::size_t>(pos)]->Caption.clear();
        forms_.Hero.Grade[static_cast<std::size_t>(pos)]->Clear();
        forms_.Hero.sumScore[static_cast<std::size_t>(pos)]->Caption.clear();
        forms_.Score.Tou[static_cast<std::size_t>(pos)]->Picture.reset();
        forms_.Score.ID[static_cast<std::size_t>(pos)]->Caption.clear();
        forms_.Score.State[static_cast<std::size_t>(pos)]->Clear();
        forms_.Score.State[static_cast<std::size_t>(pos + 4)]->Clear();
        m.OK[static_cast<std::size_t>(pos)]->Visible = false;
    }
    forms_.Hero.Num->Clear();
    forms_.Hero.form.Visible = forms_.Score.form.Visible = false;
    records_.DeleteFile();

    for (Control* c : m.operZ) c->Visible = false, c->Enabled = false;
    for (Control* c : m.Speak) c->Visible = false;
    m.Words->Visible = false;
    forms_.Talk.Text1->Clear();
    seating_.ArrivalCount = 0;
    loop_.HandInProgress = false;
    for (Control* c : {m.KXP_Image, m.KX_Image[0], m.KX_Image[1], m.imgGua}) c->Visible = false;
    loop_.TableCleared = false;

    if (propsState_.Loaded()) props_.ClosePropsPlugin(0);

    m.Chat->Caption.clear();
    m.form.State = WindowState::Minimised;
    autoState_.TimeoutCount = 0;
    autoState_.AutoPlayMode = false;
    hover_.RestoreWords();
    for (Form* dialog : {&forms_.OtherExit.form, &forms_.Exit.form}) {
        dialog->Visible = dialog->Loaded = false;
        dialog->Touch();
    }
    hand_.HandsPlayed = 0;

    m.AnNiu[2]->Picture = pictures_.ButtonPictureIds[4];
    buttonsState_.ContinueNeverPressed = true;
    m.lbwealth->Caption = "0";
    m.lbwealth->Visible = false;
    m.Imgwealth->Visible = false;
    seating_.WealthBySeat.fill(0);
    m.form.Touch();
    forms_.Talk.form.Touch();
}

template <typename Leave>
void Session::Leaving(Leave&& leave) {
    if (leaving_) return;
    leaving_ = true;
    leave();
    leaving_ = false;
    if (std::exchange(joinAfterLeave_, false)) JoinAgain();
}

void Session::LeaveIfIdle() {
    Leaving([this] {
        if (rt_.ports().socket.GetState() == Socket::Connected) {
            loop_.ConnectionWatch = false;
            loop_.WatchStepCount = 0;
            SendLeave();
        }
        // The lobby's leave ends where the leave dialog's does: the table emptied as well.
        loop_.TableCleared = false;
        LeaveTable();
        general_.ResetTableState(true);
        clearUp_.ClearTable();
    });
}

bool Session::OnLobbyMessage(int message) {
    switch (message) {
        case wire::wm::HandQuery:
            if (rt_.LobbyExists())
                rt_.NotifyLobby(loop_.HandInProgress ? wire::wm::HandQuery : wire::wm::User);
            return true;
        case wire::wm::Clear:
            if (!rt_.LobbyExists()) return true;
            if (settings_.LoginInFlight) {
                rt_.NotifyLobby(wire::wm::LoginUnderWay);
            } else if (loop_.HandInProgress) {
                rt_.NotifyLobby(wire::wm::HandQuery);
            } else {
                LeaveIfIdle();
                rt_.NotifyLobby(wire::wm::User);
            }
            return true;
        case wire::wm::User:
            LeaveIfIdle();
            return true;
        case wire::wm::EndSession:
            if (leaving_)
                joinAfterLeave_ = true;
            else
                JoinAgain();
            return true;
        default:
            return false;
    }
}

void Session::StartConnection() {
    proxy_.ConnectToServer();
}

void Session::JoinAgain() {
    MainFormView& m = forms_.Main;
    Socket& socket = rt_.ports().socket;
    net_.TransportReady = true;
    settings_.LoginInFlight = true;
    // A new table is joined with a login. After a reconnect the packet is a rejoin, whose keys
    // name a seat the leave has given up: the server would refuse it and the table would end.
    settings_.LoginPacket = BuildLoginPacket(settings_);
    rejoin_.RejoinUnanswered = false;
    if (settings_.ProxyMode == 0) {
        net_.ResetRings();
        if (socket.GetState() != Socket::Closed) socket.Close();
        if (!loop_.TableCleared) {
            clearUp_.ResetHandDisplay();
            clearUp_.ClearTable();
            general_.ResetTableState(true);
            loop_.TableCleared = true;
        }
    }
    StartConnection();
    buttonsState_.ButtonLocked[2] = 0;
    m.AnNiu[2]->Picture = pictures_.ButtonPictureIds[4];
    m.Time_Img->Visible = false;
    m.Number->Visible = false;
}

void Session::BackToLobby() {
    loop_.TableCleared = false;
    LeaveTable();
    general_.ResetTableState(true);
    clearUp_.ClearTable();
    if (rt_.LobbyExists()) {
        forms_.Main.form.State = WindowState::Minimised;
        forms_.Main.form.Touch();
        rt_.RestoreLobby();
    } else {
        rt_.EndProgram(0);
    }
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
            SendLeave();
        }
        forms_.Exit.form.Visible = forms_.Exit.form.Loaded = false;
        forms_.Exit.form.Touch();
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
