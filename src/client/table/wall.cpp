/*
 * Moves and restacks the wall's tile pictures, indexes 0 to 135 in four sides of 34, and lays the
 * other hands open at the end. StepWallBack advances the shared WallBack and, once it has met the
 * indicator, has RideIndicator carry the indicator along on each step. CloseUpWall reads the same
 * WallBack to restack side 3. RevealHand gathers codes over several messages and lays the hands
 * out only when no other seat has tiles left to reveal.
 */
#include "table/wall.h"

#include "state/startup_settings.h"
#include "state/table_state.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/layout.h"
#include "wire/server_events.h"

namespace tg {

namespace {
// In C++ the remainder keeps the sign of the dividend, so 136 is added before the second one: -1
// gives 135, and 136 gives 0.
int Wrap(int index) { return ((index % 136) + 136) % 136; }
}  // namespace

void Wall::ShowIndicator(int index) {
    index = Wrap(index);
    const int side = index / 34;
    general_.ShowTilePicture(index, LyingTilePicture(side, table_.IndicatorTile));
}

void Wall::CloseUpWall(int side, int count, int last) {
    MainFormView& m = main_;
    Form& f = m.form;
    const float sx = settings_.ScaleX, sy = settings_.ScaleY;
    const auto tile = [&](int i) -> Control& { return *m.MJ_Image[static_cast<std::size_t>(Wrap(i))]; };
    for (int i = last; i >= last - count + 1; --i) {
        Control& c = tile(i);
        switch (side & 3) {
            case 0:
                c.Left -= 2 * c.Width;
                // The even tile of a pair goes to the front and the odd one to the back, so the
                // even one covers it after the shift.
                f.ZOrder(c, Wrap(i) % 2 == 0 ? 0 : 1);
                break;
            case 1:
                c.Left += 8 * sx;
                c.Top -= 30 * sy;
                break;
            case 2:
                c.Left += 2 * c.Width;
                f.ZOrder(c, Wrap(i) % 2 == 0 ? 0 : 1);
                break;
            case 3:
                c.Left += 8 * sx;
                c.Top += 30 * sy;
                break;
        }
    }
    // Each tile sent to the front covers those sent before it, so the order of the loops is the
    // drawing order. With last = 50 and count = 4 it is 50, 48, then 49, 47, then 45 down to 35,
    // which ends front-most.
    if ((side & 3) == 1) {
        for (int i = last; i >= last - count + 2; i -= 2) f.ZOrder(tile(i), 0);
        for (int i = last - 1; i >= last - count + 1; i -= 2) f.ZOrder(tile(i), 0);
        for (int i = last - count - 1; i >= 34; i -= 2) f.ZOrder(tile(i), 0);
    } else if ((side & 3) == 3) {
        const int back = table_.WallBack;
        // Here the indexes rise: with WallBack at 110 the odd tiles 103 to 111 go first, then the
        // even ones 102 to 110 cover them.
        for (int i = 103; i <= back + 1 && i < 136; i += 2) f.ZOrder(tile(i), 0);
        for (int i = 102; i <= back && i < 136; i += 2) f.ZOrder(tile(i), 0);
    }
    f.Touch();
}

void Wall::StepWallBack() {
    TableState& t = table_;
    // An even index steps to the next odd one; an odd one goes back three, since adding 133 is -3
    // modulo 136 without a negative sum: 10, 11, 8, 9, and 1 leads to 134.
    t.WallBack = static_cast<int16_t>((t.WallBack + 132 * (t.WallBack & 1) + 1) % 136);
    // The back does not rest on the indicator's own index but takes one more step; from then on
    // IndicatorPassed makes every step move the indicator.
    if (t.WallBack == t.IndicatorWallPos) {
        t.WallBack = static_cast<int16_t>((t.WallBack + 1) % 136);
        t.IndicatorPassed = true;
        RideIndicator();
    } else if (t.IndicatorPassed) {
        RideIndicator();
    }
}

void Wall::RideIndicator() {
    TableState& t = table_;
    MainFormView& m = main_;
    static constexpr float kSizes[4][2] = {{36, 50}, {48, 35}, {30, 36}, {48, 35}};
    static constexpr float kRaise[4] = {22, 20, 16, 20};
    // The side comes from the back, not from the indicator's index, so size, lift and picture
    // change when the back turns a corner: 70 gives side 2, 30 by 36 before scaling.
    const int side = Wrap(t.WallBack) / 34;
    const Control& base = *m.MJ_Image[static_cast<std::size_t>(Wrap(t.WallBack))];
    Control& indicator = *m.MJ_Image[static_cast<std::size_t>(Wrap(t.IndicatorWallPos))];
    indicator.Move(base.Left, base.Top - kRaise[side],
                   static_cast<float>(RoundHalfEven(kSizes[side][0] * settings_.ScaleX)),
                   static_cast<float>(RoundHalfEven(kSizes[side][1] * settings_.ScaleY)));
    general_.ShowTilePicture(Wrap(t.IndicatorWallPos), LyingTilePicture(side, t.IndicatorTile));
    m.form.ZOrder(indicator, 0);
}

void Wall::RevealHand(const wire::ev::RevealHands& reveal) {
    TableState& t = table_;
    MainFormView& m = main_;
    const float sx = settings_.ScaleX, sy = settings_.ScaleY;
    static constexpr float kSizes[4][2] = {{48, 60}, {45, 35}, {36, 39}, {45, 35}};
    for (int pos = 0; pos < 4; ++pos) {
        t.TileWidth[static_cast<std::size_t>(pos)] = static_cast<float>(RoundHalfEven(kSizes[pos][0] * sx));
        t.TileHeight[static_cast<std::size_t>(pos)] = static_cast<float>(RoundHalfEven(kSizes[pos][1] * sy));
    }
    const int p = PositionOfMask(t.Seats[0].SeatMask, reveal.Seat);
    if (p == 0) return;
    SeatHand& seat = t.Seats[static_cast<std::size_t>(p)];

    // A zero code marks a free row, so each message goes on where the seat's previous one stopped.
    int row = 0;
    while (row < 14 && t.RevealedTiles[static_cast<std::size_t>(row)][static_cast<std::size_t>(p)] != 0) ++row;
    // Codes are taken from the end of Tiles while HandCount falls: a hand of 13 takes four from
    // each of three messages, then only Tiles[3] from the fourth.
    for (int v = 3; v >= 0 && seat.HandCount > 0; --v) {
        if (row >= 18 || seat.HandStart + row >= 18) break;
        t.RevealedTiles[static_cast<std::size_t>(row)][static_cast<std::size_t>(p)] = reveal.Tiles[static_cast<std::size_t>(v)];
        seat.Slots[static_cast<std::size_t>(seat.HandStart + row)].Code = reveal.Tiles[static_cast<std::size_t>(v)];
        --seat.HandCount;
        ++row;
    }
    for (int w = 1; w <= 3; ++w)
        if (t.Seats[static_cast<std::size_t>(w)].HandCount > 0) return;

    // Every hand is known now: lay them all down.
    SeatHand& own = t.Seats[0];
    if (settings_.SpectatorMode) {
        general_.SortOwnHand(0, own.HandCount);
        for (int s = own.HandStart; s < own.HandStart + own.HandCount && s < 18; ++s) {
            const int image = own.Slots[static_cast<std::size_t>(s)].Image;
            if (image >= 0) m.MJ_Image[static_cast<std::size_t>(image)]->Width = t.TileWidth[0],
                            m.MJ_Image[static_cast<std::size_t>(image)]->Height = t.TileHeight[0];
        }
    } else {
        for (int s = own.HandStart; s < own.HandStart + own.HandCount && s < 18; ++s) {
            const TileSlot& slot = own.Slots[static_cast<std::size_t>(s)];
            general_.ShowTilePicture(slot.Image, LyingTilePicture(0, slot.Code));
        }
    }
    // HandCount is down to zero for these seats, so the length is counted from RevealedTiles and
    // cut to fit the 18 slots.
    for (int w = 1; w <= 3; ++w) {
        SeatHand& seat2 = t.Seats[static_cast<std::size_t>(w)];
        int n = 0;
        while (n < 18 && t.RevealedTiles[static_cast<std::size_t>(n)][static_cast<std::size_t>(w)] != 0) ++n;
        n = std::min(n, 18 - seat2.HandStart);
        if (n <= 0) continue;
        int ordered = n;
        const TileSlot& lastSlot = seat2.Slots[static_cast<std::size_t>(seat2.HandStart + n - 1)];
        // The winner's last slot is left out of the sort and so needs its picture shown here; with
        // n = 14 only the first 13 are sorted.
        if (w == t.WinnerPos) {
            general_.ShowTilePicture(lastSlot.Image, LyingTilePicture(w, lastSlot.Code));
            ordered = n - 1;
        }
        general_.SortOwnHand(w, ordered);
        for (int s = seat2.HandStart; s < seat2.HandStart + n; ++s) {
            const int image = seat2.Slots[static_cast<std::size_t>(s)].Image;
            if (!ValidImage(image)) continue;
            Control& c = *m.MJ_Image[static_cast<std::size_t>(image)];
            c.Width = t.TileWidth[static_cast<std::size_t>(w)];
            c.Height = t.TileHeight[static_cast<std::size_t>(w)];
        }
        // A complete concealed hand has 3k + 2 tiles. With n = 14 nothing is missing; with n = 13
        // the winning tile is the last discard, which is brought over to the hand.
        if (w == t.WinnerPos && (n - 2) % 3 != 0 && t.LastDiscardImage >= 0) {
            Control& won = *m.MJ_Image[static_cast<std::size_t>(t.LastDiscardImage)];
            general_.ShowTilePicture(t.LastDiscardImage, LyingTilePicture(w, t.LastDiscard));
            won.Width = t.TileWidth[static_cast<std::size_t>(w)];
            won.Height = t.TileHeight[static_cast<std::size_t>(w)];
            const int lastImage = seat2.Slots[static_cast<std::size_t>(seat2.HandStart + n - 1)].Image;
            const Control* lastTile = lastImage >= 0 ? m.MJ_Image[static_cast<std::size_t>(lastImage)] : nullptr;
            // The won tile goes one step past the end of the row: below it for seat 1, drawn in
            // front, and above it for seat 3, drawn behind. Seat 2 reckons the place from HandX,
            // without the last tile's control.
            if (w == 1 && lastTile) {
                won.Move(lastTile->Left - 5 * sx, lastTile->Top + t.TileHeight[1] - 13 * sy);
                m.form.ZOrder(won, 0);
            } else if (w == 2) {
                won.Move(seat2.HandX - t.TileWidth[2] * (seat2.HandStart + n) - 5 * sx, seat2.HandY);
            } else if (w == 3 && lastTile) {
                won.Move(lastTile->Left - 5 * sx, lastTile->Top - t.TileHeight[3] + 13 * sy);
                m.form.ZOrder(won, 1);
            }
        }
    }
    m.form.Touch();
}

}  // namespace tg
