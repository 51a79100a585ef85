/*
 * Takes the player from a finished hand to the next, or back to the lobby if the table is gone.
 * Press locks the button, then AskToContinue clears the table if needed and sends the request. A
 * pending, requested shuffle then starts its display, which the shuffle timer in the client keeps
 * moving.
 */
#include "app/continuing.h"

#include "app/session.h"
#include "net/transport.h"
#include "state/buttons_state.h"
#include "state/loop_state.h"
#include "state/seating_state.h"
#include "state/table_state.h"
#include "table/clear_up.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/pictures.h"
#include "ui/web_panels.h"
#include "wire/messages.h"

namespace tg {

void Continuing::Press() {
    MainFormView& m = main_;
    if (seating_.TableGone) {
        session_.BackToLobby();
        return;
    }
    if (buttonsState_.ButtonLocked[2]) return;
    buttonsState_.ContinueNeverPressed = false;
    m.AnNiu[2]->Picture = pictures_.ButtonPictureIds[6];
    m.OK[0]->Visible = true;
    m.form.ZOrder(*m.OK[0], 0);
    buttonsState_.ContinuePressed = true;
    loop_.ContinueCountdownOn = false;
    m.Time_Img->Visible = m.Number->Visible = false;
    // Any non-zero value locks the button, so a second press returns early and sends no second
    // request.
    buttonsState_.ButtonLocked[2] = -1;
    AskToContinue();
    m.form.Touch();
}

void Continuing::AskToContinue() {
    // TableCleared prevents a second clearing when something else has already emptied the table.
    if (!loop_.TableCleared) {
        clearUp_.ResetHandDisplay();
        clearUp_.ClearTable();
        general_.ResetTableState(false);
        loop_.TableCleared = true;
    }
    net_.Send(wire::msg::ContinueRequest(table_.Seats[0].SeatMask));
    if (seating_.ShufflePending && seating_.ShuffleRequested) StartShuffleDisplay();
}

void Continuing::StartShuffleDisplay() {
    MainFormView& m = main_;
    // The masks may be zeroed only now, because the request already sent carried seat 0's mask.
    for (SeatHand& s : table_.Seats) s.SeatMask = 0;
    m.ImgShuffle->Visible = true;
    m.form.ZOrder(*m.ImgShuffle, 0);
    m.LblShuffle->Visible = true;
    m.form.ZOrder(*m.LblShuffle, 0);
    m.TimerShuffle.SetInterval(300);
    m.TimerShuffle.SetEnabled(true);
    m.LblShuffle->Caption = seating_.ShuffleTexts[0];
    web_.Navigate(2, seating_.ShuffleAdUrl);
    m.WebBrowser2->Visible = true;
    m.form.ZOrder(*m.WebBrowser2, 0);
    seating_.ShuffleTextCounter = 0;
    seating_.ShufflePending = false;
    seating_.ShuffleRunning = true;
}

}  // namespace tg
