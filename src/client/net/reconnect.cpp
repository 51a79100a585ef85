#include "net/reconnect.h"

#include "state/reconnect_state.h"

namespace tg {

void Reconnect::StartRun() {
    ReconnectState& s = rejoin_;
    s.RunActive = true;
    s.ReconnectAttempts = 0;
    s.ReconnectSeconds = 0;
}

}  // namespace tg
