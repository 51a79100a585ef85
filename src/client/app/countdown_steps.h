#pragma once
// The timer loop's countdowns on the label beside the banker plate: the user's turn, the
// continue countdown between hands, and the banker pull offer.

#include "state/forward.h"

namespace tg {

struct PictureTables;
class Transport;
struct MainFormView;

class Audio;
class AutoPlay;
class Continuing;

class CountdownSteps {
public:
    CountdownSteps(LoopState& loop, TableState& table, ButtonsState& buttonsState,
                   PictureTables& pictures, MainFormView& main, Transport& net, Audio& audio,
                   AutoPlay& autoPlay, Continuing& continuing)
        : loop_(loop),
          table_(table),
          buttonsState_(buttonsState),
          pictures_(pictures),
          main_(main),
          net_(net),
          audio_(audio),
          autoPlay_(autoPlay),
          continuing_(continuing) {}

    // Once a second: a second less to decide, or the decision taken for the user.
    void TurnCountdownStep();
    // Once a second: a second less, or, when none is left, the table cleared and the next
    // hand asked for.
    void ContinueCountdownStep();
    // Every tick: the pull offer's time runs down, and when it has run out the offer's default
    // answer goes out.
    void PullCountdownStep();

private:
    void ShowCountdown(int seconds, bool withSound);

    LoopState& loop_;
    TableState& table_;
    ButtonsState& buttonsState_;
    PictureTables& pictures_;
    MainFormView& main_;
    Transport& net_;
    Audio& audio_;
    AutoPlay& autoPlay_;
    Continuing& continuing_;
};

}  // namespace tg
