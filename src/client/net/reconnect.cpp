/*
 * Runs the attempts to get back to the table after the line drops, with two timers that hand over
 * to each other. StartRun arms TimerReconnect, whose ticks bring the seconds shown down to zero
 * and then arm TimerCount. A TimerCount tick ends the run when the line is through, starts another
 * attempt, or gives up at the limit. The attempt count lives in ReconnectState, so it can outlast
 * a single run.
 */
#include "net/reconnect.h"

#include <string>

#include "net/proxy_handshake.h"
#include "net/transport.h"
#include "state/reconnect_state.h"
#include "state/startup_settings.h"
#include "ui/forms.h"
#include "ui/runtime.h"
#include "wire/messages.h"

namespace tg {

Reconnect::Reconnect(StartupSettings& settings, ReconnectState& rejoin, Forms& forms, Runtime& rt,
                     Transport& net, ProxyHandshake& proxy)
    : settings_(settings),
      rejoin_(rejoin),
      forms_(forms),
      rt_(rt),
      net_(net),
      proxy_(proxy) {
    ReconnectView& w = forms_.Reconnecting;
    w.TimerReconnect.OnTick = rt_.Guarded([this] { TimerReconnectTick(); });
    w.TimerCount.OnTick = rt_.Guarded([this] { TimerCountTick(); });
}

void Reconnect::ShowSeconds() {
    forms_.Reconnecting.lbTime->Caption = std::to_string(rejoin_.ReconnectSeconds) + " 秒后自动重连";
}

void Reconnect::StartRun() {
    ReconnectState& s = rejoin_;
    ReconnectView& w = forms_.Reconnecting;
    if (s.RunActive) return;
    s.RunActive = true;
    // A line that comes up and drops again before any rejoin was accepted goes on counting the
    // same attempts; otherwise a server that accepts connections and drops them would be
    // retried for ever.
    if (!s.RejoinUnanswered) s.ReconnectAttempts = 0;
    // Starting from 0 makes the first tick count to -1, which is not above 0, so TimerCount is
    // armed on that very tick.
    s.ReconnectSeconds = 0;
    w.form.Loaded = true;
    w.form.Visible = false;
    ShowSeconds();
    w.TimerCount.SetEnabled(false);
    w.TimerReconnect.SetEnabled(true);
}

void Reconnect::StopRun() {
    ReconnectView& w = forms_.Reconnecting;
    w.TimerReconnect.SetEnabled(false);
    w.TimerCount.SetEnabled(false);
    w.form.Loaded = false;
    rejoin_.RunActive = false;
}

void Reconnect::TimerReconnectTick() {
    ReconnectState& s = rejoin_;
    ReconnectView& w = forms_.Reconnecting;
    --s.ReconnectSeconds;
    ShowSeconds();
    if (s.ReconnectSeconds > 0) return;
    w.TimerReconnect.SetEnabled(false);
    s.ReconnectSeconds = 0;
    ShowSeconds();
    w.TimerCount.SetEnabled(true);
}

void Reconnect::TimerCountTick() {
    ReconnectState& s = rejoin_;
    // Connected means through to the game server: with a proxy, the tunnel is open too.
    if (rt_.ports().socket.GetState() == Socket::Connected && net_.TransportReady) return StopRun();
    if (s.ReconnectAttempts < kMaxAttempts) {
        ++s.ReconnectAttempts;
        StartRejoin();
        return;
    }
    // StopRun comes before the message so that both timers are off and no tick starts another
    // attempt behind it.
    StopRun();
    rt_.ShowMessage("重连失败，请检查您的网络！");
    rt_.RestoreLobby();
    rt_.EndProgram(0);
}

void Reconnect::StartRejoin() {
    MainFormView& m = forms_.Main;
    Socket& socket = rt_.ports().socket;
    m.Sysmsg[0]->Clear();
    m.Sysmsg[1]->Clear();
    m.Sysmsg[0]->AddItem("正在重新连接服务器...");
    m.form.Touch();

    // The rejoin packet is built over the login packet, so it goes out in the login's place once
    // the connection is up.
    wire::msg::MakeRejoin(settings_.LoginPacket, net_.SessionKey, net_.ReconnectKey);
    rejoin_.RejoinUnanswered = true;
    net_.TransportReady = true;
    socket.Close();
    // Whole packets already received stay in the ring for decoding; only the cut-off tail goes.
    net_.DropPartialPacket();

    proxy_.ConnectToServer();
}

}  // namespace tg
