/*
 * Moves tiles between the wall, the hands and the discard areas, in the records and on the screen.
 * ReceiveTiles first files the discard still lying in the centre, then restores the standing
 * sizes, gives the tiles to the user or another seat and takes them off the front or back of the
 * wall. ShowDiscard puts another seat's discard in the centre and leaves it there as
 * LastDiscardImage for the next receipt to file. FileIntoArea keeps a cursor for each seat,
 * DiscardX and DiscardY, which LayOutRestoredDiscards moves on in the same way.
 */
#include "table/draws_discards.h"

#include <cmath>

#include "rules/random.h"
#include "state/hand_state.h"
#include "state/loop_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "audio/audio.h"
#include "table/general.h"
#include "table/wall.h"
#include "ui/forms.h"
#include "ui/layout.h"
#include "ui/pictures.h"
#include "ui/runtime.h"

namespace tg {

namespace {
constexpr float kStanding[4][2] = {{48, 78}, {35, 66}, {36, 50}, {35, 66}};
constexpr float kLying[4][2] = {{36, 50}, {48, 35}, {30, 36}, {48, 35}};

std::size_t At(int i) { return static_cast<std::size_t>(i); }
}  // namespace

// Halves go to the even number: 35 at a scale of 1.5 is 52.5 and becomes 52.
float DrawsAndDiscards::Scaled(float design, bool horizontal) const {
    const StartupSettings& s = settings_;
    return static_cast<float>(RoundHalfEven(design * (horizontal ? s.ScaleX : s.ScaleY)));
}

// ShowDiscard overwrites a seat's entry with the lying size, so ReceiveTiles calls this before it
// places tiles by TileWidth.
void DrawsAndDiscards::SetStandingSizes() {
    TableState& t = table_;
    for (int p = 0; p < 4; ++p) {
        t.TileWidth[At(p)] = Scaled(kStanding[p][0], true);
        t.TileHeight[At(p)] = Scaled(kStanding[p][1], false);
    }
}

void DrawsAndDiscards::WaitMilliseconds(int ms) {
    rt_.WaitMs(ms);
}

// The seat that discarded is q, and the mask keeps it within 0 to 3. The user's own discard, q =
// 0, is filed here only when position 3 receives. A claimed discard is not filed, and clearing
// DiscardClaimed limits that to one receipt.
void DrawsAndDiscards::FilePreviousDiscard(int receiver) {
    TableState& t = table_;
    const int q = t.LastDiscardPos & 3;
    if (t.DiscardClaimed == 0 && ValidImage(t.LastDiscardImage) &&
        (q != 0 || receiver == 3)) {
        FileIntoArea(q, t.LastDiscardImage);
        loop_.BlinkCount = 3;
    }
    t.DiscardClaimed = 0;
}

void DrawsAndDiscards::FileIntoArea(int q, int16_t image) {
    TableState& t = table_;
    MainFormView& m = main_;
    const float sx = settings_.ScaleX, sy = settings_.ScaleY;
    Control& tile = *m.MJ_Image[At(image)];
    const float w = Scaled(kLying[q][0], true), h = Scaled(kLying[q][1], false);
    SeatHand& s = t.Seats[At(q)];
    ++s.DiscardsLaid;
    tile.Move(s.DiscardX, s.DiscardY, w, h);
    t.NewestDiscardX = s.DiscardX;
    t.NewestDiscardY = s.DiscardY;
    const int wi = std::max(1, static_cast<int>(w));
    // This is 35 - 17 = 18 for the side seats at scale 1. At a very small scale it can round to 0,
    // hence the check before each division.
    const int stepSide = RoundHalfEven(h - 17 * sy);
    switch (q) {
        case 0:
            m.form.ZOrder(tile, 1);
            s.DiscardX = static_cast<int16_t>(s.DiscardX + wi);
            // Eight tiles fill a row: at scale 1, 8 * 36 = 288 and 288 / 36 = 8. The cursor then
            // returns to the row start and goes up by 50 - 18 = 32.
            if ((s.DiscardX - s.DiscardRowX) / wi == 8) {
                s.DiscardX = s.DiscardRowX;
                s.DiscardY = static_cast<int16_t>(RoundHalfEven(s.DiscardY - h + 18 * sy));
            }
            break;
        case 1:
            m.form.ZOrder(tile, 0);
            s.DiscardY = static_cast<int16_t>(RoundHalfEven(s.DiscardY + h - 17 * sy));
            s.DiscardX = static_cast<int16_t>(s.DiscardX - 5);
            if (stepSide > 0 && (s.DiscardY - s.DiscardRowY) / stepSide == 8) {
                s.DiscardY = s.DiscardRowY;
                // At scale 1 the eight steps of -5 have moved X by -40. Adding 40 takes that back,
                // and 48 - 5 puts the new column 43 to the right of the last.
                s.DiscardX = static_cast<int16_t>(RoundHalfEven(s.DiscardX + w + 40 - 5 * sx));
            }
            break;
        case 2:
            m.form.ZOrder(tile, 0);
            s.DiscardX = static_cast<int16_t>(s.DiscardX - wi);
            if ((s.DiscardRowX - s.DiscardX) / wi == 8) {
                s.DiscardX = s.DiscardRowX;
                s.DiscardY = static_cast<int16_t>(RoundHalfEven(s.DiscardY + h - 14 * sy));
            }
            break;
        case 3: {
            m.form.ZOrder(tile, 1);
            s.DiscardY = static_cast<int16_t>(RoundHalfEven(s.DiscardY - h + 17 * sy));
            s.DiscardX = static_cast<int16_t>(s.DiscardX - 5);
            if (stepSide > 0 && (s.DiscardRowY - s.DiscardY) / stepSide == 8) {
                s.DiscardY = s.DiscardRowY;
                s.DiscardX = static_cast<int16_t>(RoundHalfEven(s.DiscardX - w + 40 + 5 * sx));
            }
            // Within a column older tiles cover newer ones; a later column covers an
            // earlier one. Past three columns the newest simply lies on top.
            if (t.RightDiscardCount < static_cast<int16_t>(t.RightDiscardImages.size()))
                t.RightDiscardImages[At(t.RightDiscardCount)] = image;
            ++t.RightDiscardCount;
            const int n = std::min<int>(t.RightDiscardCount, 24);
            if (n > 16)
                for (int e = 15; e >= 8; --e) m.form.ZOrder(*m.MJ_Image[At(t.RightDiscardImages[At(e)])], 0);
            // Raised from newest to oldest, so that the oldest ends on top. With n = 18 the second
            // column goes up first, entries 15 to 8, and then 17 and 16 above it.
            for (int e = n - 1; e >= 8 * ((n - 1) / 8); --e)
                m.form.ZOrder(*m.MJ_Image[At(t.RightDiscardImages[At(e)])], 0);
            break;
        }
    }
}

void DrawsAndDiscards::LayOutRestoredDiscards() {
    TableState& t = table_;
    HandState& h = hand_;
    MainFormView& m = main_;
    // A lambda, so that running out of restored tiles leaves both loops at once and the resets
    // below still happen.
    const auto layOut = [&] {
        for (int p = 0; p < 4; ++p) {
            for (int n = 0; n < h.DiscardCounts[At(p)]; ++n) {
                // The server's count of tiles out of the wall bounds what may be laid out: the
                // control at that count is the wall's new front, the next tile drawn.
                if (h.RestoreIndex >= h.RestoreFront) return;
                // Wraps round the 136 tiles: 130 + 10 = 140 is image 4. The second remainder keeps
                // a negative sum in range.
                const auto image = static_cast<int16_t>(((t.WallFront + h.RestoreIndex) % 136 + 136) % 136);
                ++h.RestoreIndex;
                Control& c = *m.MJ_Image[At(image)];
                c.Visible = true;
                m.form.ZOrder(c, 0);
                general_.ShowTilePicture(image, 36 * p + 8);
                FileIntoArea(p, image);
            }
        }
    };
    layOut();
    // Every discard lies in its rows now; none waits in the centre to be filed by the next
    // receipt.
    t.LastDiscardImage = -1;
    t.DiscardClaimed = 0;
    m.form.Touch();
}

void DrawsAndDiscards::ReceiveTiles(uint8_t seatMask, int count, const std::array<int16_t, 4>& codes) {
    TableState& t = table_;
    const int p = PositionOfMask(t.Seats[0].SeatMask, seatMask);
    FilePreviousDiscard(p);
    SetStandingSizes();
    const bool fromBack = count == 1 && t.DrawFromFront == 0;
    if (p == 0)
        ReceiveOwn(count, codes);
    else
        ReceiveOther(p, count, codes);
    // ReceiveOwn steps the back of the wall itself, so stepping here for p = 0 would take two
    // tiles.
    if (fromBack && p != 0) wall_.StepWallBack();
    // With blocks of four bringing each hand to 12, four single tiles make 13 each and the
    // banker's extra one is the fifth, which ends the deal.
    if (count == 1 && ++t.SingleDrawCount == 5) t.DealState = 1;
    // The next receipt draws from the front again unless DrawFromFront is set to 0 before it.
    t.DrawFromFront = -1;
    main_.form.Touch();
}

void DrawsAndDiscards::ReceiveOwn(int count, const std::array<int16_t, 4>& codes) {
    TableState& t = table_;
    MainFormView& m = main_;
    SeatHand& own = t.Seats[0];
    const float w = t.TileWidth[0], h = t.TileHeight[0];
    int s = own.HandStart + own.HandCount;
    if (s + (count == 1 ? 1 : 4) > 18) return;  // a hand cannot hold more; the server is wrong
    own.HandCount = static_cast<int16_t>(own.HandCount + count);

    if (count != 1) {
        for (int k = 0; k < 4; ++k, ++s) {
            TileSlot& slot = own.Slots[At(s)];
            slot = TileSlot{1, codes[At(k)], t.WallFront};
            general_.ShowTilePicture(t.WallFront, OwnTilePicture(slot.Code));
            m.MJ_Image[At(t.WallFront)]->Move(own.HandX + w * s, own.HandY, w, h);
            t.WallFront = static_cast<int16_t>((t.WallFront + 1) % 136);
        }
    } else {
        // Closes the gap left by the previous drawn tile. The sort takes HandCount - 1 tiles, as
        // the count already includes the new one, whose slot is not filled yet.
        if (t.DealState >= 1) {
            for (int k = own.HandStart; k < s; ++k) {
                const int image = own.Slots[At(k)].Image;
                if (ValidImage(image)) m.MJ_Image[At(image)]->Move(own.HandX + w * k, own.HandY);
            }
            if (t.DrawFromFront == 0) general_.SortOwnHand(0, own.HandCount - 1);
        }
        TileSlot& slot = own.Slots[At(s)];
        slot.Kind = 1;
        // A single tile's code comes in the last of the four places.
        slot.Code = codes[3];
        if (t.DrawFromFront != 0) {
            slot.Image = t.WallFront;
            general_.ShowTilePicture(t.WallFront, OwnTilePicture(slot.Code));
            Control& c = *m.MJ_Image[At(t.WallFront)];
            c.Move(own.HandX + w * s, own.HandY, w, h);
            // After the deal the drawn tile stands half a width apart; one from the back of the
            // wall does so whatever the DealState.
            if (t.DealState >= 1) c.Left += w / 2;
            t.WallFront = static_cast<int16_t>((t.WallFront + 1) % 136);
        } else {
            slot.Image = t.WallBack;
            general_.ShowTilePicture(t.WallBack, OwnTilePicture(slot.Code));
            m.MJ_Image[At(t.WallBack)]->Move(own.HandX + w * s + w / 2, own.HandY, w, h);
            wall_.StepWallBack();
        }
        // HandCount already includes this tile. The banker at 13 still waits for one more, so for
        // that seat 14 is the end.
        if (t.DealState < 0 && (own.HandCount == 14 || (own.HandCount == 13 && own.IsBanker == 0))) {
            // The deal is complete: the tiles lie face down a moment, then turn up in order.
            for (int k = own.HandStart; k < own.HandStart + own.HandCount; ++k)
                general_.ShowTilePicture(own.Slots[At(k)].Image, 7);
            general_.SleepSeconds(1);
            general_.SortOwnHand(0, own.HandCount);
        }
    }
}

void DrawsAndDiscards::ReceiveOther(int p, int count, const std::array<int16_t, 4>& codes) {
    TableState& t = table_;
    MainFormView& m = main_;
    const float sx = settings_.ScaleX, sy = settings_.ScaleY;
    SeatHand& seat = t.Seats[At(p)];
    const int s = seat.HandStart + seat.HandCount;
    if (s + count > 18) return;
    seat.HandCount = static_cast<int16_t>(seat.HandCount + count);
    const bool single = count == 1;
    (void)codes;

    // Shifts the tile further along the line of the hand: down for 1, left for 2, up for 3.
    const auto apart = [&](Control& c) {
        if (p == 1) c.Top += 10 * sy;
        if (p == 2) c.Left -= 10 * sx;
        if (p == 3) c.Top -= 10 * sy;
    };

    for (int k = s; k < s + count; ++k) {
        const bool fromFront = !single || t.DrawFromFront != 0;
        const int16_t image = fromFront ? t.WallFront : t.WallBack;
        Control& c = *m.MJ_Image[At(image)];
        general_.ShowTilePicture(image, 36 * p + 7);
        StandOtherTile(p, c, k);
        const bool standsApart =
            !fromFront || (single && t.DealState >= 1) || (t.DealState < 1 && seat.HandCount == 14);
        if (standsApart) apart(c);
        // The code is stored as 0 because the codes received are not used for other seats.
        seat.Slots[At(k)] = TileSlot{1, 0, image};
        if (fromFront) t.WallFront = static_cast<int16_t>((t.WallFront + 1) % 136);
    }
}

// Places the tile for slot k by its distance from the hand's corner. Side seats step 5 across and
// half a width, 17.5 at scale 1, down or up, so TileWidth must hold the standing size. Position 1
// brings each tile to the front and 3 sends it to the back, so in both the lower tile covers the
// upper.
void DrawsAndDiscards::StandOtherTile(int p, Control& c, int k, bool oneNearer) {
    const TableState& t = table_;
    const SeatHand& seat = t.Seats[At(p)];
    const float sx = settings_.ScaleX;
    const float w = t.TileWidth[At(p)], h = t.TileHeight[At(p)];
    switch (p) {
        case 1:
            c.Move(seat.HandX - 5 * sx * k, seat.HandY + 0.5f * t.TileWidth[1] * k, w, h);
            main_.form.ZOrder(c, 0);
            break;
        case 2:
            c.Move(seat.HandX - t.TileWidth[2] * k, seat.HandY, w, h);
            break;
        case 3: {
            const int j = oneNearer ? k : k + 1;
            c.Move(seat.HandX - 5 * sx * j, seat.HandY - 0.5f * t.TileWidth[3] * j, w, h);
            main_.form.ZOrder(c, 1);
            break;
        }
        default: break;
    }
}

void DrawsAndDiscards::MoveToCentre(Control& tile, float standingW, float standingH, float w, float h,
                                    bool front) {
    MainFormView& m = main_;
    // Centred by the standing size, though the tile itself takes the lying size w by h.
    tile.Move((m.Pic1->Width - standingW) / 2, (m.Pic1->Height - standingH) / 2, w, h);
    m.form.ZOrder(tile, front ? 0 : 1);
    m.form.Touch();
}

void DrawsAndDiscards::Fly(int pos, Control& tile, float x0, float y0, float x1, float y1) {
    const float stepX = (x1 - x0) / 26;
    float x = 0;
    // A step falls due every kFlyStepMs from the start, and is looked at a frame at a time.
    const int64_t start = rt_.ports().pump.NowMs();
    int taken = 0;
    // At most a few hundred steps whatever the corners; each wait lets the table breathe.
    for (int guard = 0; guard < 400; ++guard) {
        bool done = false;
        if (pos == 1) {
            // A curve that starts at y0 and peaks 80 above y1 when x reaches x1 - x0. From there
            // the tile drops 5 a step, about 16 steps.
            const float span = 2 * (x1 - x0), a = y0 - y1 + 80;
            const float k = span != 0 ? a / ((span / 2) * (span / 2)) : 0;
            if (std::fabs(x) < std::fabs(span / 2)) {
                tile.Move(x0 + x, y0 - (a - k * (x - span / 2) * (x - span / 2)));
            } else {
                tile.Top = std::min(tile.Top + 5, y1);
                done = tile.Top >= y1;
            }
        } else if (pos == 2) {
            const float span = x1 - x0, a = y0 - y1 + 70;
            // Here the peak is halfway across, 70 above y1, and the curve is back at y0 when x
            // equals span.
            const float k = span != 0 ? a / ((span / 2) * (span / 2)) : 0;
            tile.Move(x0 + x, y0 - (a - k * (x - span / 2) * (x - span / 2)));
            done = std::fabs(x) > std::fabs(span / 2) && tile.Top >= y1;
        } else {
            const float span = 2 * (x1 - x0), a = y1 - y0;
            const float k = span != 0 ? a / ((span / 2) * (span / 2)) : 0;
            // Starts level and steepens, reaching y1 when x is x1 - x0, since k times the square
            // of that is a.
            tile.Move(x0 + x, y0 + k * x * x);
            done = std::fabs(x) >= std::fabs(span / 2) || (a >= 0 ? tile.Top >= y1 : tile.Top <= y1);
        }
        if (done || stepX == 0) break;
        x += stepX;
        ++taken;
        main_.form.Touch();
        rt_.WaitFrameBefore(start, taken, kFlyStepMs);
    }
    // Lands the tile exactly in place whichever way the loop ended.
    tile.Move(x1, y1);
}

void DrawsAndDiscards::ShowDiscard(uint8_t seatMask, int16_t code, int16_t image) {
    TableState& t = table_;
    MainFormView& m = main_;
    (void)image;
    const int p = PositionOfMask(t.Seats[0].SeatMask, seatMask);
    t.LastDiscard = code;
    if (!hand_.ChanVoiceDue) audio_.PlayTileVoice(p, code);
    // The flag serves one discard: this voice replaces the tile's own, and another seat also gets
    // a bubble with 40 ticks to run.
    if (hand_.ChanVoiceDue) {
        hand_.ChanVoiceDue = false;
        audio_.PlayVoice(p, "37.wav");
        if (p != 0) {
            Control& bubble = *m.Speak[At(p + 2)];
            bubble.Picture = pictures_.PullStatePictureIds[At(p + 8)];
            bubble.Visible = true;
            m.form.ZOrder(bubble, 0);
            loop_.BubbleOn[At(p)] = true;
            loop_.BubbleTicks[At(p)] = 40;
        }
    }
    // Set before the return for the user's own discard, since FilePreviousDiscard needs to know
    // who discarded.
    t.LastDiscardPos = static_cast<int16_t>(p);
    if (p == 0) return;

    SeatHand& seat = t.Seats[At(p)];
    if (seat.HandCount <= 0) return;
    const float w = Scaled(kLying[p][0], true), h = Scaled(kLying[p][1], false);
    t.TileWidth[At(p)] = w;
    t.TileHeight[At(p)] = h;
    const int last = seat.HandStart + seat.HandCount - 1;
    if (last < 0 || last > 17) return;

    const auto lift = [&](Control& c, bool justDrawn) {
        const float L = c.Left, T = c.Top, W = c.Width, H = c.Height;
        if (p == 1) {
            if (justDrawn) {
                c.Move(L + 0.4f * W, T + H - 0.5f * w, 1.1f * w, 1.1f * h);
                m.form.ZOrder(c, 1);
            } else {
                c.Move(L + static_cast<float>(RoundHalfEven(2 * W) / 3), T + H - 0.5f * w, w, h);
            }
        } else if (p == 2) {
            if (justDrawn) c.Move(L, T + 0.6f * H, w, 1.2f * h);
            else c.Move(L, T + 0.6f * H, 1.2f * w, h);
        } else {
            c.Move(L - W, T + H - (justDrawn ? 0.6f : 0.5f) * w, w, h);
        }
    };

    if (hand_.DiscardVariant && seat.HandCount > 1) {
        const int16_t drawn = seat.Slots[At(last)].Image;
        if (!ValidImage(drawn)) return;
        Control& d = *m.MJ_Image[At(drawn)];
        const float x0 = d.Left, y0 = d.Top;
        // A tile from the hand, not the drawn one: any other concealed tile stands in for it,
        // so nobody can tell from the picture which tile left the hand.
        const int pick = seat.HandStart + static_cast<int>(rules::SystemRandomBelow(static_cast<uint64_t>(seat.HandCount - 1)));
        // The random offset is below HandCount - 1, so the drawn tile in the last slot is never
        // picked; that needs the two tiles this branch asks for.
        const int16_t chosen = seat.Slots[At(pick)].Image;
        if (!ValidImage(chosen)) return;
        t.LastDiscardImage = chosen;
        Control& c = *m.MJ_Image[At(chosen)];
        const float x1 = c.Left, y1 = c.Top;
        const float standingW = c.Width, standingH = c.Height;
        general_.ShowTilePicture(chosen, LyingTilePicture(p, code));
        lift(c, false);
        WaitMilliseconds(150);
        MoveToCentre(c, standingW, standingH, w, h, p != 3);
        Fly(p, d, x0, y0, x1, y1);
        // The drawn tile has flown into the gap and now belongs to the picked slot, so the hand
        // closes up without a hole and the last slot is emptied.
        seat.Slots[At(pick)] = TileSlot{1, 0, drawn};
        seat.Slots[At(last)] = TileSlot{};
        --seat.HandCount;
        const int first = seat.HandStart, end = seat.HandStart + seat.HandCount;
        // The hand's slots as the server's messages left them: an empty one is passed over.
        const auto raise = [&](int k) {
            if (const int image = seat.Slots[At(k)].Image; ValidImage(image))
                m.form.ZOrder(*m.MJ_Image[At(image)], 0);
        };
        // Gives the same stacking as StandOtherTile: the tile raised last is on top, which is the
        // last slot for 1 and the first for 3.
        if (p == 1)
            for (int k = first; k < end; ++k) raise(k);
        if (p == 3)
            for (int k = end - 1; k >= first; --k) raise(k);
    } else {
        const int16_t drawn = seat.Slots[At(last)].Image;
        if (!ValidImage(drawn)) return;
        t.LastDiscardImage = drawn;
        Control& c = *m.MJ_Image[At(drawn)];
        const float standingW = c.Width, standingH = c.Height;
        general_.ShowTilePicture(drawn, LyingTilePicture(p, code));
        lift(c, true);
        WaitMilliseconds(500);
        MoveToCentre(c, standingW, standingH, w, h, p != 3);
        seat.Slots[At(last)] = TileSlot{};
        --seat.HandCount;
    }
    m.form.Touch();
}

}  // namespace tg
