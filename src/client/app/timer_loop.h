#pragma once
// The 50 ms tick that drives the whole table: it runs each step on its period (the send and
// receive steps, the login and the connection watch, the countdowns, the blinking, the speech
// bubbles, the announcement, the props service) and sleeps through the ticks with no work.

#include "state/forward.h"

namespace tg {

struct PictureTables;
class Transport;
struct MainFormView;

class PropsBridge;
class SleepPlanner;
class TransferSteps;
class ConnectionSteps;
class CountdownSteps;

class TimerLoop {
public:
    TimerLoop(LoopState& loop, TableState& table, ButtonsState& buttonsState,
              PropsState& propsState, PictureTables& pictures, MainFormView& main, Transport& net,
              PropsBridge& props, SleepPlanner& planner, TransferSteps& transfer,
              ConnectionSteps& connection, CountdownSteps& countdowns)
        : loop_(loop),
          table_(table),
          buttonsState_(buttonsState),
          propsState_(propsState),
          pictures_(pictures),
          main_(main),
          net_(net),
          props_(props),
          planner_(planner),
          transfer_(transfer),
          connection_(connection),
          countdowns_(countdowns) {}

    void TimerBong();

private:
    void BlinkStep();
    void BubbleStep();
    void AnnounceStep();
    void PropsStep();

    LoopState& loop_;
    TableState& table_;
    ButtonsState& buttonsState_;
    PropsState& propsState_;
    PictureTables& pictures_;
    MainFormView& main_;
    Transport& net_;
    PropsBridge& props_;
    SleepPlanner& planner_;
    TransferSteps& transfer_;
    ConnectionSteps& connection_;
    CountdownSteps& countdowns_;
};

}  // namespace tg
