#pragma once
// Going on to the next hand: the continue button (AnNiu(2)), and the continue request that the
// button and the continue countdown's end both send.

#include "state/forward.h"

namespace tg {

struct PictureTables;
class General;
class Transport;
class WebPanels;
struct MainFormView;

class Session;
class TableClearUp;

class Continuing {
public:
    Continuing(LoopState& loop, TableState& table, SeatingState& seating,
               ButtonsState& buttonsState, PictureTables& pictures, MainFormView& main,
               Transport& net, WebPanels& web, Session& session, TableClearUp& clearUp,
               General& general)
        : loop_(loop),
          table_(table),
          seating_(seating),
          buttonsState_(buttonsState),
          pictures_(pictures),
          main_(main),
          net_(net),
          web_(web),
          session_(session),
          clearUp_(clearUp),
          general_(general) {}

    // A click on the continue button: back to the lobby from a table that has gone, otherwise
    // (unless the button is locked) the button pressed and the next hand asked for.
    void Press();
    // Asks the server for the next hand: the last hand cleared from the table first (unless it
    // is already), then the continue request, then the seat shuffle's display when one is due.
    void AskToContinue();

private:
    void StartShuffleDisplay();

    LoopState& loop_;
    TableState& table_;
    SeatingState& seating_;
    ButtonsState& buttonsState_;
    PictureTables& pictures_;
    MainFormView& main_;
    Transport& net_;
    WebPanels& web_;
    Session& session_;
    TableClearUp& clearUp_;
    General& general_;
};

}  // namespace tg
