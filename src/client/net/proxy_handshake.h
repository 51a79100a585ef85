#pragma once
// Reaching the game server through a SOCKS5 proxy: a small step machine driven by the socket's
// events. When the proxy reports the tunnel open, the login (or rejoin) packet goes out and
// the connection is an ordinary one from then on.

#include <cstdint>
#include <functional>
#include <string>

#include "state/forward.h"
#include "ui/form_timer.h"

namespace tg {

class Runtime;
class Transport;
struct MainFormView;

class ProxyHandshake {
public:
    // The steps: 0 idle, 1 greeting to send, 2 waiting for the method reply, 3 authentication
    // to send, 4 waiting for its reply, 5 connect request to send, 6 waiting for the connect
    // reply. 1, 3 and 5 last only while their message is sent.
    enum Step : uint8_t { Idle = 0, Greet = 1, AwaitMethod = 2, Authenticate = 3, AwaitAuth = 4,
                          Connect = 5, AwaitConnect = 6 };

    // How long the proxy may take to accept the connection, and then to answer each message.
    static constexpr int kStepWaitMs = 10000;
    static constexpr int kWatchIntervalMs = 250;

    ProxyHandshake(StartupSettings& settings, LoopState& loop, ReconnectState& rejoin,
                   MainFormView& main, Runtime& rt, Transport& net);

    // Connects as the settings say: straight to the server (the timer loop's login step sends
    // the login once the socket is up), or through the proxy. Another mode connects nowhere.
    void ConnectToServer();
    // Connects to the proxy; the handshake follows the socket's events.
    void StartProxyConnection();
    // The socket's connect event.
    void OnSocketConnected();
    // Bytes arrived while the handshake runs (the transport is not ready).
    void OnProxyReply();
    // The table is left: a handshake under way is dropped without a word.
    void Stop();

    uint8_t ProxyStep = Idle;
    bool Connecting() const { return awaitingSocket_; }

    // The login went out through the tunnel (set by the client: the props side is told).
    std::function<void()> OnTunnelOpen;
    // The attempt failed outside a reconnect run and the user has read why (set by the client:
    // the table goes back to the lobby).
    std::function<void(const std::string& reason)> OnGaveUp;

private:
    void SendProxyStep();
    void OpenTunnel();
    // A refusal, a silent proxy or a failed connection: the message, and the socket closed.
    void Fail(const std::string& text);
    void ArmWatch();
    void Watch();

    StartupSettings& settings_;
    LoopState& loop_;
    ReconnectState& rejoin_;
    MainFormView& main_;
    Runtime& rt_;
    Transport& net_;
    FormTimer watch_;
    bool awaitingSocket_ = false;
    int64_t deadline_ = 0;
    uint64_t attempts_ = 0;  // connections to the proxy begun
};

}  // namespace tg
