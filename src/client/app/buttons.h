#pragma once
// The nine table buttons AnNiu(0..8) in the bottom-right corner.

#include <functional>

#include "state/forward.h"

namespace tg {

struct PictureTables;
class General;
class Runtime;
class Transport;
class WebPanels;
struct Forms;

class TableClearUp;
class Session;
class Records;
class AutoPlay;
class PropsBridge;
class Form;

class TableButtons {
public:
    TableButtons(StartupSettings& settings, LoopState& loop, TableState& table,
                 SeatingState& seating, HandState& hand, ButtonsState& buttonsState,
                 PictureTables& pictures, Forms& forms, Runtime& rt, Transport& net, WebPanels& web,
                 TableClearUp& clearUp, Session& session, Records& records, AutoPlay& autoPlay,
                 PropsBridge& props, General& general)
        : settings_(settings),
          loop_(loop),
          table_(table),
          seating_(seating),
          hand_(hand),
          buttonsState_(buttonsState),
          pictures_(pictures),
          forms_(forms),
          rt_(rt),
          net_(net),
          web_(web),
          clearUp_(clearUp),
          session_(session),
          records_(records),
          autoPlay_(autoPlay),
          props_(props),
          general_(general) {}

    // Click on AnNiu(i).
    void Click(int button);
    // The mouse is over button i: its hover picture.
    void Hover(int button);
    // The mouse moved on to the table: every hovered button back to its normal picture.
    void Unhover();
    // The exit button and the Esc key: show or hide the leave dialog.
    void ToggleExitDialog();

    // The rules page, in the program's own tree beside the sounds.
    static constexpr const char* kRulesPage = "common/rules.html";

private:
    void Continue();
    // Shows the rules page over the table, or hides it.
    void ToggleRulesPage();
    void CentreOnTable(Form& form);
    // The record boards: one shows (filled first) or hides, the other always hides.
    void ToggleBoard(Form& board, Form& other, const std::function<void()>& fill);

    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    SeatingState& seating_;
    HandState& hand_;
    ButtonsState& buttonsState_;
    PictureTables& pictures_;
    Forms& forms_;
    Runtime& rt_;
    Transport& net_;
    WebPanels& web_;
    TableClearUp& clearUp_;
    Session& session_;
    Records& records_;
    AutoPlay& autoPlay_;
    PropsBridge& props_;
    General& general_;
};

}  // namespace tg
