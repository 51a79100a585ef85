#include "app/sleep_planner.h"

#include <algorithm>

#include "app/tick_periods.h"
#include "net/transport.h"
#include "state/buttons_state.h"
#include "state/loop_state.h"
#include "state/props_state.h"
#include "state/table_state.h"
#include "ui/forms.h"
#include "ui/runtime.h"

namespace tg {

using namespace ticks;

namespace {
// The tick, counting from the next one (1), on which a counter now at c reaches its threshold.
int FirstRun(int c, int threshold) {
    return c >= threshold - 1 ? 1 : threshold - c;
}

// The counter after n ticks of counting and settling.
int16_t Advanced(int c, int threshold, int n) {
    const int first = FirstRun(c, threshold);
    if (n < first) return static_cast<int16_t>(c + n);
    return static_cast<int16_t>((n - first) % threshold);
}

// How many times the counter reaches its threshold in n ticks.
int Runs(int c, int threshold, int n) {
    const int first = FirstRun(c, threshold);
    return n < first ? 0 : 1 + (n - first) / threshold;
}
}  // namespace

void SleepPlanner::CatchUp() {
    if (skipped_ == 0) return;
    FormTimer& bong = main_.TimerBong;
    if (!bong.Enabled() || bong.Switches() != plannedSwitches_) {
        // Someone stopped or restarted the loop meanwhile: the sleep is over, its counting
        // was done when they did so.
        skipped_ = 0;
        return;
    }
    // The ticks due by now: one due right now has come before this event.
    const int64_t due = (rt_.ports().pump.NowMs() - base_) / kTickMs;
    const int n = static_cast<int>(std::clamp<int64_t>(due, 0, skipped_));
    if (n == 0) return;
    SkipTicks(n);
    base_ += int64_t{n} * kTickMs;
    skipped_ -= n;
}

void SleepPlanner::EndSleep() {
    if (skipped_ > 0 && main_.TimerBong.Switches() == plannedSwitches_) SkipTicks(skipped_);
    skipped_ = 0;
}

void SleepPlanner::Plan() {
    FormTimer& bong = main_.TimerBong;
    if (!bong.Enabled()) {
        skipped_ = 0;
        return;
    }
    if (bong.Switches() != plannedSwitches_) {
        // Started afresh (by its own tick among others): the next tick is one interval on.
        base_ = bong.StartedAtMs();
        skipped_ = 0;
    }
    const int quiet = QuietTicks();
    if (quiet == skipped_) return;
    const int64_t fireAt = base_ + int64_t{quiet + 1} * kTickMs;
    bong.StartAfter(static_cast<int>(std::max<int64_t>(0, fireAt - rt_.ports().pump.NowMs())));
    skipped_ = quiet;
    plannedSwitches_ = bong.Switches();
}

bool SleepPlanner::BlinkWouldChangeNothing() const {
    const LoopState& l = loop_;
    const int16_t last = table_.LastDiscardImage;
    return l.BlinkCount <= 0 && (last < 0 || main_.MJ_Image[last]->Visible) && l.ChatBlinkCount < 1 &&
           !buttonsState_.ChatButtonLit;
}

// The pull countdown steps on every tick, but shows something new only when its whole seconds
// change, and works when it runs out: the ticks before the first step that does either.
int SleepPlanner::QuietPullTicks() const {
    const int ticks = loop_.PullTicks;
    // The step after the last one (or the next, once none is left) answers for the user.
    if (ticks < 1) return 0;
    // The seconds on the countdown label, whoever showed them (-1 when none were shown yet).
    const int shown = loop_.CountdownShown;
    // Step k shows (ticks - k) / 20 seconds: the same as now until ticks - k falls below
    // 20 * shown, or all the way to the end when zero is shown.
    if ((ticks - 1) / 20 != shown) return 0;
    return ticks - 20 * shown;
}

int SleepPlanner::QuietTicks() const {
    const LoopState& l = loop_;
    if (net_.SendPending || propsState_.ServiceOn) return 0;
    int quiet = kLongestSleep;
    if (l.PullPhase != 0 && l.LoggedIn) quiet = std::min(quiet, QuietPullTicks());
    // A step that would work on its next run ends the sleep the tick before.
    const auto workAt = [&quiet](int counter, int threshold) {
        quiet = std::min(quiet, FirstRun(counter, threshold) - 1);
    };
    if (net_.DataArrived) {
        if (net_.ReceiveWaiting() >= kPacket) {
            workAt(l.ReceiveStepCount, kReceiveEvery);
        } else if (l.HandInProgress) {
            // Each run counts the silence; the one that passes the limit works.
            const int runs = std::max(0, kSilenceLimit - l.SilenceCount);
            quiet = std::min(quiet, FirstRun(l.ReceiveStepCount, kReceiveEvery) - 1 + runs * kReceiveEvery);
        }
    }
    if (l.LoginPending) workAt(l.LoginStepCount, kLoginEvery);
    if (l.BlinkEnabled && !BlinkWouldChangeNothing()) workAt(l.BlinkStepCount, kBlinkEvery);
    if (l.TurnCountdownOn && l.LoggedIn) workAt(l.TurnStepCount, kTurnEvery);
    if (l.ContinueCountdownOn && l.LoggedIn) workAt(l.ContinueStepCount, kContinueEvery);
    if (l.LoggedIn) {
        for (int i = 1; i <= 3; ++i)
            if (l.BubbleOn[i]) quiet = std::min(quiet, std::max(0, int{l.BubbleTicks[i]}));
    }
    // The watch only works once the connection is down, and the socket tells of that.
    if (l.ConnectionWatch && rt_.ports().socket.GetState() != Socket::Connected) workAt(l.WatchStepCount, kWatchEvery);
    if (l.AnnounceShown) workAt(l.AnnounceStepCount, kAnnounceEvery);
    return std::max(0, quiet);
}

void SleepPlanner::SkipTicks(int n) {
    LoopState& l = loop_;
    if (net_.DataArrived && l.HandInProgress)
        l.SilenceCount = static_cast<int16_t>(l.SilenceCount + Runs(l.ReceiveStepCount, kReceiveEvery, n));
    if (l.LoggedIn) {
        for (int i = 1; i <= 3; ++i)
            if (l.BubbleOn[i]) l.BubbleTicks[i] = static_cast<int16_t>(l.BubbleTicks[i] - n);
        // Steps that only counted down, their caption the one shown already.
        if (l.PullPhase != 0) l.PullTicks = static_cast<int16_t>(l.PullTicks - n);
    }
    for (const auto& [counter, every] : kCounters) l.*counter = Advanced(l.*counter, every, n);
}

}  // namespace tg
