/*
 * Plays out a claim on the table: the seat's meld is laid down, its concealed row is adjusted and,
 * for the other seats, a bubble names the claim. ShowClaim is the entry point; it sets the tile
 * sizes for melds, books kongs, then branches on the kind and on whether the seat is the user's.
 * The user's own meld slots were filled by ClaimSenders when the claim was sent, whereas for other
 * seats they are filled here from their row. MeldEnd is the last slot of the meld being built, so
 * it moves on by three only after the meld is drawn, and an added kong leaves it where it is.
 */
#include "table/claims_display.h"

#include "audio/audio.h"
#include "state/loop_state.h"
#include "state/settlement_tables.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "table/general.h"
#include "table/wall.h"
#include "ui/forms.h"
#include "ui/layout.h"
#include "ui/pictures.h"

namespace tg {

namespace {
// Width and height by seat position, before scaling: kMeld for tiles lying in a meld, kStanding
// for the concealed row.
constexpr float kMeld[4][2] = {{45, 60}, {45, 35}, {34, 40}, {45, 35}};
constexpr float kStanding[4][2] = {{48, 78}, {35, 66}, {36, 50}, {35, 66}};
constexpr uint32_t kGreen = 0x00C000;
constexpr uint32_t kRed = 0xFF0000;

std::size_t At(int i) { return static_cast<std::size_t>(i); }
}  // namespace

void ClaimsDisplay::KongBookkeeping(int kind, int p, int16_t t1, int16_t t2) {
    auto& kongs = settle_.KongTable[At(p)];
    const auto store = [&](int countRow, int16_t tile) {
        // Each kind has nine rows: a count, then a rank row and a suit row for each of up to four
        // kongs. The second concealed kong has countRow 18 and n = 2, so its rank goes to row 21
        // and its suit to row 22.
        const int n = ++kongs[At(countRow)];
        if (n < 1 || n > 4) return;  // a fifth kong of a kind has no rows
        kongs[At(countRow + 2 * n - 1)] = static_cast<int16_t>(TileRank(tile));
        kongs[At(countRow + 2 * n)] = static_cast<int16_t>(SuitIndex(tile));
    };
    if (kind == 16) store(0, t1);
    // SendAddedKong fills only the last value, so the tile is taken from t2 here; the other kinds
    // carry it in t1 as well.
    if (kind == 64) store(9, t2);
    if (kind == 32) store(18, t1);
    TableState& t = table_;
    // The count runs over all seats, and each second kong closes up the wall. The position then
    // steps back by two in a ring of 136: adding 134 keeps the remainder from going negative, so 0
    // becomes 134.
    if (++t.KongCount % 2 == 0) {
        wall_.CloseUpWall(t.WallCloseUpPos / 34, 2, t.WallCloseUpPos);
        t.WallCloseUpPos = static_cast<int16_t>((t.WallCloseUpPos + 134) % 136);
    }
}

void ClaimsDisplay::Announce(int kind, int p) {
    MainFormView& m = forms_.Main;
    // The user's own claim gets no bubble, and leaving here also keeps p - 1 a valid index below.
    if (p == 0) return;
    const float sx = settings_.ScaleX, sy = settings_.ScaleY;
    Control& speak = *m.Speak[At(p - 1)];
    if (p == 1) speak.Move(8 * sx, 310 * sy);
    if (p == 2) speak.Move(m.Tou[2]->Left, m.Tou[2]->Top + m.Tou[2]->Height);
    if (p == 3) speak.Move(936 * sx, 280 * sy);
    // The horizontal scale serves both sides, which keeps the bubble square. The size must be set
    // before the words are placed, because their offset is a fraction of it.
    speak.Width = speak.Height = 81 * sx;
    speak.Stretch = true;
    speak.Picture = pic::Bubble;
    Control& words = *m.Words;
    words.Move(speak.Left + 0.17f * speak.Width, speak.Top + 0.24f * speak.Height, 49 * sx, 49 * sy);
    words.Stretch = true;
    int entry = 0;
    switch (kind) {
        case 8: entry = 1; break;
        case 16: entry = 2; break;
        case 32: entry = 3; break;
        case 64: entry = 6; break;
        case 128: entry = 7; break;
        // A chow, kind 4, has no case of its own and takes entry 0 here.
        default: entry = 0; break;
    }
    words.Picture.reset();
    ShowGifPicture(pictures_.MeldWordPictureIds[At(entry)], words);
    for (int i = 0; i < 3; ++i) m.Speak[At(i)]->Visible = i == p - 1;
    speak.Visible = words.Visible = true;
    // The bubble comes to the front first and the words after it, so the words lie on top.
    m.form.ZOrder(speak, 0);
    m.form.ZOrder(words, 0);
    loop_.AnnounceShown = true;
    // A claim that arrives while an older bubble is up starts the step count afresh.
    loop_.AnnounceStepCount = 0;
    loop_.AnnounceImage = static_cast<int16_t>(p - 1);
}

void ClaimsDisplay::PlaceMeldTile(int p, int k, Control& c) {
    TableState& t = table_;
    MainFormView& m = forms_.Main;
    const float sx = settings_.ScaleX, sy = settings_.ScaleY;
    const SeatHand& s = t.Seats[At(p)];
    // These sizes must already be the meld sizes that ShowClaim sets. At scale 1 a tile of the
    // left seat is 35 high and the step down the row is 35 - 17 = 18, so neighbouring tiles
    // overlap.
    const float W = t.TileWidth[At(p)], H = t.TileHeight[At(p)];
    c.Width = W, c.Height = H;
    switch (p) {
        case 0:
            c.Move(s.HandX + (k + 1) * (W - 2 * sx), s.HandY);
            m.form.ZOrder(c, 0);
            break;
        case 1:
            c.Move(s.HandX - 5 * sx * k, s.HandY + k * (H - 17 * sy));
            m.form.ZOrder(c, 0);
            break;
        case 2:
            c.Move(s.HandX - W * k, s.HandY);
            break;
        default:
            c.Move(s.HandX - 5 * sx * k - 10 * sx, s.HandY - k * (H - 17 * sy));
            m.form.ZOrder(c, 1);
            break;
    }
}

void ClaimsDisplay::ShowMeldSlots(int p, const std::array<int16_t, 3>& tiles, bool faceDown) {
    TableState& t = table_;
    SeatHand& s = t.Seats[At(p)];
    MainFormView& m = forms_.Main;
    for (int i = 0; i < 3; ++i) {
        // Counts from the old MeldEnd, so callers must not have advanced it yet. With MeldEnd 6
        // the tiles go to slots 4, 5 and 6.
        const int k = s.MeldEnd - 2 + i;
        if (k < 0 || k > 17) continue;
        const int16_t image = s.Slots[At(k)].Image;
        if (!ValidImage(image)) continue;
        // The face-down picture is entry 8 of a block of 36 for each position, so position 2 uses
        // 80.
        general_.ShowTilePicture(image, faceDown ? 36 * p + 8 : LyingTilePicture(p, tiles[At(i)]));
        PlaceMeldTile(p, k, *m.MJ_Image[At(image)]);
    }
}

void ClaimsDisplay::LayFourthTile(int p, int16_t image, int16_t code) {
    TableState& t = table_;
    MainFormView& m = forms_.Main;
    const SeatHand& s = t.Seats[At(p)];
    // The fourth tile rests on the middle one, raised by 18 scaled units, so ShowMeldSlots must
    // have placed the meld first.
    const int middle = s.MeldEnd - 1;
    if (!ValidImage(image) || middle < 0 || middle > 17) return;
    const int16_t under = s.Slots[At(middle)].Image;
    Control& c = *m.MJ_Image[At(image)];
    general_.ShowTilePicture(image, LyingTilePicture(p, code));
    c.Width = t.TileWidth[At(p)], c.Height = t.TileHeight[At(p)];
    const float raise = 18 * settings_.ScaleY;
    if (ValidImage(under)) {
        const Control& base = *m.MJ_Image[At(under)];
        c.Move(base.Left, (p == 0 ? s.HandY : base.Top) - raise);
    }
    m.form.ZOrder(c, 0);
}

void ClaimsDisplay::MoveSlot(int from, int to) {
    SeatHand& own = table_.Seats[0];
    if (from < 0 || from > 17 || to < 0 || to > 17) return;
    // The source slot keeps its copy, so callers must read each slot before it is overwritten:
    // moves to higher slots run from the top down, moves to lower slots from the bottom up.
    own.Slots[At(to)] = own.Slots[At(from)];
}

void ClaimsDisplay::RelayOwnRow() {
    TableState& t = table_;
    MainFormView& m = forms_.Main;
    const SeatHand& own = t.Seats[0];
    const float w = static_cast<float>(RoundHalfEven(kStanding[0][0] * settings_.ScaleX));
    const float h = static_cast<float>(RoundHalfEven(kStanding[0][1] * settings_.ScaleY));
    // Works from the new HandStart and HandCount, so it has to follow their update.
    for (int k = own.HandStart; k < own.HandStart + own.HandCount && k < 18; ++k) {
        const int16_t image = own.Slots[At(k)].Image;
        if (ValidImage(image)) m.MJ_Image[At(image)]->Move(own.HandX + w * k, own.HandY, w, h);
    }
}

// The concealed row of the user, before the counts change: slots HandStart .. HandStart + n - 1.
void ClaimsDisplay::ShowOwnChow(int a, int b, const std::array<int16_t, 3>& tiles) {
    SeatHand& own = table_.Seats[0];
    ShowMeldSlots(0, tiles, false);
    const int h = own.HandStart, end = own.HandStart + own.HandCount - 1;
    if (a > b) std::swap(a, b);
    // Closes the gap at b, then the one at a, then shifts the whole row up one, so it ends up at
    // HandStart + 3 to end + 1. With 13 tiles in slots 4 to 16, a = 6 and b = 9, slots 7 and 8
    // move up one, 4 and 5 move up two, and the row of 6 to 16 becomes 7 to 17.
    for (int k = b - 1; k > a; --k) MoveSlot(k, k + 1);
    for (int k = a - 1; k >= h; --k) MoveSlot(k, k + 2);
    for (int k = end; k >= h + 2; --k) MoveSlot(k, k + 1);
}

void ClaimsDisplay::ShowOwnPung(const std::array<int16_t, 3>& tiles) {
    SeatHand& own = table_.Seats[0];
    ShowMeldSlots(0, tiles, false);
    const int h = own.HandStart, end = own.HandStart + own.HandCount - 1;
    int v = -1;
    // Repeats the search in SendPung, so it finds the same pair as long as the row has not been
    // reordered since.
    for (int k = h; k < end; ++k) {
        if (own.Slots[At(k)].Code == tiles[0] && own.Slots[At(k + 1)].Code == tiles[0]) {
            v = k;
            break;
        }
    }
    if (v < 0) return;
    // Tiles above the pair move up one and those below it three. With slots 4 to 16 and v = 8, 10
    // to 16 become 11 to 17 and 4 to 7 become 7 to 10, which leaves no hole.
    for (int k = end; k >= v + 2; --k) MoveSlot(k, k + 1);
    for (int k = v - 1; k >= h; --k) MoveSlot(k, k + 3);
}

void ClaimsDisplay::ShowOwnDiscardKong(int a, const std::array<int16_t, 3>& tiles) {
    TableState& t = table_;
    SeatHand& own = t.Seats[0];
    ShowMeldSlots(0, tiles, false);
    LayFourthTile(0, t.LastDiscardImage, tiles[2]);
    // The gap of three at a is filled from below, which also frees the three slots HandStart will
    // skip. Tiles above the gap stay where they are.
    for (int k = a - 1; k >= own.HandStart; --k) MoveSlot(k, k + 3);
}

void ClaimsDisplay::ShowOwnConcealedKong(int a, const std::array<int16_t, 3>& tiles) {
    TableState& t = table_;
    SeatHand& own = t.Seats[0];
    ShowMeldSlots(0, tiles, true);
    if (a + 3 <= 17) {
        // The fourth tile has no meld slot, so its image is taken here, before the moves below
        // overwrite slot a + 3.
        t.LastDiscardImage = own.Slots[At(a + 3)].Image;
        LayFourthTile(0, t.LastDiscardImage, tiles[2]);
    }
    const int h = own.HandStart, end = own.HandStart + own.HandCount - 1;
    // Four tiles leave but the start advances by three, so the upper part comes down one. With 14
    // tiles in slots 4 to 17 and a = 8, 12 to 17 become 11 to 16 and 4 to 7 become 7 to 10, ten
    // tiles in all.
    for (int k = a + 4; k <= end; ++k) MoveSlot(k, k - 1);
    for (int k = a - 1; k >= h; --k) MoveSlot(k, k + 3);
}

void ClaimsDisplay::ShowOwnAddedKong(int a) {
    TableState& t = table_;
    SeatHand& own = t.Seats[0];
    if (own.MeldEnd - 2 >= 0) t.LastDiscardImage = own.Slots[At(own.MeldEnd - 2)].Image;
    const int end = own.HandStart + own.HandCount - 1;
    // HandStart does not change for an added kong, so the gap closes downwards. The old HandCount
    // is needed here; AddedKong lowers it afterwards.
    for (int k = a + 1; k <= end; ++k) MoveSlot(k, k - 1);
}

void ClaimsDisplay::OtherChowOrPung(int kind, int p, const std::array<int16_t, 3>& tiles) {
    TableState& t = table_;
    MainFormView& m = forms_.Main;
    const float sx = settings_.ScaleX;
    SeatHand& s = t.Seats[At(p)];
    const int h = s.HandStart, me = s.MeldEnd;
    // Slot h + HandCount is written below, so it has to exist, and the seat must have two tiles to
    // give.
    if (me < 2 || me > 17 || h + s.HandCount > 17 || s.HandCount < 2) return;
    // Any two tiles of the row can serve, since their codes and pictures are replaced by those of
    // the notice. The third image is the discard itself.
    s.Slots[At(me - 2)] = s.Slots[At(h)];
    s.Slots[At(me - 1)] = s.Slots[At(h + 1)];
    s.Slots[At(me)].Image = t.LastDiscardImage;
    const int16_t meldKind = kind == 8 ? 3 : 2;
    for (int i = 0; i < 3; ++i) {
        // AddedKong later looks for the pung by Kind and Code, so both must be recorded.
        s.Slots[At(me - 2 + i)].Kind = meldKind;
        s.Slots[At(me - 2 + i)].Code = tiles[At(i)];
    }
    // Two tiles leave while the start advances by three, so the tile at h + 2 moves to the far
    // end. From h = 4 with 13 tiles, slot 6 goes to 17 and the row becomes 7 to 17.
    s.Slots[At(h + s.HandCount)] = s.Slots[At(h + 2)];
    s.HandCount = static_cast<int16_t>(s.HandCount - 2);
    s.HandStart = static_cast<int16_t>(s.HandStart + 3);
    ShowMeldSlots(p, tiles, false);
    s.MeldEnd = static_cast<int16_t>(s.MeldEnd + 3);

    // The seat now holds its discard tile: the last one stands apart.
    const int last = s.HandStart + s.HandCount - 1;
    if (s.HandCount >= 2 && last <= 17) {
        const int16_t lastImage = s.Slots[At(last)].Image, prevImage = s.Slots[At(last - 1)].Image;
        if (ValidImage(lastImage) && ValidImage(prevImage)) {
            // This image has just come from the front of the row, so it needs a new place beside
            // its neighbour.
            Control& c = *m.MJ_Image[At(lastImage)];
            const Control& prev = *m.MJ_Image[At(prevImage)];
            const float w = static_cast<float>(RoundHalfEven(kStanding[p][0] * sx));
            c.Width = w;
            c.Height = static_cast<float>(RoundHalfEven(kStanding[p][1] * settings_.ScaleY));
            if (p == 1) c.Move(prev.Left - 5 * sx, prev.Top + 0.65f * w);
            if (p == 2) c.Move(s.HandX - (last + 1.3f) * w, s.HandY);
            if (p == 3) c.Move(prev.Left - 5 * sx, prev.Top - 0.65f * w);
        }
    }
}

void ClaimsDisplay::OtherKong(int kind, int p, const std::array<int16_t, 3>& tiles) {
    TableState& t = table_;
    SeatHand& s = t.Seats[At(p)];
    const int h = s.HandStart, me = s.MeldEnd;
    if (me < 2 || me > 17 || h + 2 > 17 || s.HandCount < 3) return;
    const TileSlot first = s.Slots[At(h)], second = s.Slots[At(h + 1)], third = s.Slots[At(h + 2)];
    s.Slots[At(me)] = first;
    s.Slots[At(me - 1)] = second;
    s.Slots[At(me - 2)] = third;
    if (kind == 32) {
        const int last = h + s.HandCount - 1;
        // A concealed kong has no discard to use, so the last tile of the row supplies the fourth
        // image. It has to be found before the counts change.
        if (last <= 17) t.LastDiscardImage = s.Slots[At(last)].Image;
    }
    s.HandCount = static_cast<int16_t>(s.HandCount - 3);
    s.HandStart = static_cast<int16_t>(s.HandStart + 3);
    ShowMeldSlots(p, tiles, kind == 32);
    LayFourthTile(p, t.LastDiscardImage, tiles[2]);
    // The fourth tile came off the end of the row, so the count falls by four in all while the
    // start moves by three.
    if (kind == 32) s.HandCount = static_cast<int16_t>(s.HandCount - 1);
    s.MeldEnd = static_cast<int16_t>(s.MeldEnd + 3);
}

void ClaimsDisplay::AddedKong(int p, int16_t t2) {
    TableState& t = table_;
    MainFormView& m = forms_.Main;
    SeatHand& s = t.Seats[At(p)];
    const int addedSlot = s.MeldEnd - 2;  // the next meld's first slot, free until then
    if (addedSlot < 0 || addedSlot > 17) return;
    if (p != 0) {
        const int last = s.HandStart + s.HandCount - 1;
        if (last < 0 || last > 17) return;
        // Another seat's last tile supplies the image. The user's tile is already in this slot,
        // put there by SendAddedKong.
        s.Slots[At(addedSlot)] = s.Slots[At(last)];
        if (ValidImage(s.Slots[At(last)].Image)) m.MJ_Image[At(s.Slots[At(last)].Image)]->Visible = false;
        t.LastDiscardImage = s.Slots[At(addedSlot)].Image;
        t.LastDiscard = t2;
        --s.HandCount;
    }
    const int16_t added = s.Slots[At(addedSlot)].Image;
    if (ValidImage(added)) {
        Control& c = *m.MJ_Image[At(added)];
        m.form.ZOrder(c, 0);
        c.Width = t.TileWidth[At(p)], c.Height = t.TileHeight[At(p)];
    }
    if (p == 0) {
        ShowOwnAddedKong(t.KongChoices[0]);
        --s.HandCount;
    }
    // The pung it completes, wherever it lies in the row of melds.
    for (int i = p == 0 ? 1 : 2; i <= s.MeldEnd - 5; i += 3) {
        const TileSlot& meld = s.Slots[At(i)];
        // A chow can contain the same code, so the meld must also be marked as a pung.
        if (meld.Code != t2 || meld.Kind != 3) continue;
        const int16_t middle = s.Slots[At(i + 1)].Image;
        if (ValidImage(added) && ValidImage(middle)) {
            Control& c = *m.MJ_Image[At(added)];
            const Control& base = *m.MJ_Image[At(middle)];
            general_.ShowTilePicture(added, LyingTilePicture(p, t2));
            c.Move(base.Left, base.Top - 18 * settings_.ScaleY);
            m.form.ZOrder(c, 0);
        }
        break;
    }
}

void ClaimsDisplay::Win(int p) {
    TableState& t = table_;
    MainFormView& m = forms_.Main;
    // The first win sets WinnerPos, and later calls change nothing while it stays set.
    if (t.WinnerPos >= 0) return;
    for (Control* id : forms_.Score.ID) id->ForeColor = kGreen;
    t.WinnerPos = static_cast<int16_t>(p);
    forms_.Score.ID[At(p)]->ForeColor = kRed;
    forms_.Score.form.Touch();
    SeatHand& own = t.Seats[0];
    // With 13 tiles, 11 % 3 = 2 shows that the winning tile is a discard outside the row, so its
    // image is put to the right of the last tile. With 14 the tile is already in the row.
    if (p == 0 && (own.HandCount - 2) % 3 != 0 && ValidImage(t.LastDiscardImage)) {
        const float sx = settings_.ScaleX;
        const int last = own.HandStart + own.HandCount - 1;
        float left = own.HandX;
        if (last >= 0 && last <= 17 && ValidImage(own.Slots[At(last)].Image))
            left = m.MJ_Image[At(own.Slots[At(last)].Image)]->Left;
        Control& c = *m.MJ_Image[At(t.LastDiscardImage)];
        general_.ShowTilePicture(t.LastDiscardImage, LyingTilePicture(0, t.LastDiscard));
        c.Move(left + 48 * sx, own.HandY, static_cast<float>(RoundHalfEven(48 * sx)),
               static_cast<float>(RoundHalfEven(78 * settings_.ScaleY)));
        m.form.ZOrder(c, 0);
    }
}

void ClaimsDisplay::ShowClaim(int kind, uint8_t seatMask, int16_t t0, int16_t t1, int16_t t2) {
    TableState& t = table_;
    MainFormView& m = forms_.Main;
    const int p = PositionOfMask(t.Seats[0].SeatMask, seatMask);
    const std::array<int16_t, 3> tiles{t0, t1, t2};
    for (int pos = 0; pos < 4; ++pos) {
        // The placing methods below read these sizes, so they are set before anything is drawn.
        t.TileWidth[At(pos)] = static_cast<float>(RoundHalfEven(kMeld[pos][0] * settings_.ScaleX));
        t.TileHeight[At(pos)] = static_cast<float>(RoundHalfEven(kMeld[pos][1] * settings_.ScaleY));
    }
    if (kind == 16 || kind == 32 || kind == 64) KongBookkeeping(kind, p, t1, t2);
    Announce(kind, p);
    SeatHand& s = t.Seats[At(p)];

    switch (kind) {
        case 4:
        case 8:
            if (p != 0) {
                OtherChowOrPung(kind, p, tiles);
            } else {
                if (kind == 4)
                    ShowOwnChow(t.ChowChoices[0], t.ChowChoices[1], tiles);
                else
                    ShowOwnPung(tiles);
                // ShowOwnChow and ShowOwnPung work from the old counts, so the counts change only
                // after them. The row is then laid out again from the new ones.
                s.HandCount = static_cast<int16_t>(s.HandCount - 2);
                s.HandStart = static_cast<int16_t>(s.HandStart + 3);
                s.MeldEnd = static_cast<int16_t>(s.MeldEnd + 3);
                ClampSeat(s);
                RelayOwnRow();
            }
            break;
        case 16:
        case 32:
            t.DrawFromFront = 0;
            t.DiscardClaimed = -1;
            if (p != 0) {
                OtherKong(kind, p, tiles);
            } else {
                if (kind == 16)
                    ShowOwnDiscardKong(t.KongChoices[0], tiles);
                else
                    ShowOwnConcealedKong(t.KongChoices[0], tiles);
                // A discard kong takes three tiles from the hand and a concealed one four, but the
                // meld fills three slots either way.
                s.HandCount = static_cast<int16_t>(s.HandCount - (kind == 32 ? 4 : 3));
                s.HandStart = static_cast<int16_t>(s.HandStart + 3);
                s.MeldEnd = static_cast<int16_t>(s.MeldEnd + 3);
                ClampSeat(s);
                RelayOwnRow();
            }
            break;
        case 64:
            t.DrawFromFront = 0;
            t.DiscardClaimed = -1;
            AddedKong(p, t2);
            if (p == 0) RelayOwnRow();
            break;
        case 128:
            Win(p);
            break;
        default:
            break;
    }

    ClampSeat(s);
    // Lower tiles of a side row cover higher ones.
    if (p == 1 || p == 3) {
        for (int k = s.HandStart; k < s.HandStart + s.HandCount && k < 18; ++k) {
            const int16_t image = s.Slots[At(k)].Image;
            // Position 1 runs down the screen, so each tile in turn comes to the front; position 3
            // runs up, so each goes to the back.
            if (ValidImage(image)) m.form.ZOrder(*m.MJ_Image[At(image)], p == 1 ? 0 : 1);
        }
    }
    if (kind == 4 || kind == 8 || kind == 16 || kind == 32 || kind == 64) audio_.PlaySound(2);
    m.form.Touch();
}

}  // namespace tg
