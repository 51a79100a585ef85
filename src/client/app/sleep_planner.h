#pragma once
// The timer loop's sleep: between events the loop sleeps through the ticks in which no step
// would do more than count. After each event Plan puts the next tick off until the first one
// with work (or an outside event), and before each event CatchUp counts the ticks slept
// through, so every step still runs on the tick it would have run on. What the steps would do
// is read from the records alone.

#include <cstdint>

#include "state/forward.h"

namespace tg {

class Runtime;
class Transport;
struct MainFormView;

class SleepPlanner {
public:
    SleepPlanner(LoopState& loop, TableState& table, ButtonsState& buttonsState,
                 PropsState& propsState, MainFormView& main, Runtime& rt, Transport& net)
        : loop_(loop),
          table_(table),
          buttonsState_(buttonsState),
          propsState_(propsState),
          main_(main),
          rt_(rt),
          net_(net) {}

    void CatchUp();
    void Plan();
    // The tick at the planned end of a sleep: whatever of the sleep CatchUp has not counted yet
    // (a timer that fires a little early) is counted now, so that this is the tick with work.
    void EndSleep();

    static constexpr int kTickMs = 50;
    // The longest sleep, in ticks, when nothing at all is due.
    static constexpr int kLongestSleep = 200;

private:
    // How many of the coming ticks would only count, as things stand (0..kLongestSleep).
    int QuietTicks() const;
    int QuietPullTicks() const;
    // What n such ticks do.
    void SkipTicks(int n);
    bool BlinkWouldChangeNothing() const;

    LoopState& loop_;
    TableState& table_;
    ButtonsState& buttonsState_;
    PropsState& propsState_;
    MainFormView& main_;
    Runtime& rt_;
    Transport& net_;

    // The sleep under way: regular tick k would have come at base_ + k * kTickMs; the timer
    // fires at tick skipped_ + 1, after skipped_ quiet ones (0 when it runs at its pace).
    int64_t base_ = 0;
    int skipped_ = 0;
    uint64_t plannedSwitches_ = 0;
};

}  // namespace tg
