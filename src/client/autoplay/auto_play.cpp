/*
 * Plays for the user when a decision runs out of time. HandleTimeout counts the timeout, may
 * switch the automatic mode on, stops the countdown and calls PlayOnTimeout, which clears the
 * offered actions, passes an open claim and discards the last tile of the hand if a discard is
 * due. EnterAutoPlay sets the mode and puts windows away but makes no move itself; the moves come
 * through the timeout path.
 */
#include "autoplay/auto_play.h"

#include "net/transport.h"
#include "props/props_bridge.h"
#include "state/auto_play_state.h"
#include "state/loop_state.h"
#include "state/props_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/layout.h"
#include "ui/pictures.h"
#include "ui/runtime.h"
#include "wire/messages.h"

namespace tg {

namespace {
std::size_t At(int i) { return static_cast<std::size_t>(i); }
}  // namespace

void AutoPlay::HandleTimeout() {
    table_.ActionLock = 3;
    if (!autoState_.AutoPlayMode) {
        ++autoState_.TimeoutCount;
        // A limit of 0 or less keeps the mode from switching on here; with a limit of 3 the third
        // counted timeout does it.
        if (autoState_.TimeoutLimit > 0 && autoState_.TimeoutCount >= autoState_.TimeoutLimit)
            EnterAutoPlay(KeySource::Pic1);
    }
    forms_.Main.Time_Img->Visible = false;
    forms_.Main.Number->Visible = false;
    // Comes after EnterAutoPlay, which may have set TurnSeconds to 0, so the countdown takes the
    // new value.
    table_.TurnCountdown = table_.TurnSeconds;
    loop_.TurnCountdownOn = false;
    PlayOnTimeout();
}

void AutoPlay::PlayOnTimeout() {
    TableState& t = table_;
    MainFormView& m = forms_.Main;
    for (int k = 0; k < 5; ++k) {
        Control& b = *m.Operation[At(k)];
        b.Enabled = b.Visible = false;
        ShowGifPicture(pictures_.ActionPictureIds[At(3 * k)], b);
        m.Gang[At(k)]->Enabled = m.Gang[At(k)]->Visible = false;
    }
    for (Control* c : m.Chi) c->Enabled = c->Visible = false;

    const uint8_t own = t.Seats[0].SeatMask;
    // Only 0 leads to a pass, and -1 afterwards keeps a second call from passing the same offer
    // again.
    if (t.ClaimSent == 0) {
        net_.Send(wire::msg::Pass(own));
        t.ClaimSent = -1;
    }
    SeatHand& me = t.Seats[0];
    // A discard is due when the count less two divides by 3: 14 gives 12 and goes on, 13 gives 11
    // and returns. The second test is needed because a count of -1 would pass the first.
    if ((me.HandCount - 2) % 3 != 0 || me.HandCount <= 0) return;

    t.MustDiscard = 0;
    t.TileWidth[0] = static_cast<float>(RoundHalfEven(36 * settings_.ScaleX));
    t.TileHeight[0] = static_cast<float>(RoundHalfEven(50 * settings_.ScaleY));
    const int last = me.HandStart + me.HandCount - 1;
    // Slot 17 is the highest index let through, for example a HandStart of 4 with 14 tiles.
    if (last < 0 || last > 17) return;
    const TileSlot slot = me.Slots[At(last)];
    net_.Send(wire::msg::DiscardRequest(own, slot.Code, false));

    // The table changes at once without waiting for the server's answer, and BlinkStep takes its
    // tile from this field.
    t.LastDiscardImage = slot.Image;
    t.LastDiscardPos = 0;
    if (ValidImage(slot.Image)) {
        Control& c = *m.MJ_Image[At(slot.Image)];
        general_.ShowTilePicture(slot.Image, LyingTilePicture(0, slot.Code));
        c.Move((m.Pic1->Width - t.TileWidth[0]) / 2, (m.Pic1->Height - t.TileHeight[0]) / 2,
               t.TileWidth[0], t.TileHeight[0]);
        m.form.ZOrder(c, 0);
    }
    // Lowered last, since the slot was found from the old count. At 13 tiles another call returns
    // at the division test.
    --me.HandCount;
    m.form.Touch();
}

void AutoPlay::EnterAutoPlay(KeySource source) {
    Forms& f = forms_;
    autoState_.AutoPlayMode = true;
    // False for F1 in the main window and for the hide button, which therefore keep the turn time;
    // a timeout comes in as Pic1 and drops it to 0.
    const bool everything = source != KeySource::MainWindow && source != KeySource::HideButton;
    if (source == KeySource::HideButton) {
        for (Form* form : {&f.Hero.form, &f.Score.form, &f.Talk.form, &f.huifu.form, &f.VosSet.form}) form->Visible = false;
        f.Main.form.State = WindowState::Minimised;
        // The window's own key handler tells the component of F1 before it gets here; the
        // hide button (and the title bar's minimise, which is the hide button) is the F1 of
        // that row and tells it itself.
        if (propsState_.Loaded()) props_.SetKeyDown(112);
    }
    f.Information.form.Visible = f.Information.form.Loaded = false;
    f.Talk.form.Visible = f.huifu.form.Visible = false;
    if (everything) {
        f.VosSet.form.Visible = false;
        f.Exit.form.Visible = f.Exit.form.Loaded = false;
        f.Hero.form.Visible = f.Score.form.Visible = false;
        table_.TurnSeconds = 0;  // automatic play answers at once
        // The chat line told the props component before; the table's surfaces tell it now.
        if (propsState_.Loaded() && source != KeySource::Chat) props_.SetKeyDown(112);
    }
    f.Main.form.State = WindowState::Minimised;
    f.Main.form.Touch();
    rt_.MinimiseLobby();
}

}  // namespace tg
