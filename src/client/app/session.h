#pragma once
// Leaving the table: the leave dialog, the table-closed notice, the lobby's leave, the way back
// to the lobby, a server gone silent, and the main window's close.

#include <functional>

#include "state/forward.h"

namespace tg {

class General;
class Runtime;
struct Forms;

class PropsBridge;
class Audio;
class TableClearUp;
class LineClose;
class LeaveClearUp;

class Session {
public:
    Session(LoopState& loop, SeatingState& seating, PropsState& propsState, Forms& forms,
            Runtime& rt, LineClose& line, LeaveClearUp& leaveClearUp, PropsBridge& props,
            Audio& audio, TableClearUp& clearUp, General& general)
        : loop_(loop),
          seating_(seating),
          propsState_(propsState),
          forms_(forms),
          rt_(rt),
          line_(line),
          leaveClearUp_(leaveClearUp),
          props_(props),
          audio_(audio),
          clearUp_(clearUp),
          general_(general) {}

    // The lobby asks the table to leave: the server is told when the line is up, and the
    // table is emptied.
    void LeaveForLobby();
    // Runs then at once, or, while a leave waits for its packet and for the line to close,
    // once that leave is done (a join asked for meanwhile would otherwise have its line closed
    // by the leave). A second one asked for meanwhile replaces the first.
    void AfterLeave(std::function<void()> then);
    // The main window is closed.
    void Unload();
    // The leave dialog: leave the table, or stay.
    void LeaveDialogLeave();
    void LeaveDialogCancel();
    // The table-closed notice: back to the lobby, or stay and look at the table.
    void ClosedNoticeBackToLobby();
    void ClosedNoticeStay();
    // Leaves for the lobby: clear-up, then the lobby comes up (or the program ends without it).
    void BackToLobby();
    // The server said nothing for too long in a hand: the table says so and goes back to the
    // lobby (or the program ends without it).
    void GiveUpSilentServer();

private:
    // Runs a leave. The leave waits for its packet and for the line to close, and the lobby's
    // messages are handled meanwhile: what AfterLeave was given then runs once the leave is
    // done, and a second leave is one leave.
    template <typename Leave>
    void Leaving(Leave&& leave);
    // The line closed and the table emptied, ready for the lobby's next table.
    void EmptyTable();

    LoopState& loop_;
    SeatingState& seating_;
    PropsState& propsState_;
    Forms& forms_;
    Runtime& rt_;
    LineClose& line_;
    LeaveClearUp& leaveClearUp_;
    PropsBridge& props_;
    Audio& audio_;
    TableClearUp& clearUp_;
    General& general_;

    bool leaving_ = false;
    std::function<void()> afterLeave_;
};

}  // namespace tg
