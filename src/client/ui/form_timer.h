#pragma once
// A form's timer control: an interval and an enabled switch. Enabling it (again) starts the
// interval afresh, as the toolkit's timers do. StartAfter puts off the next tick alone.

#include <cstdint>
#include <functional>
#include <string>

#include "ports/ports.h"

namespace tg {

class FormTimer {
public:
    FormTimer(EventPump& pump, std::string name, int intervalMs)
        : Name(std::move(name)), pump_(pump), interval_(intervalMs) {}
    ~FormTimer() { SetEnabled(false); }
    FormTimer(const FormTimer&) = delete;
    FormTimer& operator=(const FormTimer&) = delete;

    std::string Name;
    std::function<void()> OnTick;

    bool Enabled() const { return id_ >= 0; }
    int Interval() const { return interval_; }
    // Counts every switch on or off, so a caller can tell whether someone else switched it.
    uint64_t Switches() const { return switches_; }

    // When it was last switched on (by SetEnabled or StartAfter), on the pump's clock.
    int64_t StartedAtMs() const { return startedAt_; }

    void SetEnabled(bool on) {
        ++switches_;
        if (id_ >= 0) pump_.StopTimer(id_), id_ = -1;
        if (on && interval_ > 0) {
            startedAt_ = pump_.NowMs();
            id_ = pump_.StartTimer(interval_, [this] { if (OnTick) OnTick(); });
        }
    }
    // Switches it on with the next tick firstMs from now and the usual interval after that.
    void StartAfter(int firstMs) {
        if (firstMs == interval_ || interval_ <= 0) return SetEnabled(true);
        ++switches_;
        if (id_ >= 0) pump_.StopTimer(id_), id_ = -1;
        startedAt_ = pump_.NowMs();
        id_ = pump_.StartTimer(firstMs, [this] {
            // Back to the usual interval before the tick, which may itself switch the timer.
            pump_.StopTimer(id_);
            id_ = pump_.StartTimer(interval_, [this] { if (OnTick) OnTick(); });
            if (OnTick) OnTick();
        });
    }
    void SetInterval(int ms) {
        interval_ = ms;
        if (Enabled()) SetEnabled(true);
    }

private:
    EventPump& pump_;
    int interval_;
    int id_ = -1;
    uint64_t switches_ = 0;
    int64_t startedAt_ = 0;
};

}  // namespace tg
