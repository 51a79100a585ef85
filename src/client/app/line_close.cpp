#include "app/line_close.h"

#include "net/proxy_handshake.h"
#include "net/reconnect.h"
#include "net/transport.h"
#include "state/hand_state.h"
#include "state/loop_state.h"
#include "state/reconnect_state.h"
#include "state/seating_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "ui/forms.h"
#include "ui/runtime.h"
#include "wire/messages.h"

namespace tg {

namespace {
// The waits of the leave paths let other events run; they are bounded so that a socket that
// never reports closed cannot hold the window forever.
constexpr int kSocketCloseWaitMs = 3000;
}  // namespace

void LineClose::StopTableSteps() {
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
    main_.TimerBong.SetEnabled(false);
    main_.TimerKeepAlive.SetEnabled(false);
}

void LineClose::SendLeave() {
    MainFormView& m = main_;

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

void LineClose::Close() {
    MainFormView& m = main_;
    Socket& socket = rt_.ports().socket;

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
}

}  // namespace tg
