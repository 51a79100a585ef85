#include "app/connection_steps.h"

#include "net/reconnect.h"
#include "net/transport.h"
#include "props/props_bridge.h"
#include "state/loop_state.h"
#include "state/reconnect_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "ui/runtime.h"
#include "wire/lobby_bus.h"
#include "wire/messages.h"

namespace tg {

void ConnectionSteps::LoginStep() {
    LoopState& l = loop_;
    Socket& socket = rt_.ports().socket;
    const int64_t now = rt_.ports().pump.NowMs();

    if (l.LoginWaitSince < 0) {
        l.LoginWaitSince = now;
        rt_.NotifyLobby(wire::wm::EndSession);
        if ((wire::msg::ReadClient(settings_.LoginPacket).Command & 0xFF) == wire::cmd::Rejoin)
            rt_.SleepMs(10);
    }
    const int state = socket.GetState();
    if (state != Socket::Connected) {
        // Still connecting: the next login step looks again. Nothing waits inside the tick,
        // so the reconnect run's timers and the user's input go on meanwhile.
        if (state == Socket::Connecting && now - l.LoginWaitSince < kConnectWaitMs) {
            l.LoginStepCount = 0;
            return;
        }
        // No connection: leave the attempt to the connection watch, which reconnects when
        // the server allows it and otherwise keeps the user at an empty table.
        l.ConnectionWatch = true;
        l.WatchStepCount = 0;
        l.LoginPending = false;
        l.LoginStepCount = 0;
        l.LoginWaitSince = -1;
        return;
    }
    settings_.LoginInFlight = true;
    socket.Send(settings_.LoginPacket.data(), settings_.LoginPacket.size());
    l.ConnectionWatch = true;
    l.WatchStepCount = 0;
    l.LoginPending = false;
    l.LoginStepCount = 0;
    l.LoginWaitSince = -1;
    props_.TellConnection(true);
}

void ConnectionSteps::ConnectionWatchStep() {
    LoopState& l = loop_;
    if (rt_.ports().socket.GetState() != Socket::Connected) {
        props_.TellConnection(false);
        if (!rt_.LobbyExists()) rt_.EndProgram(0);
        if (rejoin_.ReconnectAllowed) {
            l.LoggedIn = false;
            l.ConnectionWatch = false;
            reconnect_.StartRun();
        }
    }
    l.WatchStepCount = 0;
}

void ConnectionSteps::KeepAlive() {
    net_.Send(wire::msg::KeepAlive(table_.Seats[0].SeatMask));
}

}  // namespace tg
