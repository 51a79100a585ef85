#pragma once
// The clock, the timers and the waits of the core on Qt's event loop.

#include <QElapsedTimer>
#include <QObject>
#include <functional>
#include <map>

#include "ports/ports.h"

class QTimer;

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

  private:
    QElapsedTimer clock_;
    std::map<TimerId, QTimer*> timers_;
    TimerId nextId_ = 1;
};

}  // namespace tg
