#pragma once
// The user's side of a turn: the raised tile under the pointer, the discard by click, and the
// right click that passes.

#include "ui/core.h"

namespace tg {

class General;
class ClaimSenders;
class ActionButtons;

class OwnTurn {
public:
    OwnTurn(Core& core, General& general, ClaimSenders& senders, ActionButtons& buttons)
        : core_(core), general_(general), senders_(senders), buttons_(buttons) {}

    // MouseMove over MJ_Image(image).
    void Hover(int image);
    // The pointer left the raised tile for the table surface.
    void LowerRaisedTile();
    // MouseDown on MJ_Image(image): discards it when a discard is due.
    void Discard(int image);
    // MouseDown on the table surface.
    void TableMouseDown(bool rightButton);

private:
    Core& core_;
    General& general_;
    ClaimSenders& senders_;
    ActionButtons& buttons_;
};

}  // namespace tg
