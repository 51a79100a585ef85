#pragma once
// A form's timer control: an interval and an enabled switch. Enabling it (again) starts the
// interval afresh, as the toolkit's timers do.

#include <functional>
#include <string>

#include "platform/ports.h"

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
    void SetEnabled(bool on) {
        if (id_ >= 0) pump_.StopTimer(id_), id_ = -1;
        if (on && interval_ > 0) id_ = pump_.StartTimer(interval_, [this] { if (OnTick) OnTick(); });
    }
    void SetInterval(int ms) {
        interval_ = ms;
        if (Enabled()) SetEnabled(true);
    }

private:
    EventPump& pump_;
    int interval_;
    int id_ = -1;
};

}  // namespace tg
