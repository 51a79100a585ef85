/*
 * Runs the countdowns drawn on the Number label and acts for the user when one reaches its end.
 * The turn and continue countdowns share table_.TurnCountdown and take one off it per call, while
 * the pull offer counts its own ticks in loop_.PullTicks. A call that finds nothing left hands
 * over: to AutoPlay for a turn, to Continuing for the next hand, or to the server as a timed-out
 * answer.
 */
#include "app/countdown_steps.h"

#include <string>

#include "app/continuing.h"
#include "audio/audio.h"
#include "autoplay/auto_play.h"
#include "net/transport.h"
#include "state/buttons_state.h"
#include "state/loop_state.h"
#include "state/table_state.h"
#include "ui/forms.h"
#include "ui/pictures.h"
#include "wire/messages.h"

namespace tg {

namespace {
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00C000;
constexpr int kCountdownTickSound = 6;
}  // namespace

void CountdownSteps::ShowCountdown(int seconds, bool withSound) {
    Control& n = *main_.Number;
    n.Caption = std::to_string(seconds);
    loop_.CountdownShown = static_cast<int16_t>(seconds);
    // Six is still green; five and below turn red and, if sound is asked for, tick.
    n.ForeColor = seconds < 6 ? kRed : kGreen;
    if (withSound && seconds < 6) audio_.PlaySound(kCountdownTickSound);
    main_.form.Touch();
}

void CountdownSteps::TurnCountdownStep() {
    if (table_.TurnCountdown > 0) {
        // A count of 1 becomes 0 and is shown as 0; only the following call takes the timeout.
        --table_.TurnCountdown;
        ShowCountdown(table_.TurnCountdown, true);
    } else if (table_.ActionLock < 2) {
        autoPlay_.HandleTimeout();
    }
    loop_.TurnStepCount = 0;
}

void CountdownSteps::ContinueCountdownStep() {
    LoopState& l = loop_;
    MainFormView& m = main_;
    if (table_.TurnCountdown > 0) {
        --table_.TurnCountdown;
        ShowCountdown(table_.TurnCountdown, false);
    } else {
        m.Number->Visible = false;
        m.Time_Img->Visible = false;
        // Tested before AskToContinue, which does its own clearing of the table.
        if (!l.TableCleared) {
            m.AnNiu[2]->Picture = pictures_.ButtonPictureIds[6];
            buttonsState_.ButtonLocked[2] = -1;
        }
        continuing_.AskToContinue();
        l.ContinueCountdownOn = false;
        m.form.Touch();
    }
    l.ContinueStepCount = 0;
}

void CountdownSteps::PullCountdownStep() {
    LoopState& l = loop_;
    MainFormView& m = main_;
    if (l.PullTicks < 1) {
        m.Number->Visible = false;
        m.Time_Img->Visible = false;
        for (Control* c : m.operZ) c->Visible = false, c->Enabled = false;
        // The user let the offer run out: the table answers no for them, with the answer code
        // of the offer (2 the pull offer, 6 the sit offer).
        net_.Send(wire::msg::PullTimedOut(table_.Seats[0].SeatMask, l.PullPhase == 1 ? 2 : 6));
        // Reset only after the send, because the answer code above is chosen from PullPhase.
        l.PullPhase = 0;
    } else {
        --l.PullTicks;
        // One tick counts as 50 ms and the division rounds down: 40 ticks become 39, giving 1950 /
        // 1000 = 1. The last 19 ticks or so therefore show 0.
        const int seconds = l.PullTicks * 50 / 1000;
        m.Number->Caption = std::to_string(seconds);
        l.CountdownShown = static_cast<int16_t>(seconds);
    }
    m.form.Touch();
}

}  // namespace tg
