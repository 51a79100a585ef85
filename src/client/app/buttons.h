#pragma once
// The nine table buttons AnNiu(0..8) in the bottom-right corner.

#include "ui/core.h"

namespace tg {

class TableButtons {
public:
    explicit TableButtons(Core& core) : core_(core) {}

    // The mouse is over button i: its hover picture.
    void Hover(int button);
    // The mouse moved on to the table: every hovered button back to its normal picture.
    void Unhover();
    // The exit button and the Esc key: show or hide the leave dialog.
    void ToggleExitDialog();

private:
    Core& core_;
};

}  // namespace tg
