#pragma once
// The continue prompt between hands: armed when a hand is over (with the seat shuffle's panel
// when the server runs it, and the wealth multiplier of the next hand), and again when someone
// leaves between hands.

#include "state/forward.h"
#include "wire/server_events.h"

namespace tg {

class WebPanels;
struct MainFormView;

class Seating;

class ContinuePrompt {
public:
    ContinuePrompt(StartupSettings& settings, LoopState& loop, TableState& table,
                   SeatingState& seating, HandState& hand, ButtonsState& buttonsState,
                   AutoPlayState& autoState, MainFormView& main, WebPanels& web,
                   Seating& seatingRoom)
        : settings_(settings),
          loop_(loop),
          table_(table),
          seating_(seating),
          hand_(hand),
          buttonsState_(buttonsState),
          autoState_(autoState),
          main_(main),
          web_(web),
          seatingRoom_(seatingRoom) {}

    void HandOver(const wire::ev::HandOver& over);  // TableStatus sub-code 0
    // Someone left: a prompt the table owes starts its countdown now (10 s when the server
    // asks for the short one, else 15; 1 s under automatic play), and the next leave or end
    // of hand owes one again.
    void ContinueAfterLeave(bool shortCountdown);

private:
    // The countdown and number placed below the banker plate.
    void PlaceCountdown();

    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    SeatingState& seating_;
    HandState& hand_;
    ButtonsState& buttonsState_;
    AutoPlayState& autoState_;
    MainFormView& main_;
    WebPanels& web_;
    Seating& seatingRoom_;
};

}  // namespace tg
