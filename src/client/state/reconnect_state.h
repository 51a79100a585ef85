#pragma once
#include <cstdint>

namespace tg {

struct ReconnectState {
    bool ReconnectAllowed = false;
    int16_t ReconnectAttempts = 0;  // attempts made in the current run, 0..21
    int16_t ReconnectSeconds = 0;   // the reconnect window's countdown
    bool RunActive = false;
    // A rejoin packet has been sent and the server has not accepted it yet.
    bool RejoinUnanswered = false;
};

}  // namespace tg
