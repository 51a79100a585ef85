#include "net/proxy_handshake.h"

#include "net/transport.h"
#include "state/loop_state.h"
#include "state/reconnect_state.h"
#include "state/startup_settings.h"
#include "ui/forms.h"
#include "ui/runtime.h"
#include "wire/lobby_bus.h"
#include "wire/socks5.h"

namespace tg {

namespace socks5 = wire::socks5;

ProxyHandshake::ProxyHandshake(StartupSettings& settings, LoopState& loop, ReconnectState& rejoin,
                               MainFormView& main, Runtime& rt, Transport& net)
    : settings_(settings),
      loop_(loop),
      rejoin_(rejoin),
      main_(main),
      rt_(rt),
      net_(net),
      watch_(rt.ports().pump, "ProxyWatch", kWatchIntervalMs) {
    watch_.OnTick = rt_.Guarded([this] { Watch(); });
}

// Mode 0 connects directly and leaves the login pending; mode 5 goes through the proxy. Any other
// mode starts no connection.
void ProxyHandshake::ConnectToServer() {
    if (settings_.ProxyMode == 0) {
        rt_.ports().socket.Connect(settings_.ServerHost, settings_.ServerPort);
        main_.TimerBong.SetEnabled(true);
        loop_.LoginPending = true;
        loop_.LoginStepCount = 0;
        loop_.LoginWaitSince = -1;
    } else if (settings_.ProxyMode == 5) {
        // The handshake sends the login itself once the proxy is through.
        loop_.LoginPending = false;
        StartProxyConnection();
    }
}

void ProxyHandshake::StartProxyConnection() {
    Socket& socket = rt_.ports().socket;
    net_.ResetRings();
    net_.TransportReady = false;
    net_.ProxyWritePos = net_.ProxyReadPos = 0;
    ProxyStep = Idle;
    if (socket.GetState() != Socket::Closed) socket.Close();
    ++attempts_;
    awaitingSocket_ = true;
    socket.Connect(settings_.ProxyHost, settings_.ProxyPort);
    ArmWatch();
}

void ProxyHandshake::OnSocketConnected() {
    // A direct connection also ends here: only StartProxyConnection sets the flag.
    if (!awaitingSocket_) return;
    awaitingSocket_ = false;
    settings_.LoginInFlight = true;
    ProxyStep = Greet;
    SendProxyStep();
    loop_.ConnectionWatch = true;
    loop_.WatchStepCount = 0;
}

void ProxyHandshake::SendProxyStep() {
    std::vector<uint8_t> message;
    switch (ProxyStep) {
        case Greet:
            message = socks5::Greeting();
            // The step moves to waiting before the bytes go out, so an answer is matched to this
            // request however soon it comes.
            ProxyStep = AwaitMethod;
            break;
        case Authenticate:
            message = socks5::Authentication(settings_.ProxyUser, settings_.ProxyPassword);
            ProxyStep = AwaitAuth;
            break;
        case Connect:
            message = socks5::ConnectRequest(settings_.ServerHost, settings_.ServerPort);
            ProxyStep = AwaitConnect;
            break;
        default:
            return;
    }
    // Each answer is read from the start of the buffer; bytes left over from the previous one are
    // dropped.
    net_.ProxyWritePos = net_.ProxyReadPos = 0;
    rt_.ports().socket.Send(message.data(), message.size());
    ArmWatch();
}

void ProxyHandshake::OnProxyReply() {
    const uint8_t* data = net_.ProxyRing.data() + net_.ProxyReadPos;
    const std::size_t size = static_cast<std::size_t>(net_.ProxyWritePos - net_.ProxyReadPos);
    socks5::Reply reply;
    const char* refusal = nullptr;
    switch (ProxyStep) {
        case AwaitMethod:
            reply = socks5::ReadMethodReply(data, size);
            refusal = "请求代理失败！";
            break;
        case AwaitAuth:
            reply = socks5::ReadAuthReply(data, size);
            refusal = "代理服务器用户验证失败！";
            break;
        case AwaitConnect:
            reply = socks5::ReadConnectReply(data, size);
            refusal = "通过代理连接主站失败！";
            break;
        default:
            return;  // nothing was asked: whatever came is not an answer
    }
    // The read position has not moved, so the next call parses the same answer again from its
    // first byte, with more behind it.
    if (reply.Outcome == socks5::Verdict::Incomplete) return;  // the rest comes later
    if (reply.Outcome == socks5::Verdict::Refused) return Fail(refusal);
    // Steps over the answer alone. If 14 bytes came and the connect reply takes 10, the 4 left
    // belong to the server, and OpenTunnel passes them on.
    net_.ProxyReadPos += static_cast<int32_t>(reply.Length);
    if (ProxyStep == AwaitConnect) return OpenTunnel();
    // A proxy that asks for a password leads to Authenticate; one that does not, or one that has
    // just accepted the password, leads to Connect. Detail counts only in the method reply.
    ProxyStep = ProxyStep == AwaitMethod && reply.Detail == socks5::kMethodPassword ? Authenticate
                                                                                     : Connect;
    SendProxyStep();
}

void ProxyHandshake::OpenTunnel() {
    ProxyStep = Idle;
    watch_.SetEnabled(false);
    net_.TransportReady = true;
    // The tunnel's first bytes may have come with the reply.
    net_.StoreReceived(net_.ProxyRing.data() + net_.ProxyReadPos,
                       static_cast<std::size_t>(net_.ProxyWritePos - net_.ProxyReadPos));
    net_.ProxyReadPos = net_.ProxyWritePos;
    rt_.NotifyLobby(wire::wm::Clear);
    main_.Sysmsg[0]->Clear();
    main_.Sysmsg[0]->AddItem("连接代理服务器成功！");
    // Sent only now: any earlier, the proxy would have taken these bytes as part of the handshake.
    const wire::PacketBytes& login = settings_.LoginPacket;
    rt_.ports().socket.Send(login.data(), login.size());
    main_.TimerBong.SetEnabled(true);
    if (OnTunnelOpen) OnTunnelOpen();
    main_.form.Touch();
}

void ProxyHandshake::Fail(const std::string& text) {
    // The box below waits for the user and lets every other event run meanwhile. So first the
    // attempt is over for good: no step, no watch, the socket closed and no login counted as
    // under way, and no reply, tick or late connect can reach the handshake while the box is
    // up. Only then the box; and only after it, when nothing has started a new attempt in the
    // meantime (the lobby asking to join again), the way back to the lobby.
    ProxyStep = Idle;
    awaitingSocket_ = false;
    watch_.SetEnabled(false);
    rt_.ports().socket.Close();
    settings_.LoginInFlight = false;
    main_.Sysmsg[0]->Clear();
    main_.Sysmsg[0]->AddItem(text);
    main_.form.Touch();
    // During a reconnect run the next attempt follows by itself; the line says why this one
    // failed, and no box piles up per attempt.
    if (rejoin_.RunActive) return;
    const uint64_t attempt = attempts_;
    rt_.ShowMessage(text, main_.lcaption->Caption);
    if (attempts_ != attempt) return;
    // Nothing else would ever take this table anywhere: no login went out, so the connection
    // watch has nothing to watch and no reconnect run may start.
    if (OnGaveUp) OnGaveUp(text);
}

// Ends the handshake quietly: unlike Fail, it leaves the socket open, LoginInFlight as it was and
// the message line untouched.
void ProxyHandshake::Stop() {
    ProxyStep = Idle;
    awaitingSocket_ = false;
    watch_.SetEnabled(false);
}

// Called for the connection and again for each request, so the time limit applies to a single
// step, not to the whole handshake.
void ProxyHandshake::ArmWatch() {
    deadline_ = rt_.ports().pump.NowMs() + kStepWaitMs;
    watch_.SetEnabled(true);
}

void ProxyHandshake::Watch() {
    const int state = rt_.ports().socket.GetState();
    // While connecting, only Closed or Error means failure; other states may still lead to a
    // connection and are left to the deadline. Once the handshake runs, anything but Connected is
    // a lost proxy.
    if (awaitingSocket_) {
        if (state == Socket::Closed || state == Socket::Error) return Fail("连接代理服务器失败！");
    } else if (ProxyStep == Idle) {
        // Nothing is under way, so the timer switches itself off until ArmWatch starts it again.
        watch_.SetEnabled(false);
        return;
    } else if (state != Socket::Connected) {
        return Fail("代理服务器断开了连接！");
    }
    if (rt_.ports().pump.NowMs() >= deadline_)
        Fail(awaitingSocket_ ? "连接代理服务器失败！" : "代理服务器没有应答！");
}

}  // namespace tg
