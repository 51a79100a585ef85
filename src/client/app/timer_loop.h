#pragma once
// The 50 ms tick that drives the whole table, and the keep-alive timer.

#include <cstdint>

#include "state/forward.h"

namespace tg {

struct PictureTables;
class General;
class Runtime;
class Transport;
class WebPanels;
struct MainFormView;

class Dispatcher;
class AutoPlay;
class Reconnect;
class Session;
class TableClearUp;
class PropsBridge;
class Audio;

class TimerLoop {
public:
    TimerLoop(StartupSettings& settings, LoopState& loop, TableState& table, SeatingState& seating,
              ButtonsState& buttonsState, ReconnectState& rejoin, PropsState& propsState,
              PictureTables& pictures, MainFormView& main, Runtime& rt, Transport& net,
              WebPanels& web, Dispatcher& dispatcher, AutoPlay& autoPlay, Reconnect& reconnect,
              Session& session, TableClearUp& clearUp, PropsBridge& props, Audio& audio,
              General& general)
        : settings_(settings),
          loop_(loop),
          table_(table),
          seating_(seating),
          buttonsState_(buttonsState),
          rejoin_(rejoin),
          propsState_(propsState),
          pictures_(pictures),
          main_(main),
          rt_(rt),
          net_(net),
          web_(web),
          dispatcher_(dispatcher),
          autoPlay_(autoPlay),
          reconnect_(reconnect),
          session_(session),
          clearUp_(clearUp),
          props_(props),
          audio_(audio),
          general_(general) {}

    void TimerBong();
    void TimerKeepAlive();

    // The loop sleeps through the ticks in which no step would do more than count: after each
    // event Plan puts the next tick off until the first one with work (or an outside event),
    // and before each event CatchUp counts the ticks slept through, so every step still runs
    // on the tick it would have run on.
    void CatchUp();
    void Plan();

    static constexpr int kTickMs = 50;
    // The longest sleep, in ticks, when nothing at all is due.
    static constexpr int kLongestSleep = 200;

    // How long the login step waits for the connection before it gives up for this attempt.
    static constexpr int kConnectWaitMs = 30000;

private:
    void SendStep();
    void ReceiveStep();
    void LoginStep();
    void BlinkStep();
    void TurnCountdownStep();
    void ContinueCountdownStep();
    void BubbleStep();
    void PullCountdownStep();
    void ConnectionWatchStep();
    void AnnounceStep();
    void PropsStep();
    void ShowCountdown(int seconds, bool withSound);
    void StartShuffleDisplay();
    // How many of the coming ticks would only count, as things stand (0..kLongestSleep).
    int QuietTicks() const;
    int QuietPullTicks() const;
    // What n such ticks do.
    void SkipTicks(int n);
    bool BlinkWouldChangeNothing() const;

    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    SeatingState& seating_;
    ButtonsState& buttonsState_;
    ReconnectState& rejoin_;
    PropsState& propsState_;
    PictureTables& pictures_;
    MainFormView& main_;
    Runtime& rt_;
    Transport& net_;
    WebPanels& web_;
    Dispatcher& dispatcher_;
    AutoPlay& autoPlay_;
    Reconnect& reconnect_;
    Session& session_;
    TableClearUp& clearUp_;
    PropsBridge& props_;
    Audio& audio_;
    General& general_;

    // The sleep under way: regular tick k would have come at base_ + k * kTickMs; the timer
    // fires at tick skipped_ + 1, after skipped_ quiet ones (0 when it runs at its pace).
    int64_t base_ = 0;
    int skipped_ = 0;
    uint64_t plannedSwitches_ = 0;
};

}  // namespace tg
