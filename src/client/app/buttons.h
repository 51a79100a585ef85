#pragma once
// The nine table buttons AnNiu(0..8) in the bottom-right corner.

#include <functional>

#include "ui/core.h"

namespace tg {

class TableClearUp;
class Session;
class Records;
class AutoPlay;
class PropsBridge;
class Form;

class TableButtons {
public:
    TableButtons(Core& core, TableClearUp& clearUp, Session& session, Records& records, AutoPlay& autoPlay,
                 PropsBridge& props)
        : core_(core), clearUp_(clearUp), session_(session), records_(records), autoPlay_(autoPlay), props_(props) {}

    // Click on AnNiu(i).
    void Click(int button);
    // The mouse is over button i: its hover picture.
    void Hover(int button);
    // The mouse moved on to the table: every hovered button back to its normal picture.
    void Unhover();
    // The exit button and the Esc key: show or hide the leave dialog.
    void ToggleExitDialog();

    // The operator's rules page.
    static constexpr const char* kRulesPage = "http://www.kexi.example/rules";

private:
    void Continue();
    void CentreOnTable(Form& form);
    // The record boards: one shows (filled first) or hides, the other always hides.
    void ToggleBoard(Form& board, Form& other, const std::function<void()>& fill);

    Core& core_;
    TableClearUp& clearUp_;
    Session& session_;
    Records& records_;
    AutoPlay& autoPlay_;
    PropsBridge& props_;
};

}  // namespace tg
