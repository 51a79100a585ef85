#pragma once
// Answering for the user when a decision runs out of time, and the automatic mode.

#include "ui/core.h"

namespace tg {

class PropsBridge;

class AutoPlay {
public:
    AutoPlay(Core& core, PropsBridge& props) : core_(core), props_(props) {}

    // Where F1 was pressed (or the hide button): what closes and whether the turn time drops.
    enum class KeySource { MainWindow, Chat, Pic1, Pic2, Sysmsg, HideButton };

    // The turn countdown reached 0 with no action of the user under way.
    void HandleTimeout();
    // Declines the offer and discards the drawn tile for the user.
    void PlayOnTimeout();
    // F1 and the hide button: the table hides and plays by itself.
    void EnterAutoPlay(KeySource source);

private:
    Core& core_;
    PropsBridge& props_;
};

}  // namespace tg
