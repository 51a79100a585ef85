#include "app/session.h"

#include "app/records.h"
#include "audio/audio.h"
#include "net/transport.h"
#include "props/props_bridge.h"
#include "table/general.h"
#include "ui/forms.h"
#include "settlement/records.h"
#include "table/clear_up.h"
#include "ui/runtime.h"
#include "wire/lobby_bus.h"

namespace tg {

namespace {
// The waits of the leave paths let other events run; they are bounded so that a socket that
// never reports closed cannot hold the window forever.
constexpr int kSocketCloseWaitMs = 3000;
}  // namespace

void Session::SendLeave() {
    ClientRecords& r = core_.R;
    Transport& net = core_.Net;
    MainFormView& m = core_.F.Main;

    wire::PacketBytes leave{};
    leave[wire::kCommandLow] = wire::cmd::TableStatus;
    leave[wire::kSeatByte] = r.Table.Seats[0].SeatMask;

    net.SendPending = false;
    net.DataArrived = false;
    r.Loop.LoginPending = false;
    r.Loop.BlinkEnabled = false;
    r.Loop.ConnectionWatch = false;
    r.Loop.TurnCountdownOn = false;
    r.Loop.ContinueCountdownOn = false;
    r.Loop.AnnounceShown = false;
    r.Loop.WatchStepCount = 0;
    m.TimerBong.SetEnabled(false);
    m.TimerKeepAlive.SetEnabled(false);
    core_.Rt.ports().socket.Send(leave.data(), leave.size());
    core_.Rt.WaitMs(r.Hand.Rejoined ? 800 : 400);

    r.Rejoin.ReconnectAllowed = false;
    m.LblShuffle->Visible = false;
    m.ImgShuffle->Visible = false;
    m.TimerShuffle.SetEnabled(false);
    r.Seating.ShufflePending = false;
    r.Seating.ShuffleRunning = false;
    m.WebBrowser2->Visible = false;
}

void Session::LeaveTable() {
    ClientRecords& r = core_.R;
    Transport& net = core_.Net;
    MainFormView& m = core_.F.Main;
    Socket& socket = core_.Rt.ports().socket;

    r.Loop.HandInProgress = false;
    r.Buttons.ButtonLocked[2] = -1;

    net.SendPending = false;
    net.DataArrived = false;
    r.Loop.LoginPending = false;
    r.Loop.BlinkEnabled = false;
    r.Loop.ConnectionWatch = false;
    r.Loop.TurnCountdownOn = false;
    r.Loop.ContinueCountdownOn = false;
    r.Loop.AnnounceShown = false;
    r.Loop.DeferIncoming = false;
    r.Loop.WatchStepCount = 0;
    r.Loop.PullPhase = 0;
    r.Loop.PullTicks = 0;

    m.TimerBong.SetEnabled(false);
    m.TimerKeepAlive.SetEnabled(false);
    m.Sysmsg[0]->Clear();
    m.Sysmsg[1]->Clear();
    socket.Close();
    r.Settings.LoginInFlight = false;
    core_.Rt.WaitUntil([&] { return socket.GetState() != Socket::Connected; }, kSocketCloseWaitMs);

    for (int pos = 0; pos < 4; ++pos) {
        m.Tou[pos]->Picture.reset();
        m.Nid[pos]->Caption.clear();
        m.Cash[pos]->Caption.clear();
        m.Level[pos]->Caption.clear();
        r.Table.Seats[pos].Name.clear();
        r.Table.Seats[pos].SeatMask = 0;
        r.Seating.Players[pos] = PlayerInfo{};
    }

    Forms& forms = core_.F;
    for (int pos = 0; pos < 4; ++pos) {
        forms.Hero.Tou[static_cast<std::size_t>(pos)]->Picture.reset();
        forms.Hero.ID[static_cast<std::size_t>(pos)]->Caption.clear();
        forms.Hero.Grade[static_cast<std::size_t>(pos)]->Clear();
        forms.Hero.sumScore[static_cast<std::size_t>(pos)]->Caption.clear();
        forms.Score.Tou[static_cast<std::size_t>(pos)]->Picture.reset();
        forms.Score.ID[static_cast<std::size_t>(pos)]->Caption.clear();
        forms.Score.State[static_cast<std::size_t>(pos)]->Clear();
        forms.Score.State[static_cast<std::size_t>(pos + 4)]->Clear();
        m.OK[static_cast<std::size_t>(pos)]->Visible = false;
    }
    forms.Hero.Num->Clear();
    forms.Hero.form.Visible = forms.Score.form.Visible = false;
    records_.DeleteFile();

    for (Control* c : m.operZ) c->Visible = false, c->Enabled = false;
    for (Control* c : m.Speak) c->Visible = false;
    m.Words->Visible = false;
    r.Seating.ArrivalCount = 0;
    r.Loop.HandInProgress = false;
    r.Loop.TableCleared = false;

    if (r.Props.Loaded()) props_.ClosePropsPlugin(0);

    m.Chat->Caption.clear();
    m.form.State = WindowState::Minimised;
    r.Auto.TimeoutCount = 0;
    r.Auto.AutoPlayMode = false;
    r.Hand.HandsPlayed = 0;

    m.AnNiu[2]->Picture = r.Pictures.ButtonPictureIds[4];
    r.Buttons.ContinueNeverPressed = true;
    m.form.Touch();
}

void Session::LeaveIfIdle() {
    ClientRecords& r = core_.R;
    if (core_.Rt.ports().socket.GetState() == Socket::Connected) {
        r.Loop.ConnectionWatch = false;
        r.Loop.WatchStepCount = 0;
        SendLeave();
    }
    LeaveTable();
}

bool Session::OnLobbyMessage(int message) {
    ClientRecords& r = core_.R;
    Runtime& rt = core_.Rt;
    switch (message) {
        case wire::wm::HandQuery:
            if (rt.LobbyExists())
                rt.NotifyLobby(r.Loop.HandInProgress ? wire::wm::HandQuery : wire::wm::User);
            return true;
        case wire::wm::Clear:
            if (!rt.LobbyExists()) return true;
            if (r.Settings.LoginInFlight) {
                rt.NotifyLobby(wire::wm::LoginUnderWay);
            } else if (r.Loop.HandInProgress) {
                rt.NotifyLobby(wire::wm::HandQuery);
            } else {
                LeaveIfIdle();
                rt.NotifyLobby(wire::wm::User);
            }
            return true;
        case wire::wm::User:
            LeaveIfIdle();
            return true;
        case wire::wm::EndSession:
            JoinAgain();
            return true;
        default:
            return false;
    }
}

void Session::StartConnection() {
    ClientRecords& r = core_.R;
    StartupSettings& s = r.Settings;
    if (s.ProxyMode == 0) {
        core_.Rt.ports().socket.Connect(s.ServerHost, s.ServerPort);
        core_.F.Main.TimerBong.SetEnabled(true);
        r.Loop.LoginPending = true;
        r.Loop.LoginStepCount = 0;
    } else if (s.ProxyMode == 5) {
        r.Loop.LoginPending = false;
        // The SOCKS5 handshake sends the login itself once the proxy is through.
    }
}

void Session::JoinAgain() {
    ClientRecords& r = core_.R;
    MainFormView& m = core_.F.Main;
    Socket& socket = core_.Rt.ports().socket;
    core_.Net.TransportReady = true;
    r.Settings.LoginInFlight = true;
    if (r.Settings.ProxyMode == 0) {
        core_.Net.ResetRings();
        if (socket.GetState() != Socket::Closed) socket.Close();
        if (!r.Loop.TableCleared) {
            clearUp_.ResetHandDisplay();
            clearUp_.ClearTable();
            ResetTableState(core_, true);
            r.Loop.TableCleared = true;
        }
    }
    StartConnection();
    r.Buttons.ButtonLocked[2] = 0;
    m.AnNiu[2]->Picture = r.Pictures.ButtonPictureIds[4];
    m.Time_Img->Visible = false;
    m.Number->Visible = false;
}

void Session::BackToLobby() {
    ClientRecords& r = core_.R;
    r.Loop.TableCleared = false;
    LeaveTable();
    ResetTableState(core_, true);
    clearUp_.ClearTable();
    if (core_.Rt.LobbyExists()) {
        core_.F.Main.form.State = WindowState::Minimised;
        core_.F.Main.form.Touch();
        core_.Rt.RestoreLobby();
    } else {
        core_.Rt.EndProgram(0);
    }
}

void Session::LeaveDialogLeave() {
    ClientRecords& r = core_.R;
    if (r.Props.Loaded()) {
        props_.UpdataMyProp();
        core_.Rt.WaitMs(250);
    }
    r.Loop.HandInProgress = false;
    if (core_.Rt.ports().socket.GetState() == Socket::Connected) {
        r.Loop.ConnectionWatch = false;
        r.Loop.WatchStepCount = 0;
        SendLeave();
    }
    core_.F.Exit.form.Visible = core_.F.Exit.form.Loaded = false;
    core_.F.Exit.form.Touch();
    BackToLobby();
}

void Session::LeaveDialogCancel() {
    core_.F.Exit.form.Visible = core_.F.Exit.form.Loaded = false;
    core_.F.Exit.form.Touch();
}

void Session::ClosedNoticeBackToLobby() {
    core_.F.OtherExit.form.Visible = core_.F.OtherExit.form.Loaded = false;
    core_.F.OtherExit.form.Touch();
    BackToLobby();
}

void Session::ClosedNoticeStay() {
    ClientRecords& r = core_.R;
    if (r.Loop.HandInProgress) return;
    r.Seating.TableGone = true;
    core_.F.Main.form.State = WindowState::Normal;
    core_.F.OtherExit.form.Visible = core_.F.OtherExit.form.Loaded = false;
    core_.F.OtherExit.form.Touch();
    core_.F.Main.form.Touch();
}

void Session::Unload() {
    audio_.StopMusic();
    audio_.Release();
    if (core_.R.Props.Loaded()) props_.ClosePropsPlugin(1);
    core_.R.Props.Object = nullptr;
    core_.Rt.EndProgram(0);
}

}  // namespace tg
