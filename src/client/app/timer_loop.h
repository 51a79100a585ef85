#pragma once
// The 50 ms tick that drives the whole table, and the keep-alive timer.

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
};

}  // namespace tg
