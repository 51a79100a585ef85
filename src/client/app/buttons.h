#pragma once
// The nine table buttons AnNiu(0..8) in the bottom-right corner: what a click does, and the
// pictures the mouse over them brings.

#include <functional>

#include "state/forward.h"

namespace tg {

struct PictureTables;
class Runtime;
class WebPanels;
struct Forms;
struct MainFormView;

class Records;
class AutoPlay;
class PropsBridge;
class Continuing;
class Form;

class TableButtons {
public:
    TableButtons(StartupSettings& settings, LoopState& loop, SeatingState& seating,
                 HandState& hand, Forms& forms, Runtime& rt, WebPanels& web, Records& records,
                 AutoPlay& autoPlay, PropsBridge& props, Continuing& continuing)
        : settings_(settings),
          loop_(loop),
          seating_(seating),
          hand_(hand),
          forms_(forms),
          rt_(rt),
          web_(web),
          records_(records),
          autoPlay_(autoPlay),
          props_(props),
          continuing_(continuing) {}

    // Click on AnNiu(i).
    void Click(int button);
    // The exit button and the Esc key: show or hide the leave dialog.
    void ToggleExitDialog();

private:
    // Shows the rules page over the table, or hides it.
    void ToggleRulesPage();
    void CentreOnTable(Form& form);
    // The record boards: one shows (filled first) or hides, the other always hides.
    void ToggleBoard(Form& board, Form& other, const std::function<void()>& fill);

    StartupSettings& settings_;
    LoopState& loop_;
    SeatingState& seating_;
    HandState& hand_;
    Forms& forms_;
    Runtime& rt_;
    WebPanels& web_;
    Records& records_;
    AutoPlay& autoPlay_;
    PropsBridge& props_;
    Continuing& continuing_;
};

// The buttons' pictures under the mouse.
class ButtonHover {
public:
    ButtonHover(HandState& hand, ButtonsState& buttonsState, PictureTables& pictures,
                MainFormView& main)
        : hand_(hand), buttonsState_(buttonsState), pictures_(pictures), main_(main) {}

    // The mouse is over button i: its hover picture.
    void Hover(int button);
    // The mouse moved on to the table: every hovered button back to its normal picture.
    void Unhover();

private:
    HandState& hand_;
    ButtonsState& buttonsState_;
    PictureTables& pictures_;
    MainFormView& main_;
};

}  // namespace tg
