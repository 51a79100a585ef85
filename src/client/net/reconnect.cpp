#include "net/reconnect.h"

#include "app/records.h"

namespace tg {

void Reconnect::StartRun() {
    ReconnectState& s = core_.R.Rejoin;
    s.RunActive = true;
    s.ReconnectAttempts = 0;
    s.ReconnectSeconds = 0;
}

}  // namespace tg
