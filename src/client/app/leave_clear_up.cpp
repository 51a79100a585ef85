/*
 * Takes the table back to its empty state when the user leaves. LeaveTable ends the connection
 * first, then has SeatsClearUp empty the seats, the result boards and the records file, and last
 * resets the buttons, dialogs, chat, props and auto-play. The connection goes first because data
 * from the old table could otherwise arrive while its seats are being emptied.
 */
#include "app/leave_clear_up.h"

#include "app/line_close.h"
#include "props/props_bridge.h"
#include "settlement/records.h"
#include "state/auto_play_state.h"
#include "state/buttons_state.h"
#include "state/hand_state.h"
#include "state/loop_state.h"
#include "state/props_state.h"
#include "state/seating_state.h"
#include "state/table_state.h"
#include "ui/forms.h"
#include "ui/hover.h"
#include "ui/pictures.h"

namespace tg {

void SeatsClearUp::EmptySeats() {
    MainFormView& m = forms_.Main;
    for (int pos = 0; pos < 4; ++pos) {
        m.Tou[pos]->Picture.reset();
        m.Nid[pos]->Caption.clear();
        m.Cash[pos]->Caption.clear();
        m.Level[pos]->Caption.clear();
        table_.Seats[pos].Name.clear();
        table_.Seats[pos].SeatMask = 0;
        // A fresh PlayerInfo replaces the whole record, so no field of the former player is left
        // behind.
        seating_.Players[pos] = PlayerInfo{};
    }

    for (int pos = 0; pos < 4; ++pos) {
        forms_.Hero.Tou[static_cast<std::size_t>(pos)]->Picture.reset();
        forms_.Hero.ID[static_cast<std::size_t>(pos)]->Caption.clear();
        forms_.Hero.Grade[static_cast<std::size_t>(pos)]->Clear();
        forms_.Hero.sumScore[static_cast<std::size_t>(pos)]->Caption.clear();
        forms_.Score.Tou[static_cast<std::size_t>(pos)]->Picture.reset();
        forms_.Score.ID[static_cast<std::size_t>(pos)]->Caption.clear();
        forms_.Score.State[static_cast<std::size_t>(pos)]->Clear();
        // State holds two entries per seat, four apart: seat 1 clears entries 1 and 5.
        forms_.Score.State[static_cast<std::size_t>(pos + 4)]->Clear();
        m.OK[static_cast<std::size_t>(pos)]->Visible = false;
    }
    forms_.Hero.Num->Clear();
    forms_.Hero.form.Visible = forms_.Score.form.Visible = false;
    records_.DeleteFile();
}

void LeaveClearUp::LeaveTable() {
    MainFormView& m = forms_.Main;

    loop_.HandInProgress = false;
    // The continue button stays locked until JoinAgain in the lobby messages sets this back to 0.
    buttonsState_.ButtonLocked[2] = -1;
    line_.Close();
    seats_.EmptySeats();

    for (Control* c : m.operZ) c->Visible = false, c->Enabled = false;
    for (Control* c : m.Speak) c->Visible = false;
    m.Words->Visible = false;
    forms_.Talk.Text1->Clear();
    seating_.ArrivalCount = 0;
    // Close lets other events run while it waits for the socket, so the flag is cleared once more
    // after it.
    loop_.HandInProgress = false;
    for (Control* c : {m.KXP_Image, m.KX_Image[0], m.KX_Image[1], m.imgGua}) c->Visible = false;
    // The hand's display has not been reset here. With this flag false, a direct rejoin (ProxyMode
    // 0) clears the table before it connects.
    loop_.TableCleared = false;

    // The plug-in is closed only if it is loaded.
    if (propsState_.Loaded()) props_.ClosePropsPlugin(0);

    m.Chat->Caption.clear();
    m.form.State = WindowState::Minimised;
    autoState_.TimeoutCount = 0;
    autoState_.AutoPlayMode = false;
    hover_.RestoreWords();
    for (Form* dialog : {&forms_.OtherExit.form, &forms_.Exit.form}) {
        // Both exit dialogs are marked unloaded as well as hidden.
        dialog->Visible = dialog->Loaded = false;
        dialog->Touch();
    }
    hand_.HandsPlayed = 0;

    m.AnNiu[2]->Picture = pictures_.ButtonPictureIds[4];
    buttonsState_.ContinueNeverPressed = true;
    m.lbwealth->Caption = "0";
    m.lbwealth->Visible = false;
    m.Imgwealth->Visible = false;
    // The wealth kept per seat goes to zero along with its label, so the next table starts without
    // the old amounts.
    seating_.WealthBySeat.fill(0);
    m.form.Touch();
    forms_.Talk.form.Touch();
}

}  // namespace tg
