#pragma once
#include <cstdint>

namespace tg {

struct AutoPlayState {
    bool AutoPlayMode = false;
    int16_t TimeoutCount = 0;  // decisions in a row that ran out of time
    int16_t TimeoutLimit = 0;  // time-outs after which the mode switches itself on; 0 never
};

}  // namespace tg
