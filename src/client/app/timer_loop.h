#pragma once
// The 50 ms tick that drives the whole table, and the keep-alive timer.

#include "ui/core.h"

namespace tg {

class Dispatcher;
class AutoPlay;
class Reconnect;
class Session;
class TableClearUp;
class PropsBridge;
class Audio;

class TimerLoop {
public:
    TimerLoop(Core& core, Dispatcher& dispatcher, AutoPlay& autoPlay, Reconnect& reconnect,
              Session& session, TableClearUp& clearUp, PropsBridge& props, Audio& audio)
        : core_(core),
          dispatcher_(dispatcher),
          autoPlay_(autoPlay),
          reconnect_(reconnect),
          session_(session),
          clearUp_(clearUp),
          props_(props),
          audio_(audio) {}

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

    Core& core_;
    Dispatcher& dispatcher_;
    AutoPlay& autoPlay_;
    Reconnect& reconnect_;
    Session& session_;
    TableClearUp& clearUp_;
    PropsBridge& props_;
    Audio& audio_;
};

}  // namespace tg
