/*
 * Advances the client's periodic work by one tick: the step counters go up together, a step runs
 * when its counter has reached its period and its condition holds, and the counter then starts
 * over. The steps share the flags and counters in LoopState, so one that runs earlier can switch a
 * later one on or off within the same tick. The timer is off while the steps run, which keeps
 * their order fixed, and comes back on at the end unless a step switched it itself.
 */
#include "app/timer_loop.h"

#include "app/connection_steps.h"
#include "app/countdown_steps.h"
#include "app/sleep_planner.h"
#include "app/tick_periods.h"
#include "app/transfer_steps.h"
#include "net/transport.h"
#include "props/props_bridge.h"
#include "state/buttons_state.h"
#include "state/loop_state.h"
#include "state/props_state.h"
#include "state/table_state.h"
#include "ui/forms.h"
#include "ui/pictures.h"

namespace tg {

using namespace ticks;

namespace {
// Resets a step's counter once it has reached its threshold, whether or not the step ran.
void Settle(int16_t& counter, int threshold) {
    // A step whose condition is false on its due tick waits a whole period for the next chance: a
    // blink counter that reaches 8 with blinking off returns to 0 and is looked at again 8 ticks
    // later.
    if (counter >= threshold) counter = 0;
}
}  // namespace

void TimerLoop::TimerBong() {
    LoopState& l = loop_;
    MainFormView& m = main_;

    planner_.EndSleep();
    m.TimerBong.SetEnabled(false);
    // Read after the timer was switched off above, so a different value at the end comes from a
    // step and not from this method.
    const uint64_t switchesAtStart = m.TimerBong.Switches();
    for (const auto& counter : kCounters) ++(l.*counter.first);

    if (l.SendStepCount >= kSendEvery && net_.SendPending) transfer_.SendStep();
    Settle(l.SendStepCount, kSendEvery);
    // The receive step sets its own counter. It leaves 1 when another whole packet waits, which
    // the next tick raises to 2, so a backlog can be read on every tick instead of every second
    // one.
    if (l.ReceiveStepCount >= kReceiveEvery && net_.DataArrived) {
        transfer_.ReceiveStep();
    } else {
        Settle(l.ReceiveStepCount, kReceiveEvery);
    }
    if (l.LoginStepCount >= kLoginEvery && l.LoginPending) connection_.LoginStep();
    Settle(l.LoginStepCount, kLoginEvery);
    if (l.BlinkStepCount >= kBlinkEvery && l.BlinkEnabled) BlinkStep();
    Settle(l.BlinkStepCount, kBlinkEvery);
    if (l.TurnStepCount >= kTurnEvery && l.TurnCountdownOn && l.LoggedIn) countdowns_.TurnCountdownStep();
    Settle(l.TurnStepCount, kTurnEvery);
    if (l.ContinueStepCount >= kContinueEvery && l.ContinueCountdownOn && l.LoggedIn)
        countdowns_.ContinueCountdownStep();
    Settle(l.ContinueStepCount, kContinueEvery);
    // Bubbles and the pull countdown have no period of their own; while logged in they are looked
    // at on each tick.
    if (l.LoggedIn) BubbleStep();
    if (l.PullPhase != 0 && l.LoggedIn) countdowns_.PullCountdownStep();
    if (l.WatchStepCount >= kWatchEvery && l.ConnectionWatch) connection_.ConnectionWatchStep();
    Settle(l.WatchStepCount, kWatchEvery);
    if (l.AnnounceStepCount >= kAnnounceEvery && l.AnnounceShown) AnnounceStep();
    Settle(l.AnnounceStepCount, kAnnounceEvery);

    // A step that left the table stopped the loop on purpose; it stays stopped then.
    if (m.TimerBong.Switches() == switchesAtStart) m.TimerBong.SetEnabled(true);
    // Outside the check above, so the props service gets its tick even when a step has stopped the
    // timer.
    PropsStep();
}

void TimerLoop::BlinkStep() {
    LoopState& l = loop_;
    MainFormView& m = main_;
    const int16_t last = table_.LastDiscardImage;
    if (l.BlinkCount > 0) {
        --l.BlinkCount;
        if (last >= 0) m.MJ_Image[last]->Visible = !m.MJ_Image[last]->Visible;
        // If the last discard changed while the former one was in its hidden phase, that tile
        // would stay invisible without this.
        if (l.PreviousBlinkImage >= 0 && l.PreviousBlinkImage != last)
            m.MJ_Image[l.PreviousBlinkImage]->Visible = true;
        l.PreviousBlinkImage = last;
    } else if (last >= 0) {
        // An odd number of toggles ends on hidden, so the tile is made visible once the count is
        // used up.
        m.MJ_Image[last]->Visible = true;
    }

    // The chat button blinks (lit on odd counts) while a new line waits to be looked at.
    const auto& ids = pictures_.ButtonPictureIds;
    // From a count of 3 the button goes lit, unlit, lit, and the step that finds 0 puts the plain
    // picture back.
    if (l.ChatBlinkCount < 1) {
        m.AnNiu[1]->Picture = ids[2];
        buttonsState_.ChatButtonLit = false;
    } else {
        buttonsState_.ChatButtonLit = l.ChatBlinkCount % 2 == 1;
        m.AnNiu[1]->Picture = buttonsState_.ChatButtonLit ? ids[3] : ids[2];
        --l.ChatBlinkCount;
    }
    l.BlinkStepCount = 0;
    m.form.Touch();
}

void TimerLoop::BubbleStep() {
    LoopState& l = loop_;
    for (int i = 1; i <= 3; ++i) {
        if (!l.BubbleOn[i]) continue;
        // A bubble with 2 ticks left survives two calls (2 to 1, 1 to 0) and is hidden on the
        // third. Bubble i belongs to Speak[i + 2], so 1..3 use entries 3..5.
        if (l.BubbleTicks[i] < 1) {
            l.BubbleOn[i] = false;
            main_.Speak[i + 2]->Visible = false;
            main_.form.Touch();
        } else {
            --l.BubbleTicks[i];
        }
    }
}

void TimerLoop::AnnounceStep() {
    LoopState& l = loop_;
    MainFormView& m = main_;
    // An index outside Speak hides no picture; the words below go either way.
    if (l.AnnounceImage >= 0 && l.AnnounceImage < static_cast<int>(m.Speak.size()))
        m.Speak[l.AnnounceImage]->Visible = false;
    m.Words->Visible = false;
    l.AnnounceStepCount = 0;
    m.form.Touch();
}

void TimerLoop::PropsStep() {
    if (propsState_.ServiceOn) props_.ServicePropsTick();
}

}  // namespace tg
