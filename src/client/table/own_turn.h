#pragma once
// The user's side of a turn: the raised tile under the pointer, the discard by click, and the
// right click that passes.

#include "state/forward.h"

namespace tg {

struct Forms;

class General;
class ClaimSenders;
class ActionButtons;

class OwnTurn {
public:
    OwnTurn(StartupSettings& settings, LoopState& loop, TableState& table,
            ButtonsState& buttonsState, AutoPlayState& autoState, Forms& forms, General& general,
            ClaimSenders& senders, ActionButtons& buttons)
        : settings_(settings),
          loop_(loop),
          table_(table),
          buttonsState_(buttonsState),
          autoState_(autoState),
          forms_(forms),
          general_(general),
          senders_(senders),
          buttons_(buttons) {}

    // MouseMove over MJ_Image(image).
    void Hover(int image);
    // The pointer left the raised tile for the table surface.
    void LowerRaisedTile();
    // MouseDown on MJ_Image(image): discards it when a discard is due.
    void Discard(int image);
    // MouseDown on the table surface.
    void TableMouseDown(bool rightButton);

    // The keyboard's way along the user's row while a discard is due: the tile step places to
    // the right (negative: left) of the raised one is raised as the pointer raises it (Hover);
    // with none raised, Right raises the first tile and Left the last (the drawn one). The row's
    // ends stop it. False when no discard is due or the row has no tile to raise.
    bool StepRaisedTile(int step);
    // The user's concealed tile raised now (its MJ_Image index), -1 when none.
    int RaisedImage() const;

private:
    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    ButtonsState& buttonsState_;
    AutoPlayState& autoState_;
    Forms& forms_;
    General& general_;
    ClaimSenders& senders_;
    ActionButtons& buttons_;
};

}  // namespace tg
