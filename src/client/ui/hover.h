#pragma once
// Pictures that change while the mouse is over them and change back when it moves on.

#include "ui/core.h"

namespace tg {

class HoverFeedback {
public:
    explicit HoverFeedback(Core& core) : core_(core) {}

    void OverPullOption(int index);  // operZ(index)
    void OverBank();
    void OverWord(int which);  // imgword1 (1) or imgword2 (2)
    void OverLocationStrip();  // imgLocation: every strip picture back to normal
    void OverTitleButton(int which);  // ImgClose (0) or ImgMin (1)

    // The mouse moved on to the table surface.
    void RestorePullOption();
    void RestoreTitleButtons();
    void RestoreBank();
    void HideInformationCard();

    // Tool tips of the stake indicators.
    void RefreshStakeTips();

private:
    Core& core_;
};

}  // namespace tg
