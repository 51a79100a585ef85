/*
 * Lets the user raise a concealed tile by pointer or keyboard and discard it. Whether a tile is
 * raised is read from its control's Top, so Hover, LowerRaisedTile and RaisedImage compare that
 * with the row's HandY. StepRaisedTile picks a neighbour of the raised tile and hands it to Hover,
 * which lowers the old one first. Discard closes the turn's state, sends the tile, shows it in the
 * centre and closes up the row.
 */
#include "table/own_turn.h"

#include <algorithm>

#include "state/auto_play_state.h"
#include "state/buttons_state.h"
#include "state/loop_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "table/action_buttons.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/layout.h"

namespace tg {

namespace {
std::size_t At(int i) { return static_cast<std::size_t>(i); }
// Not scaled with the window: raising subtracts exactly this amount and the tests for a raised
// tile use equality, so the same constant has to serve both.
constexpr float kRaise = 10;
}  // namespace

void OwnTurn::Hover(int image) {
    TableState& t = table_;
    MainFormView& m = forms_.Main;
    if (!ValidImage(image)) return;
    Control& tile = *m.MJ_Image[At(image)];
    const SeatHand& own = t.Seats[0];
    if (tile.Top >= own.HandY - kRaise && !settings_.SpectatorMode &&
        buttonsState_.ButtonLocked[2] && general_.IsOwnConcealedImage(image)) {
        tile.HandCursor = true;
        // A tile that is already raised passes the outer test but not this one, so repeated mouse
        // moves leave it up. Lowering the row first keeps one tile raised at a time.
        if (tile.Top == own.HandY) {
            LowerRaisedTile();
            tile.Top = own.HandY - kRaise;
        }
    } else {
        tile.HandCursor = false;
    }
    m.form.Touch();
}

void OwnTurn::LowerRaisedTile() {
    TableState& t = table_;
    MainFormView& m = forms_.Main;
    const SeatHand& own = t.Seats[0];
    for (int k = own.HandStart; k < own.HandStart + own.HandCount && k < 18; ++k) {
        const int16_t image = own.Slots[At(k)].Image;
        if (!ValidImage(image)) continue;
        Control& c = *m.MJ_Image[At(image)];
        if (c.Top == own.HandY - kRaise) c.Top = own.HandY;
    }
    m.form.Touch();
}

void OwnTurn::Discard(int image) {
    TableState& t = table_;
    MainFormView& m = forms_.Main;
    forms_.huifu.form.Visible = forms_.Talk.form.Visible = false;
    if (t.ActionLock == 3 || !loop_.LoggedIn || !general_.IsOwnConcealedImage(image) ||
        t.MustDiscard == 0)
        return;
    autoState_.TimeoutCount = 0;
    // Both fields change before anything is sent; a second click then finds MustDiscard 0 and
    // returns at the guard above.
    t.ActionLock = 2;
    t.MustDiscard = 0;
    loop_.TurnCountdownOn = false;
    t.TurnCountdown = t.TurnSeconds;
    m.Time_Img->Visible = m.Number->Visible = false;
    // Discarding declines whatever else was on offer.
    if (t.ClaimSent == 0) senders_.SendPass();
    buttons_.ResetButtons(true);

    SeatHand& own = t.Seats[0];
    const int s = general_.ConcealedSlotOfImage(image);
    const int16_t code = own.Slots[At(s)].Code;
    Control& tile = *m.MJ_Image[At(image)];
    general_.ShowTilePicture(image, LyingTilePicture(0, code));
    const float sx = settings_.ScaleX, sy = settings_.ScaleY;
    t.TileWidth[0] = static_cast<float>(RoundHalfEven(36 * sx));
    t.TileHeight[0] = static_cast<float>(RoundHalfEven(50 * sy));
    const int last = own.HandStart + own.HandCount - 1;
    // HandCount still includes the tile being discarded, so the test holds for 14, 11, 8, 5 and 2
    // tiles. The second argument is true when the tile comes from inside the row rather than its
    // last place.
    if ((own.HandCount - 2) % 3 == 0) senders_.SendDiscard(code, s != last);
    t.LastDiscardImage = static_cast<int16_t>(image);
    t.LastDiscardPos = 0;
    // Centred as a standing tile would be, at the lying size.
    tile.Move((m.Pic1->Width - tile.Width) / 2, (m.Pic1->Height - tile.Height) / 2, t.TileWidth[0],
              t.TileHeight[0]);
    m.form.ZOrder(tile, 0);

    // Back to the standing size, because the shift below spaces the row by TileWidth[0].
    t.TileWidth[0] = static_cast<float>(RoundHalfEven(48 * sx));
    t.TileHeight[0] = static_cast<float>(RoundHalfEven(78 * sy));
    // Tiles right of the gap move one slot down, controls included; discarding the last tile skips
    // the loop. The last slot keeps a stale copy, which the smaller HandCount then excludes.
    for (int k = s; k <= last - 1; ++k) {
        own.Slots[At(k)] = own.Slots[At(k + 1)];
        const int16_t moved = own.Slots[At(k)].Image;
        if (ValidImage(moved)) m.MJ_Image[At(moved)]->Move(own.HandX + t.TileWidth[0] * k, own.HandY);
    }
    general_.SortOwnHand(0, own.HandCount - 1);
    --own.HandCount;
    m.form.Touch();
}

int OwnTurn::RaisedImage() const {
    const SeatHand& own = table_.Seats[0];
    const MainFormView& m = forms_.Main;
    for (int k = own.HandStart; k < own.HandStart + own.HandCount && k < 18; ++k) {
        const int16_t image = own.Slots[At(k)].Image;
        if (ValidImage(image) && general_.IsOwnConcealedImage(image) &&
            m.MJ_Image[At(image)]->Top == own.HandY - kRaise)
            return image;
    }
    return -1;
}

bool OwnTurn::StepRaisedTile(int step) {
    const TableState& t = table_;
    const SeatHand& own = t.Seats[0];
    if (settings_.SpectatorMode || t.MustDiscard == 0 || t.ActionLock == 3 || own.HandCount <= 0)
        return false;
    const int first = own.HandStart, last = std::min(17, own.HandStart + own.HandCount - 1);
    if (first < 0 || first > last) return false;
    int at = -1;
    const int raised = RaisedImage();
    for (int k = first; k <= last && raised >= 0; ++k)
        if (own.Slots[At(k)].Image == raised) at = k;
    // With slots 4 to 17 and slot 17 raised, step 1 gives 18, which is clamped to 17, and Hover
    // leaves that tile as it is.
    const int to = at < 0 ? (step < 0 ? last : first) : std::clamp(at + step, first, last);
    const int16_t image = own.Slots[At(to)].Image;
    if (!ValidImage(image)) return false;
    Hover(image);
    return true;
}

void OwnTurn::TableMouseDown(bool rightButton) {
    Forms& f = forms_;
    f.Score.form.Visible = f.Hero.form.Visible = f.huifu.form.Visible = f.Talk.form.Visible = false;
    // The right click counts as button 4 while that option is on offer and no claim has been sent.
    if (rightButton && table_.OptionState[4] == 2 && table_.ClaimSent == 0) buttons_.Click(4);
}

}  // namespace tg
