#include "app/session.h"

#include "app/records.h"
#include "audio/audio.h"
#include "net/transport.h"
#include "props/props_bridge.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/layout.h"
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

    for (Control* c : m.operZ) c->Visible = false, c->Enabled = false;
    for (Control* c : m.Speak) c->Visible = false;
    m.Words->Visible = false;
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

void Session::ResetHandDisplay() {
    ClientRecords& r = core_.R;
    MainFormView& m = core_.F.Main;
    r.Table.LastDiscardImage = -1;
    r.Loop.PreviousBlinkImage = -1;
    layout_.SetTileSizes();
    for (Control* c : m.MJ_Image) c->Visible = false;
    for (Control* c : m.Operation) c->Visible = false, c->Enabled = false;
    for (Control* c : {m.KX_Image[0], m.KX_Image[1], m.KXP_Image, m.imgGua}) c->Visible = false;
    for (auto& name : core_.Net.SeatNames) name.clear();
    if (!r.Settings.SpectatorMode) m.Zhuang->Caption.clear();
    m.form.Touch();
}

void Session::ClearTable() {
    MainFormView& m = core_.F.Main;
    for (Control* c : m.MJ_Image) c->Visible = false;
    for (Control* c : m.Operation) c->Visible = false;
    for (Control* c : {m.Time_Img, m.Number, m.ZhiNan, m.Host, m.Zhuang, m.Words})
        c->Visible = false;
    for (int i = 0; i < 3; ++i) m.Speak[i]->Visible = false;
    for (Control* c : m.Chi) c->Visible = false;
    for (Control* c : m.Gang) c->Visible = false;
    core_.F.Talk.Visible = false;
    layout_.ClearUp();
    for (TableState& t = core_.R.Table; SeatHand& s : t.Seats)
        for (TileSlot& slot : s.Slots) slot.Code = 0;
    core_.F.huifu.Visible = false;
    m.lblDifen->Caption = "1";
    for (Control* c : {m.lblDifen, m.imgsezi[0], m.imgsezi[1], m.imgBeishu, m.LbProp, m.lbfont[0],
                       m.lbfont[1], m.lbfont[2]})
        c->Visible = false;
    m.form.ZOrder(*m.Bank, 0);
    m.Bank->Visible = true;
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
            ResetHandDisplay();
            ClearTable();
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

void Session::Unload() {
    audio_.StopMusic();
    audio_.Release();
    if (core_.R.Props.Loaded()) props_.ClosePropsPlugin(1);
    core_.R.Props.Object = nullptr;
    core_.Rt.EndProgram(0);
}

}  // namespace tg
