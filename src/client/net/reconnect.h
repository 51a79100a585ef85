#pragma once
// Coming back to the same seat after the connection dropped: an attempt every three seconds,
// up to 21, each sending the rejoin packet with the two keys the server handed out; then the
// table gives up and hands the user back to the lobby.

#include "state/forward.h"

namespace tg {

class ProxyHandshake;
class Runtime;
class Transport;
struct Forms;

class Reconnect {
public:
    static constexpr int kMaxAttempts = 21;

    Reconnect(StartupSettings& settings, ReconnectState& rejoin, Forms& forms, Runtime& rt,
              Transport& net, ProxyHandshake& proxy);

    // The connection watch found the socket dead and the server allows a rejoin: the reconnect
    // window is loaded (hidden) and the run starts. A run already under way goes on as it is.
    void StartRun();
    // One attempt: the rejoin packet, a fresh connection (through the proxy when there is one).
    void StartRejoin();
    // The user left the table: a run under way ends without a word.
    void StopRun();

    void TimerReconnectTick();
    void TimerCountTick();

private:
    void ShowSeconds();

    StartupSettings& settings_;
    ReconnectState& rejoin_;
    Forms& forms_;
    Runtime& rt_;
    Transport& net_;
    ProxyHandshake& proxy_;
};

}  // namespace tg
