#include "platform/qt_event_pump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tg {

QtEventPump::QtEventPump(QObject* parent) : QObject(parent) {
    clock_.start();
    QuickDivisor = QuickDivisorFromEnv();
}

int QtEventPump::QuickDivisorFromEnv() {
    const char* v = std::getenv("TABLEGAME_QUICK_DISPLAY");
    if (!v || !*v) return 1;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    if (*end != '\0' || n < 1 || n > 100) {
        std::fprintf(stderr, "TableGame: TABLEGAME_QUICK_DISPLAY=%s is not 1..100; the table keeps its pace\n", v);
        return 1;
    }
    return static_cast<int>(n);
}

QtEventPump::~QtEventPump() {
    for (auto& [id, timer] : timers_) killTimer(timer.QtId);
}

int64_t QtEventPump::NowMs() const {
    // The core's clock runs as much faster as its timers and waits do.
    return clock_.elapsed() * QuickDivisor;
}

EventPump::TimerId QtEventPump::StartTimer(int intervalMs, std::function<void()> onTick) {
    const int qtId = startTimer(intervalMs < 0 ? 0 : Quick(intervalMs), Qt::PreciseTimer);
    if (qtId == 0) return -1;
    const TimerId id = nextId_++;
    timers_[id] = Timer{qtId, std::make_shared<std::function<void()>>(std::move(onTick))};
    byQtId_[qtId] = id;
    return id;
}

void QtEventPump::StopTimer(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    killTimer(it->second.QtId);
    byQtId_.erase(it->second.QtId);
    timers_.erase(it);
}

void QtEventPump::timerEvent(QTimerEvent* event) {
    auto at = byQtId_.find(event->timerId());
    if (at == byQtId_.end()) return;
    auto it = timers_.find(at->second);
    if (it == timers_.end()) return;
    // The tick may stop (and so release) its own timer; the callback must outlive that call.
    const auto keep = it->second.OnTick;
    if (*keep) (*keep)();
}

void QtEventPump::WaitMs(int ms) {
    ms = Quick(ms);
    if (ms <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    // Other events (timers, socket arrivals, input) run meanwhile, including core code that
    // waits itself; the program's end (QCoreApplication::exit) leaves this loop too.
    // A timer of its own on the stack: a single-shot one would post its own deletion, one
    // more wake-up of the loop each wait (the flying discards wait many times a second).
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    loop.exec();
}

void QtEventPump::SleepMs(int ms) {
    if (FlushPainting) FlushPainting();
    ms = Quick(ms);
    if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

}  // namespace tg
