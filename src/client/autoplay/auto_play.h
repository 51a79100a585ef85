#pragma once
// Answering for the user when a decision runs out of time, and the automatic mode.

#include "ui/core.h"

namespace tg {

class AutoPlay {
public:
    explicit AutoPlay(Core& core) : core_(core) {}

    // The turn countdown reached 0 with no action of the user under way.
    void HandleTimeout();
    // Declines the offer and discards the drawn tile for the user.
    void PlayOnTimeout() {}
    // F1 and the hide button.
    void EnterAutoPlay() {}

private:
    Core& core_;
};

}  // namespace tg
