/*
 * Plays a watched hand on the table: tiles move from the wall into the seats' rows, then to the
 * discard areas or into melds. In a seat's slots MeldEnd is the last slot of the next meld and
 * HandStart the first concealed tile; a chow, pung or kong moves both on by three. Receiving and
 * claiming first load their sizes into TileWidth and TileHeight, which the layout steps then read.
 * WatchDiscard files a tile and records it in LastDiscardImage, from where a following claim takes
 * it. A kong sets DrawFromFront to 0, which sends the next draw to the back of the wall.
 */
#include "table/spectator/spectator_view.h"

#include "audio/audio.h"
#include "state/hand_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "table/draws_discards.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/layout.h"
#include "ui/pictures.h"
#include "ui/runtime.h"

namespace tg {

namespace {
// Design sizes by position: standing (receiving), lying (discards), melds.
constexpr float kStanding[4][2] = {{48, 78}, {35, 66}, {36, 50}, {35, 66}};
constexpr float kLying[4][2] = {{36, 50}, {48, 35}, {30, 36}, {48, 35}};
constexpr float kMeld[4][2] = {{45, 56}, {45, 35}, {34, 40}, {45, 35}};
constexpr int16_t kRedDragon = 0x15;  // 红中
constexpr uint32_t kGreen = 0x00C000;
constexpr uint32_t kRed = 0xFF0000;

std::size_t At(int i) { return static_cast<std::size_t>(i); }
bool ValidSlot(int slot) { return slot >= 0 && slot < 18; }
// The face-down lying picture of a position.
int LyingBack(int p) { return 36 * p + 8; }
// One step back along the wall, without passing over the indicator tile.
int16_t StepBack(int16_t back) {
    // An even number steps up by one, an odd one down by three, so the tiles go in pairs: 10, 11,
    // 8, 9. The remainder wraps the end of the wall: 1 gives 134.
    return static_cast<int16_t>((back + 132 * (back & 1) + 1) % 136);
}
}  // namespace

float SpectatorView::Scaled(float design, bool horizontal) const {
    return static_cast<float>(RoundHalfEven(design * (horizontal ? settings_.ScaleX : settings_.ScaleY)));
}

// Overwrites the sizes of the four positions together. A later step that needs another size for
// one seat has to compute it with Scaled or set that seat's entry again.
void SpectatorView::SetSizes(const float (&design)[4][2]) {
    for (int p = 0; p < 4; ++p) {
        table_.TileWidth[At(p)] = Scaled(design[p][0], true);
        table_.TileHeight[At(p)] = Scaled(design[p][1], false);
    }
}

// Gives null for an empty slot's -1, so callers can walk a row and skip the gaps.
Control* SpectatorView::ControlOf(int image) {
    return ValidImage(image) ? forms_.Main.MJ_Image[At(image)] : nullptr;
}

void SpectatorView::Fail(bool withMessage) {
    if (withMessage) rt_.ShowMessage("操作错误，请退出后重新游戏！");
    rt_.RestoreLobby();
    rt_.EndProgram(0);
}

// ---------------------------------------------------------------------------------------------
// Receiving

void SpectatorView::WatchReceiveTiles(uint8_t seatMask, int count, const std::array<int16_t, 4>& codes) {
    TableState& t = table_;
    MainFormView& m = forms_.Main;
    const int p = PositionOfMask(t.Seats[0].SeatMask, seatMask);
    const bool draw = count == 1;
    const int n = draw ? 1 : 4;
    SetSizes(kStanding);
    SeatHand& seat = t.Seats[At(p)];
    // The first free slot behind the concealed tiles. It is taken before HandCount grows, and the
    // range test below comes before the slots are written.
    const int s = seat.HandStart + seat.HandCount;
    if (seat.HandStart < 0 || s < 0 || s + n > 18) Fail(false);  // more than a hand holds
    seat.HandCount = static_cast<int16_t>(seat.HandCount + n);
    const float W = t.TileWidth[At(p)], H = t.TileHeight[At(p)];
    // Deal groups come from the front. A single draw does too, unless a kong has set DrawFromFront
    // to 0 for its replacement tile.
    const bool fromFront = !draw || t.DrawFromFront != 0;

    if (p == 0) {
        if (draw && t.DealState > 0) {
            // After a restore a drawn tile stands apart: the row closes up first, unsorted.
            for (int k = seat.HandStart; k < s; ++k)
                if (Control* c = ControlOf(seat.Slots[At(k)].Image)) c->Move(seat.HandX + W * k, seat.HandY);
        }
        for (int k = 0; k < n; ++k) {
            const int slot = s + k;
            const int16_t image = fromFront ? t.WallFront : t.WallBack;
            // A single draw carries its code in the fourth entry, a deal group in entries 0 to 3;
            // the mask keeps the low byte.
            seat.Slots[At(slot)] = TileSlot{1, static_cast<int16_t>(codes[At(draw ? 3 : k)] & 0xFF), image};
            // The picture does not depend on the code, so the bottom seat's tiles stay unrevealed
            // here although their codes are stored.
            general_.ShowTilePicture(image, 7);
            float left = seat.HandX + W * slot;
            // Half a tile of space sets the drawn tile apart: at width 48, slot 17 lands at HandX
            // + 816 + 24.
            if (draw && (!fromFront || t.DealState > 0)) left += W / 2;
            m.MJ_Image[At(image)]->Move(left, seat.HandY, W, H);
            if (fromFront)
                t.WallFront = static_cast<int16_t>((t.WallFront + 1) % 136);
            else
                t.WallBack = StepBack(t.WallBack);
        }
    } else {
        for (int k = s; k < s + n; ++k) {
            const int16_t image = fromFront ? t.WallFront : t.WallBack;
            Control& c = *m.MJ_Image[At(image)];
            general_.ShowTilePicture(image, 36 * p + 7);
            draws_.StandOtherTile(p, c, k, !fromFront);
            // The code of another seat's tile is stored as 0; a discard or meld supplies the real
            // code later.
            seat.Slots[At(k)] = TileSlot{1, 0, image};
            if (fromFront)
                t.WallFront = static_cast<int16_t>((t.WallFront + 1) % 136);
            else
                t.WallBack = StepBack(t.WallBack);
        }
        // New tiles in the left seat's row can cover the bottom seat's laid-aside tiles, so those
        // are brought to the front again. They sit in entries 4 to 7 of AsideImages.
        if (p == 1) {
            const SeatHand& own = t.Seats[0];
            for (int k = 0; k < own.AsideCount && k < 4; ++k)
                if (Control* c = ControlOf(t.AsideImages[At(4 + k)][0])) m.form.ZOrder(*c, 0);
        }
    }
    // One replacement draw uses up the kong's 0; any nonzero value means the front of the wall.
    t.DrawFromFront = -1;
    m.form.Touch();
}

// ---------------------------------------------------------------------------------------------
// Discards

void SpectatorView::WatchDiscard(uint8_t seatMask, int16_t code, int16_t image) {
    TableState& t = table_;
    MainFormView& m = forms_.Main;
    (void)image;
    const int p = PositionOfMask(t.Seats[0].SeatMask, seatMask);
    t.LastDiscard = code;
    audio_.PlayTileVoice(p, code);
    t.LastDiscardPos = static_cast<int16_t>(p);
    // The discarding seat alone switches to the lying size, for the centre display and the filing;
    // the standing size is put back below, before the method ends.
    t.TileWidth[At(p)] = Scaled(kLying[p][0], true);
    t.TileHeight[At(p)] = Scaled(kLying[p][1], false);
    SeatHand& seat = t.Seats[At(p)];
    const int last = seat.HandStart + seat.HandCount - 1;
    // The tile always leaves from the end of the row; a seat with nothing in hand has nothing
    // to discard, and the table stays as it is.
    if (seat.HandCount <= 0 || !ValidSlot(last)) return;
    const int16_t tile = seat.Slots[At(last)].Image;
    Control* c = ControlOf(tile);
    if (!c) return;
    t.LastDiscardImage = tile;
    general_.ShowTilePicture(tile, LyingTilePicture(p, code));
    // The enlarged tile in the centre and the one-second pause are skipped until RestoreDone is
    // set, so earlier discards go straight into their area. At scale 1 a bottom discard shows at
    // 43.2 by 60.
    if (hand_.RestoreDone) {
        const float w = 1.2f * t.TileWidth[At(p)], h = 1.2f * t.TileHeight[At(p)];
        c->Move((m.Pic1->Width - w) / 2, (m.Pic1->Height - h) / 2, w, h);
        m.form.ZOrder(*c, p == 0 || p == 3 ? 1 : 0);
        m.form.Touch();
        general_.SleepSeconds(1);
    }
    draws_.FileIntoArea(p, tile);
    t.TileWidth[At(p)] = Scaled(kStanding[p][0], true);
    t.TileHeight[At(p)] = Scaled(kStanding[p][1], false);
    // The slot is cleared while last still names it; HandCount shrinks afterwards.
    seat.Slots[At(last)] = TileSlot{};
    --seat.HandCount;
    m.form.Touch();
}

// ---------------------------------------------------------------------------------------------
// Claims

void SpectatorView::Announce(int kind, int p, int16_t t2) {
    MainFormView& m = forms_.Main;
    const float sx = settings_.ScaleX, sy = settings_.ScaleY;
    // Speak has no entry for the bottom seat, so p must be 1 to 3; WatchClaim makes sure of that.
    Control& speak = *m.Speak[At(p - 1)];
    const Control& head = *m.Tou[2];
    // Both sides use the horizontal scale, which keeps the bubble square when the window is
    // stretched unevenly.
    speak.Width = speak.Height = 81 * sx;
    speak.Stretch = true;
    speak.Picture = pic::Bubble;
    if (p == 1) speak.Move(8 * sx, 310 * sy);
    if (p == 2) speak.Move(head.Left + 0.8f * head.Width, head.Top + 0.8f * head.Height);
    if (p == 3) speak.Move(936 * sx, 280 * sy);
    Control& words = *m.Words;
    words.Move(speak.Left + 0.17f * speak.Width, speak.Top + 0.24f * speak.Height, 49 * sx, 49 * sy);
    words.Stretch = true;
    struct Said {
        int Entry;
        const char* Clip;
    };
    // The starting value serves kind 4, the chow, and whatever kind the switch does not list.
    Said said{0, "01.wav"};
    switch (kind) {
        case 8: said = {1, "02.wav"}; break;
        case 16: said = {2, "03.wav"}; break;
        case 32: said = {3, "06.wav"}; break;
        case 64:
            // An added tile is announced in three ways: the red dragon and the tile equal to
            // DealState have words of their own, and another code, which completes a pung, shares
            // its clip with kind 16.
            if (t2 == kRedDragon)
                said = {4, "04.wav"};
            else if (t2 == table_.DealState)
                said = {5, "05.wav"};
            else
                said = {6, "03.wav"};
            break;
        case 128: said = {7, "09.wav"}; break;
        default: break;
    }
    words.Picture.reset();
    ShowGifPicture(pictures_.MeldWordPictureIds[At(said.Entry)], words);
    speak.Visible = words.Visible = true;
    m.form.ZOrder(speak, 0);
    m.form.ZOrder(words, 0);
    m.form.Touch();
    audio_.PlayVoice(p, said.Clip);
    // WatchClaim announces before it moves tiles, so the bubble stands for two seconds over the
    // old layout and is gone when the meld appears.
    general_.SleepSeconds(2);
    speak.Visible = words.Visible = false;
    m.form.Touch();
}

// The claimed discard leaves the area it was filed into; the next discard takes its place.
void SpectatorView::TakeDiscardBack() {
    // NewestDiscardX and NewestDiscardY hold where the claimed tile was laid; putting them back as
    // the owner's next place reuses the gap. The right seat has a second counter that must go down
    // as well.
    TableState& t = table_;
    SeatHand& owner = t.Seats[At(t.LastDiscardPos & 3)];
    owner.DiscardX = t.NewestDiscardX;
    owner.DiscardY = t.NewestDiscardY;
    if (owner.DiscardsLaid > 0) --owner.DiscardsLaid;
    if ((t.LastDiscardPos & 3) == 3 && t.RightDiscardCount > 0) --t.RightDiscardCount;
}

// Lays the three tiles of a new meld, slots me - 2 .. me, lying in the seat's meld row; at the
// bottom a chow or pung is brought to the front, a kong's tiles keep their order.
void SpectatorView::LayMeldTiles(int p, int me, const std::function<int(int i)>& pictureOf,
                                 bool frontAtBottom) {
    TableState& t = table_;
    MainFormView& m = forms_.Main;
    const float sx = settings_.ScaleX, sy = settings_.ScaleY;
    const SeatHand& s = t.Seats[At(p)];
    const float W = t.TileWidth[At(p)], H = t.TileHeight[At(p)];
    // Places follow from the slot number, so a meld lands beside the earlier ones without
    // measuring them. At scale 1 a bottom tile is 45 wide and advances 43, which puts slot 4 at
    // HandX + 172.
    for (int i = 0; i < 3; ++i) {
        const int k = me - 2 + i;
        const int16_t image = s.Slots[At(k)].Image;
        Control* c = ControlOf(image);
        if (!c) continue;
        general_.ShowTilePicture(image, pictureOf(i));
        c->Width = W, c->Height = H;
        switch (p) {
            case 0:
                c->Move(s.HandX + k * (W - 2 * sx), s.HandY);
                if (frontAtBottom) m.form.ZOrder(*c, 0);
                break;
            // The left row runs down the screen, with later tiles in front; the right row below
            // runs up, with later tiles sent behind. At scale 1 a side tile advances 35 - 17 = 18.
            case 1: c->Move(s.HandX - 5 * sx * k, s.HandY + k * (H - 17 * sy)), m.form.ZOrder(*c, 0); break;
            case 2: c->Move(s.HandX - W * k, s.HandY); break;
            default: c->Move(s.HandX - 5 * sx * k - 10 * sx, s.HandY - k * (H - 17 * sy)), m.form.ZOrder(*c, 1); break;
        }
    }
}

bool SpectatorView::ChowOrPung(int kind, int p, const std::array<int16_t, 3>& tiles) {
    TableState& t = table_;
    const float sx = settings_.ScaleX;
    SeatHand& s = t.Seats[At(p)];
    const int h = s.HandStart, me = s.MeldEnd;
    // Slots me - 2 to me and the slot just behind the row are written below, so they must exist,
    // and the seat must hold the two tiles it adds.
    if (me < 2 || !ValidSlot(me) || s.HandCount < 2 || !ValidSlot(h + s.HandCount)) return false;
    TakeDiscardBack();
    // The row's first two tiles stand in for the pair, whatever they are, since the message
    // supplies the codes. With HandStart 4, MeldEnd 3 and 13 tiles, slots 4 and 5 go to 1 and 2,
    // the discard to 3 and slot 6 to 17, leaving 11 tiles in slots 7 to 17.
    s.Slots[At(me - 2)] = s.Slots[At(h)];
    s.Slots[At(me - 1)] = s.Slots[At(h + 1)];
    s.Slots[At(me)].Image = t.LastDiscardImage;
    // Each meld slot names its tile, so that the table's record of the melds is whole.
    for (int i = 0; i < 3; ++i) {
        // Kind 8 is the pung, stored as 3, and the chow is stored as 2. AddedKong looks for that 3
        // when it seeks the pung to complete.
        s.Slots[At(me - 2 + i)].Kind = kind == 8 ? 3 : 2;
        s.Slots[At(me - 2 + i)].Code = tiles[At(i)];
    }
    s.Slots[At(h + s.HandCount)] = s.Slots[At(h + 2)];
    s.HandCount = static_cast<int16_t>(s.HandCount - 2);
    s.HandStart = static_cast<int16_t>(s.HandStart + 3);

    LayMeldTiles(p, me, [&](int i) { return LyingTilePicture(p, tiles[At(i)]); }, true);
    s.MeldEnd = static_cast<int16_t>(s.MeldEnd + 3);

    // The seat now holds the tile it must discard: the last one stands apart from its row.
    const int last = s.HandStart + s.HandCount - 1;
    if (p != 0 && s.HandCount >= 2 && ValidSlot(last)) {
        Control* c = ControlOf(s.Slots[At(last)].Image);
        const Control* prev = ControlOf(s.Slots[At(last - 1)].Image);
        if (c && prev) {
            // The standing size is computed here because TileWidth and TileHeight hold the meld
            // sizes during a claim.
            const float w = Scaled(kStanding[p][0], true);
            c->Width = w;
            c->Height = Scaled(kStanding[p][1], false);
            if (p == 1) c->Move(prev->Left - 5 * sx, prev->Top + 0.65f * w);
            if (p == 2) c->Move(s.HandX - (last + 1.3f) * w, s.HandY);
            if (p == 3) c->Move(prev->Left - 5 * sx, prev->Top - 0.65f * w);
        }
    }
    return true;
}

bool SpectatorView::Kong(int kind, int p, const std::array<int16_t, 3>& tiles) {
    TableState& t = table_;
    MainFormView& m = forms_.Main;
    const float sy = settings_.ScaleY;
    SeatHand& s = t.Seats[At(p)];
    const int h = s.HandStart, me = s.MeldEnd;
    const bool concealed = kind == 32;
    // A concealed kong takes four tiles from the row; a claimed one takes three and the discard.
    if (me < 2 || !ValidSlot(me) || s.HandCount < (concealed ? 4 : 3) || !ValidSlot(h + s.HandCount - 1))
        return false;
    t.DrawFromFront = 0;
    if (!concealed) TakeDiscardBack();
    // Copies are taken before the first write, so the result stays right even if the meld slots
    // and the start of the row overlap.
    const TileSlot first = s.Slots[At(h)], second = s.Slots[At(h + 1)], third = s.Slots[At(h + 2)];
    s.Slots[At(me)] = first;
    s.Slots[At(me - 1)] = second;
    s.Slots[At(me - 2)] = third;
    for (int i = 0; i < 3; ++i) s.Slots[At(me - 2 + i)].Kind = concealed ? 5 : 4, s.Slots[At(me - 2 + i)].Code = tiles[2];
    // A concealed kong has no discard, so its fourth tile, the last of the row, takes that role
    // and the steps below serve both kinds.
    if (concealed) t.LastDiscardImage = s.Slots[At(h + s.HandCount - 1)].Image;
    Control* fourth = ControlOf(t.LastDiscardImage);
    if (fourth) m.form.ZOrder(*fourth, 0);
    // Three tiles go here; a concealed kong gives up its fourth further down. With HandStart 4 and
    // 14 tiles that leaves 10, in slots 7 to 16.
    s.HandCount = static_cast<int16_t>(s.HandCount - 3);
    s.HandStart = static_cast<int16_t>(s.HandStart + 3);

    LayMeldTiles(p, me, [&](int i) {
        return concealed ? LyingBack(p) : LyingTilePicture(p, p == 0 ? tiles[2] : tiles[At(i)]);
    }, false);
    const float W = t.TileWidth[At(p)], H = t.TileHeight[At(p)];
    // The fourth tile lies on the middle one, face up but at the other seats' concealed kongs.
    const Control* middle = ControlOf(s.Slots[At(me - 1)].Image);
    if (fourth && middle) {
        const int picture = concealed && p != 0 ? LyingBack(p) : LyingTilePicture(p, tiles[2]);
        general_.ShowTilePicture(t.LastDiscardImage, picture);
        fourth->Width = W, fourth->Height = H;
        const bool sideRow = p == 1 || p == 3;
        // On the sides a tile's height on the screen depends on its slot, so the middle tile's Top
        // is used; the bottom and top rows share one HandY.
        fourth->Move(middle->Left, (sideRow ? middle->Top : s.HandY) - 18 * sy);
        if (sideRow) m.form.ZOrder(*fourth, 0);
    }
    if (concealed) s.HandCount = static_cast<int16_t>(s.HandCount - 1);
    s.MeldEnd = static_cast<int16_t>(s.MeldEnd + 3);
    return true;
}

bool SpectatorView::AddedKong(int p, int16_t t2) {
    TableState& t = table_;
    MainFormView& m = forms_.Main;
    const float sx = settings_.ScaleX, sy = settings_.ScaleY;
    SeatHand& s = t.Seats[At(p)];
    const int me = s.MeldEnd, last = s.HandStart + s.HandCount - 1;
    if (me < 2 || !ValidSlot(me) || s.HandCount < 1 || !ValidSlot(last)) return false;
    t.DrawFromFront = 0;
    // The added tile is parked in the first slot of the next meld. MeldEnd does not advance here,
    // so the next claim writes over it.
    s.Slots[At(me - 2)] = s.Slots[At(last)];
    const int16_t d = s.Slots[At(me - 2)].Image;
    Control* c = ControlOf(d);
    const float W = t.TileWidth[At(p)], H = t.TileHeight[At(p)];
    if (c) {
        m.form.ZOrder(*c, 0);
        c->Width = W, c->Height = H;
    }
    s.Slots[At(last)] = TileSlot{};
    --s.HandCount;
    // The first red dragon laid aside is also kept in slot 0, which Restack tests before it orders
    // the left seat's red tiles.
    if (t2 == kRedDragon && s.RedAsideCount == 0) s.Slots[0] = s.Slots[At(me - 2)];
    if (!c) return true;

    const auto layFaceUp = [&] { general_.ShowTilePicture(d, LyingTilePicture(p, t2)); };
    if (t2 == kRedDragon || t2 == t.DealState) {
        // Laid beside the row, above the ones laid aside before it.
        const bool red = t2 == kRedDragon;
        // A reference, so the increment below reaches the seat's own counter. The index is read
        // before it: the first tile has 0 and is not lifted, the third has 2 and sits 36 units
        // higher at scale 1.
        int16_t& count = red ? s.RedAsideCount : s.AsideCount;
        const int mIndex = count;
        // Entries 0 to 3 keep the red tiles and 4 to 7 the others, by position. The opposite seat
        // is left out, as Restack returns early for it.
        if (p != 2 && mIndex < 4) t.AsideImages[At(mIndex + (red ? 0 : 4))][At(p)] = d;
        ++count;
        const float up = 18 * sy * mIndex;
        layFaceUp();
        switch (p) {
            case 0: c->Move(red ? s.HandX : s.HandX + W - 2, s.HandY - up); break;
            case 1:
                if (red) c->Move(s.HandX, s.HandY - up);
                else c->Move(s.HandX - 5 * sx, s.HandY + H - 17 * sy - up);
                m.form.ZOrder(*c, 1);
                break;
            case 2: c->Move(red ? s.HandX : s.HandX - W, s.HandY - up); break;
            default:
                if (red) c->Move(s.HandX - 10 * sx, s.HandY - up);
                else c->Move(s.HandX - 15 * sx, s.HandY - H + 17 - up);
                m.form.ZOrder(*c, 0);
                break;
        }
        return true;
    }
    // Onto the pung it completes. The bottom seat's melds begin at slot 1, the other seats'
    // at slot 2 (their first MeldEnd is 3 and 4), so each seat's pungs start on its own
    // slots 1, 4, 7 … or 2, 5, 8 ….
    for (int i = p == 0 ? 1 : 2; i <= me - 5 && ValidSlot(i + 1); i += 3) {
        const TileSlot& meld = s.Slots[At(i)];
        if (meld.Code != t2 || meld.Kind != 3) continue;
        // The middle tile of the pung; the added tile is laid over it, slightly higher, as with
        // other kongs.
        const int k = i + 1;
        layFaceUp();
        switch (p) {
            case 0: c->Move(s.HandX + k * (W - 2 * sx), s.HandY - 18 * sy); break;
            case 1: c->Move(s.HandX - 5 * sx * k, s.HandY + k * (H - 17 * sy) - 17 * sy); break;
            case 2: c->Move(s.HandX - W * k, s.HandY - 18 * sy); break;
            default: {
                const Control* under = ControlOf(s.Slots[At(k)].Image);
                c->Move(under ? under->Left : c->Left, s.HandY - k * (H - 17 * sy) - 17 * sy);
                break;
            }
        }
        break;
    }
    return true;
}

void SpectatorView::Win(int p) {
    TableState& t = table_;
    // The first winner stands; a further win in the same hand changes neither the position nor the
    // colours.
    if (t.WinnerPos >= 0) return;
    for (Control* id : forms_.Score.ID) id->ForeColor = kGreen;
    t.WinnerPos = static_cast<int16_t>(p);
    forms_.Score.ID[At(p)]->ForeColor = kRed;
    forms_.Score.form.Touch();
}

// Side rows: lower tiles cover higher ones on the left, the other way round on the right.
void SpectatorView::Restack(int kind, int p) {
    TableState& t = table_;
    MainFormView& m = forms_.Main;
    if (p != 1 && p != 3) return;
    const SeatHand& s = t.Seats[At(p)];
    const int order = p == 1 ? 0 : 1;
    // The row is hidden and then shown again in slot order. Each tile goes to the front on the
    // left and to the back on the right, so slot order becomes stacking order.
    for (int k = s.HandStart; k < s.HandStart + s.HandCount && ValidSlot(k); ++k)
        if (Control* c = ControlOf(s.Slots[At(k)].Image)) c->Visible = false;
    for (int k = s.HandStart; k < s.HandStart + s.HandCount && ValidSlot(k); ++k) {
        if (Control* c = ControlOf(s.Slots[At(k)].Image)) {
            c->Visible = true;
            m.form.ZOrder(*c, order);
        }
    }
    // Kind 64 is the claim that lays tiles aside, and those are not in the row walked above, so
    // they are ordered separately.
    if (kind != 64) return;
    const auto front = [&](int entry, int how) {
        if (Control* c = ControlOf(t.AsideImages[At(entry)][At(p)])) m.form.ZOrder(*c, how);
    };
    if (p == 1) {
        if (s.Slots[1].Kind)
            if (Control* c = ControlOf(s.Slots[1].Image)) m.form.ZOrder(*c, 1);
        for (int n = 1; n < s.AsideCount && n < 4; ++n) front(4 + n, 0);
        if (s.Slots[0].Kind) {
            // With one other tile and three red ones aside, red tiles 0, 1 and 2 go to the back,
            // then 1 and 2 return to the front, leaving red tile 0 behind.
            for (int n = 0; n < s.RedAsideCount && n < 4; ++n) front(n, 1);
            for (int n = s.AsideCount; n < s.RedAsideCount && n < 4; ++n) front(n, 0);
        }
    } else {
        // The red tiles go last and so end up above the others on the right side.
        for (int n = 0; n < s.AsideCount && n < 4; ++n) front(4 + n, 0);
        for (int n = 0; n < s.RedAsideCount && n < 4; ++n) front(n, 0);
    }
}

void SpectatorView::WatchClaim(int kind, uint8_t seatMask, int16_t t0, int16_t t1, int16_t t2) {
    TableState& t = table_;
    const int p = PositionOfMask(t.Seats[0].SeatMask, seatMask);
    const std::array<int16_t, 3> tiles{t0, t1, t2};
    // Has to come before the handlers, since they read the meld sizes from the table. The sizes
    // stay in place afterwards; receiving and discarding set their own.
    SetSizes(kMeld);
    // The bottom seat has no bubble, and claims that arrive before RestoreDone is set are laid out
    // without a bubble, voice or wait.
    if (p != 0 && hand_.RestoreDone) Announce(kind, p, t2);
    bool ok = true;
    switch (kind) {
        case 4:
        case 8: ok = ChowOrPung(kind, p, tiles); break;
        case 16:
        case 32: ok = Kong(kind, p, tiles); break;
        case 64: ok = AddedKong(p, t2); break;
        case 128: Win(p); break;
        default: break;
    }
    // A meld the seat's tiles cannot hold means the table no longer matches the server's.
    if (!ok) Fail(true);
    // The handlers have moved HandStart and MeldEnd on; they are brought back into range before
    // Restack and the next message use them as slot numbers.
    ClampSeat(t.Seats[At(p)]);
    Restack(kind, p);
    forms_.Main.form.Touch();
}

}  // namespace tg
