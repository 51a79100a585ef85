#pragma once
#include <cstdint>

namespace tg {

struct ReconnectState {
    bool ReconnectAllowed = false;
    int16_t ReconnectAttempts = 0;
    int16_t ReconnectSeconds = 0;
    bool RunActive = false;
};

}  // namespace tg
