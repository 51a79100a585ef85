#pragma once
// The clock, the timers and the waits of the core on Qt's event loop.

#include <QElapsedTimer>
#include <QObject>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "ports/ports.h"

namespace tg {

class QtEventPump : public QObject, public EventPump {
    Q_OBJECT
  public:
    explicit QtEventPump(QObject* parent = nullptr);
    ~QtEventPump() override;

    int64_t NowMs() const override;
    TimerId StartTimer(int intervalMs, std::function<void()> onTick) override;
    void StopTimer(TimerId id) override;
    void WaitMs(int ms) override;
    void SleepMs(int ms) override;

    // Called before SleepMs blocks, so that what was drawn is on the screen during the sleep.
    std::function<void()> FlushPainting;

    int RunningTimers() const { return static_cast<int>(timers_.size()); }

    // Unattended play (soak runs): every timer interval, wait and sleep is divided by this,
    // 1..100, from TABLEGAME_QUICK_DISPLAY; 1 (the default) leaves the table's pace alone.
    int QuickDivisor = 1;
    static int QuickDivisorFromEnv();

  protected:
    void timerEvent(QTimerEvent* event) override;

  private:
    int Quick(int ms) const { return ms <= 0 ? ms : std::max(1, ms / QuickDivisor); }
    // A core timer is a timer of this object; starting and stopping one (the timer loop does
    // both on every tick) allocates nothing.
    struct Timer {
        int QtId = 0;
        std::shared_ptr<std::function<void()>> OnTick;
    };
    QElapsedTimer clock_;
    std::map<TimerId, Timer> timers_;
    std::map<int, TimerId> byQtId_;
    TimerId nextId_ = 1;
};

}  // namespace tg
