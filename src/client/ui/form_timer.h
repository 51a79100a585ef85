#pragma once
// A form's timer control: an interval and an enabled switch. Enabling it (again) starts the
// interval afresh, as the toolkit's timers do.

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

    void SetEnabled(bool on) {
        ++switches_;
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
    uint64_t switches_ = 0;
};

}  // namespace tg
