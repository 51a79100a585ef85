/*
 * Takes a hand off the screen and resets records that the next one starts from. ResetHandDisplay
 * hides tiles and buttons and forgets the last discard and the seat names. ClearTable also hides
 * choices, signs and speech, has the layout clear its part, zeroes the tile codes and ends by
 * bringing the Bank picture to the front.
 */
#include "table/clear_up.h"

#include "net/transport.h"
#include "state/loop_state.h"
#include "state/seating_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "ui/forms.h"
#include "ui/layout.h"

namespace tg {

void TableClearUp::ResetHandDisplay() {
    MainFormView& m = forms_.Main;
    // With -1 here FilePreviousDiscard has no tile of the old hand left to file.
    table_.LastDiscardImage = -1;
    loop_.PreviousBlinkImage = -1;
    layout_.SetTileSizes();
    for (Control* c : m.MJ_Image) c->Visible = false;
    for (Control* c : m.Operation) c->Visible = false, c->Enabled = false;
    for (Control* c : {m.KX_Image[0], m.KX_Image[1], m.KXP_Image, m.imgGua}) c->Visible = false;
    for (auto& name : net_.SeatNames) name.clear();
    if (!settings_.SpectatorMode) m.Zhuang->Caption.clear();
    m.form.Touch();
}

void TableClearUp::ClearTable() {
    MainFormView& m = forms_.Main;
    for (Control* c : m.MJ_Image) c->Visible = false;
    for (Control* c : m.Operation) c->Visible = false;
    for (Control* c : {m.Time_Img, m.Number, m.ZhiNan, m.Host, m.Zhuang, m.Words})
        c->Visible = false;
    // The caption goes back to 1 and is hidden only when the record holds 0; any other value
    // leaves the display as it is.
    if (seating_.WealthMultiplier == 0) {
        m.lbwealth->Caption = "1";
        m.lbwealth->Visible = false;
        m.Imgwealth->Visible = false;
    }
    for (int i = 0; i < 3; ++i) m.Speak[i]->Visible = false;
    for (Control* c : m.Chi) c->Visible = false;
    for (Control* c : m.Gang) c->Visible = false;
    forms_.Talk.form.Visible = false;
    layout_.ClearUp();
    // Only the codes are zeroed; this loop leaves Kind and Image alone.
    for (TableState& t = table_; SeatHand & s : t.Seats)
        for (TileSlot& slot : s.Slots) slot.Code = 0;
    forms_.huifu.form.Visible = false;
    // A phrase said just before the clear-up would otherwise go on fading over the next
    // hand: each bubble is unloaded, and the next phrase from that place makes it afresh.
    for (SpeakBoxView& b : forms_.SpeakBox) {
        if (!b.form.Loaded) continue;
        b.tmrFadeIn.SetEnabled(false);
        b.labPhrase->Caption.clear();
        b.form.Opacity = 0;
        b.form.Visible = b.form.Loaded = false;
        b.form.Touch();
    }
    m.lblDifen->Caption = "1";
    for (Control* c : {m.lblDifen, m.imgsezi[0], m.imgsezi[1], m.imgBeishu, m.LbProp, m.lbfont[0],
                       m.lbfont[1], m.lbfont[2]})
        c->Visible = false;
    // Calling an empty std::function throws, so an unset hook is skipped.
    if (OnPropsClearUp) OnPropsClearUp();
    m.form.ZOrder(*m.Bank, 0);
    m.Bank->Visible = true;
    m.form.Touch();
}

}  // namespace tg
