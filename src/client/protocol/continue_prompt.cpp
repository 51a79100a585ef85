/*
 * Ends a hand and starts the countdown for the next one, either on the server's hand-over event or
 * when a player leaves. Both paths share hand_.ContinueDue: a raised flag lets one call start the
 * prompt, and that call lowers it. The leave path raises it again on its way out, while the
 * hand-over path leaves it down. Spectators get the state changes but no countdown.
 */
#include "protocol/continue_prompt.h"

#include "protocol/seating.h"
#include "state/auto_play_state.h"
#include "state/buttons_state.h"
#include "state/hand_state.h"
#include "state/loop_state.h"
#include "state/seating_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "ui/forms.h"
#include "ui/web_panels.h"

namespace tg {

void ContinuePrompt::PlaceCountdown() {
    MainFormView& f = main_;
    const float sx = settings_.ScaleX, sy = settings_.ScaleY;
    f.Time_Img->Move(f.Host->Left - 10 * sx, f.Host->Top + f.Host->Height + 200 * sy);
    f.Number->Move(f.Time_Img->Left + 48 * sx, f.Time_Img->Top + 5 * sy);
    // On a scaled-down table the clock moves to the left edge of ZhiNan, so the number, placed
    // from the clock's old position, has to be placed again. At a scale of 0.8 it lands 48 * 0.8 +
    // 2 = 40.4 to the right of the clock.
    if (sx < 1) {
        f.Time_Img->Left = f.ZhiNan->Left;
        f.Number->FontSize = 12;
        f.Number->Left = f.Time_Img->Left + 48 * sx + 2;
    }
}

void ContinuePrompt::HandOver(const wire::ev::HandOver& over) {
    MainFormView& f = main_;
    const float sx = settings_.ScaleX, sy = settings_.ScaleY;
    // Only ever raised here; an event without the mark leaves an earlier one standing.
    if (over.RoundComplete) seating_.RoundComplete = true;
    if (hand_.ContinueDue) {
        hand_.ContinueDue = false;
        loop_.HandInProgress = false;
        if (!settings_.SpectatorMode) {
            f.Sysmsg[0]->Clear();
            f.Sysmsg[0]->AddItem("请点击【继续】按钮继续游戏！");
            buttonsState_.ButtonLocked[2] = 0;
            buttonsState_.ContinuePressed = false;
            f.Sysmsg[1]->Clear();
            f.Sysmsg[1]->AddItem("游戏将在15秒内开始");
            loop_.ContinueCountdownOn = true;
            loop_.ContinueStepCount = 0;
            table_.TurnCountdown = 12;
            f.ShowCountdown(table_.TurnCountdown);
            if (over.ShuffleRequested) seating_.ShuffleRequested = true;
            PlaceCountdown();
            f.ImgShuffle->Move(136 * sx, 520 * sy);
            f.LblShuffle->Move(f.ImgShuffle->Left, f.ImgShuffle->Top + 6 * sy);
            seating_.ShufflePending = true;
            f.WebBrowser2->Move(f.ImgShuffle->Left, f.ImgShuffle->Top + f.ImgShuffle->Height,
                                f.ImgShuffle->Width, 2 * f.ImgShuffle->Height);
            if (over.ShuffleShow) {
                f.ImgShuffle->Visible = f.LblShuffle->Visible = true;
                f.form.ZOrder(*f.ImgShuffle, 0);
                f.form.ZOrder(*f.LblShuffle, 0);
                f.TimerShuffle.SetInterval(300);
                f.TimerShuffle.SetEnabled(true);
                f.LblShuffle->Caption = seating_.ShuffleTexts[0];
                seating_.ShuffleRunning = true;
                web_.Navigate(2, seating_.ShuffleAdUrl);
                f.WebBrowser2->Visible = true;
                f.form.ZOrder(*f.WebBrowser2, 0);
            }
        }
    }
    // With the shuffle panel showing, the wealth multiplier and its label keep their previous
    // values, even if no prompt was due.
    if (over.ShuffleShow) {
        f.form.Touch();
        return;
    }
    seating_.WealthMultiplier = static_cast<int32_t>(over.Wealth);
    if (seating_.WealthMultiplier != 0) {
        seatingRoom_.RefreshWealthLabel();
        f.lbwealth->Caption = std::to_string(seating_.WealthMultiplier);
    } else {
        f.Imgwealth->Visible = f.lbwealth->Visible = false;
    }
    f.form.Touch();
}

void ContinuePrompt::ContinueAfterLeave(bool shortCountdown) {
    MainFormView& f = main_;
    if (hand_.ContinueDue) {
        hand_.ContinueDue = false;
        buttonsState_.ButtonLocked[2] = 0;
        loop_.HandInProgress = false;
        buttonsState_.ContinuePressed = false;
        loop_.TableCleared = false;
        if (!settings_.SpectatorMode) {
            loop_.ContinueCountdownOn = true;
            loop_.ContinueStepCount = 0;
            // Automatic play wins over the short countdown: it gives 1 even when shortCountdown is
            // true.
            table_.TurnCountdown = autoState_.AutoPlayMode ? 1 : (shortCountdown ? 10 : 15);
            f.Number->Caption = std::to_string(table_.TurnCountdown);
            loop_.CountdownShown = table_.TurnCountdown;
            f.Number->Visible = f.Time_Img->Visible = true;
            f.form.ZOrder(*f.Time_Img, 0);
            f.form.ZOrder(*f.Number, 0);
        }
    }
    // Set on every call, due or not. A first leave with the flag down therefore only arms the
    // prompt, and a second one starts the countdown and arms it again.
    hand_.ContinueDue = true;
}

}  // namespace tg
