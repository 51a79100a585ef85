// Timers and waits on Qt's event loop, in the ways the core uses them.

#include <memory>
#include <vector>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyleHints>

#include "platform/caret_rest.h"
#include "platform/qt_event_pump.h"
#include "platform_test_support.h"
#include "ui/form_timer.h"

namespace tg::test {
namespace {

// Exercises the pump, the form timer built on it and the caret's rest on a real Qt event loop.
// Timers tick only while that loop turns, which WaitFor and WaitMs make it do and SleepMs does
// not. Because the clock is real, the checks use bounds and awaited conditions instead of exact
// times. Tests stop the timers they start, and two of them also check through RunningTimers that
// none is left.
TEST(EventPumpTest, ATimerMayStopItselfOrRestartItselfFromItsOwnTick) {
    QtEventPump pump;
    int selfStopped = 0, restarted = 0, reference = 0;
    EventPump::TimerId once = -1;
    // The callback reads once by reference, which works because no tick can come before the loop
    // turns, and by then the id is assigned.
    once = pump.StartTimer(5, [&] {
        ++selfStopped;
        pump.StopTimer(once);
    });
    // The table's main timer stops itself for the length of a tick and starts again.
    FormTimer bong(pump, "TimerBong", 5);
    bong.OnTick = [&] {
        bong.SetEnabled(false);
        ++restarted;
        bong.SetEnabled(true);
    };
    bong.SetEnabled(true);
    const EventPump::TimerId steady = pump.StartTimer(5, [&] { ++reference; });

    // Twenty reference ticks of 5 ms give the self-stopped timer ample time to fire again if its
    // stop had not worked.
    ASSERT_TRUE(WaitFor([&] { return reference >= 20 && restarted >= 10; }));
    EXPECT_EQ(selfStopped, 1);
    // Restarting must not leave the old timers behind.
    EXPECT_EQ(pump.RunningTimers(), 2);
    pump.StopTimer(steady);
    bong.SetEnabled(false);
    EXPECT_EQ(pump.RunningTimers(), 0);
    pump.StopTimer(12345);  // unknown ids are nothing
}

TEST(EventPumpTest, WaitLetsOtherEventsRunAndNestsInsideThem) {
    QtEventPump pump;
    std::vector<int> ticksSeenByWait;
    int ticks = 0;
    bool nestedDone = false;
    const auto fast = pump.StartTimer(2, [&] { ++ticks; });
    // A tick that waits itself while the outer wait goes on.
    EventPump::TimerId slow = -1;
    slow = pump.StartTimer(10, [&] {
        // Stops itself before waiting; otherwise it would tick again inside its own 40 ms wait and
        // nest deeper.
        pump.StopTimer(slow);
        const int before = ticks;
        pump.WaitMs(40);
        ticksSeenByWait.push_back(ticks - before);
        nestedDone = true;
    });
    const int64_t start = pump.NowMs();
    pump.WaitMs(150);
    // The outer wait keeps its full length although a tick inside it waited as well.
    EXPECT_GE(pump.NowMs() - start, 150);
    EXPECT_TRUE(nestedDone);
    ASSERT_EQ(ticksSeenByWait.size(), 1u);
    EXPECT_GT(ticksSeenByWait[0], 0) << "other timers run during a nested wait";
    pump.StopTimer(fast);
}

TEST(EventPumpTest, SleepFlushesPaintingFirstAndLetsNothingElseRun) {
    QtEventPump pump;
    int ticks = 0, flushes = 0;
    const auto timer = pump.StartTimer(1, [&] { ++ticks; });
    pump.FlushPainting = [&] {
        ++flushes;
        // Still zero ticks here shows that painting is flushed before anything else could run.
        EXPECT_EQ(ticks, 0);
    };
    const int64_t start = pump.NowMs();
    pump.SleepMs(30);
    EXPECT_GE(pump.NowMs() - start, 30);
    EXPECT_EQ(flushes, 1);
    // The 1 ms timer was due many times during the 30 ms, so zero proves that sleeping does not
    // turn the event loop.
    EXPECT_EQ(ticks, 0);
    pump.StopTimer(timer);
}

TEST(EventPumpTest, StartAfterPutsOffTheFirstTickOnlyAndCountsAsASwitch) {
    QtEventPump pump;
    FormTimer bong(pump, "TimerBong", 5);
    std::vector<int64_t> at;
    bong.OnTick = [&] { at.push_back(pump.NowMs()); };
    const int64_t start = pump.NowMs();
    const uint64_t switches = bong.Switches();
    bong.StartAfter(60);
    EXPECT_EQ(bong.Switches(), switches + 1);
    EXPECT_TRUE(bong.Enabled());
    EXPECT_GE(bong.StartedAtMs(), start);
    ASSERT_TRUE(WaitFor([&] { return at.size() >= 4; }));
    bong.SetEnabled(false);
    EXPECT_GE(at[0] - start, 60);
    // Three usual intervals take about 15 ms; if the delay of 60 applied to every tick, they would
    // take 180.
    EXPECT_LT(at[3] - at[0], 60) << "the usual interval after the first tick";
    EXPECT_EQ(pump.RunningTimers(), 0);
}

TEST(EventPumpTest, QuickDisplayDivisorComesFromTheEnvironmentWithinItsRange) {
    struct Case {
        const char* value;  // null: not set
        int divisor;
    };
    // Whole numbers from 1 to 100 are accepted. Anything else gives 1, including 5x, which is not
    // read as 5.
    const Case cases[] = {{nullptr, 1}, {"", 1}, {"1", 1}, {"50", 50}, {"100", 100},
                          {"0", 1},     {"101", 1}, {"-5", 1}, {"5x", 1}, {"x", 1}};
    for (const Case& k : cases) {
        if (k.value) qputenv("TABLEGAME_QUICK_DISPLAY", k.value);
        else qunsetenv("TABLEGAME_QUICK_DISPLAY");
        EXPECT_EQ(QtEventPump::QuickDivisorFromEnv(), k.divisor) << (k.value ? k.value : "(unset)");
    }
    // The variable belongs to the whole process, so it is cleared for the tests that run later.
    qunsetenv("TABLEGAME_QUICK_DISPLAY");
}

// The chat box's caret rests after the quiet time, and blinks again with the next key.
TEST(CaretRestTest, CaretStandsStillWhenLeftAloneAndBlinksAgainOnAKey) {
    QStyleHints* hints = QGuiApplication::styleHints();
    const int flash = hints->cursorFlashTime();
    // Resting is seen as a flash time of 0, so a desktop that does not blink at all could not show
    // the difference.
    ASSERT_GT(flash, 0);
    QLineEdit edit;
    {
        CaretRest rest(0);  // at once, on the next turn of the loop
        ASSERT_TRUE(WaitFor([&] { return rest.Resting(); }));
        EXPECT_EQ(hints->cursorFlashTime(), 0);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        // The key goes to a widget that the CaretRest object was never given, yet it must notice
        // it.
        QCoreApplication::sendEvent(&edit, &key);
        EXPECT_FALSE(rest.Resting());
        EXPECT_EQ(hints->cursorFlashTime(), flash);
        // Waits for rest once more so that the object is destroyed while the flash time is 0; only
        // then does the check after the block prove that destruction restores it.
        ASSERT_TRUE(WaitFor([&] { return rest.Resting(); }));
    }
    EXPECT_EQ(hints->cursorFlashTime(), flash) << "the desktop's blinking comes back with the program's end";
}

}  // namespace
}  // namespace tg::test
