#pragma once
// Coming back to the same seat after the connection dropped.

namespace tg {

struct ReconnectState;
class Reconnect {
public:
    explicit Reconnect(ReconnectState& rejoin) : rejoin_(rejoin) {}

    // The connection watch found the socket dead and the server allows a rejoin.
    void StartRun();

private:
    ReconnectState& rejoin_;
};

}  // namespace tg
