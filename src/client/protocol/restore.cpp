/*
 * Rebuilds the picture of a running hand from the server's messages. TableRestore must come first:
 * it clears the table, sets the wall's two ends and zeroes RestoreIndex. SeatRestore then runs
 * once for each seat and takes tile images one after another from WallFront on, with RestoreIndex
 * running on across the seats. The fourth seat completes the work, because only then is it known
 * how much of the wall is gone at either end.
 */
#include "protocol/restore.h"

#include <algorithm>
#include <vector>

#include "protocol/hand_opening.h"
#include "state/buttons_state.h"
#include "state/hand_state.h"
#include "state/loop_state.h"
#include "state/seating_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "table/clear_up.h"
#include "table/draws_discards.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/layout.h"
#include "ui/pictures.h"

namespace tg {

namespace {
std::size_t At(int i) { return static_cast<std::size_t>(i); }
}  // namespace

void Restore::TableRestore(const wire::ev::TableRestore& e) {
    MainFormView& f = main_;
    for (int k = 0; k < 3; ++k) buttonsState_.ButtonLocked[At(k)] = -1;
    clearUp_.ResetHandDisplay();
    clearUp_.ClearTable();
    general_.ResetTableState(true);
    loop_.TableCleared = true;
    // A decision the table was counting down when its line dropped belongs to the table as it
    // was: the server offers again whatever is still open after the restore. Left running, it
    // would answer for the user between hands and eat into the continue countdown.
    loop_.TurnCountdownOn = false;
    for (int k = 0; k < 3; ++k) {
        f.AnNiu[At(k)]->Enabled = false;
        f.AnNiu[At(k)]->Picture = pictures_.ButtonPictureIds[At(2 * k + 1)];
    }
    buttonsState_.ChatButtonLit = true;  // the chat button (1) among the three laid pressed
    static const char* const kBankerWinds[] = {"南", "西", "北", "东"};
    // Banker masks 1, 2, 4 and 8 give 南, 西, 北 and 东; the & 3 keeps the index inside the table.
    f.Zhuang->Caption = kBankerWinds[Log2OfByte(e.Banker) & 3];
    f.Host->Visible = f.Zhuang->Visible = true;
    f.form.ZOrder(*f.Zhuang, 0);
    // The banker and the dice are also kept for SeatSpectator in seating.cpp, which works out the
    // wall's ends from them once it knows the watched user's position.
    hand_.RestoreBanker = e.Banker;
    table_.DealState = e.AsideTile;  // from here on the laid-aside tile's code
    table_.IndicatorTile = e.Indicator;
    hand_.RestoreDice = {e.FirstDiceSum, e.SecondDiceSum};
    // The restore lays every tile out afresh from the hand's wall start, whatever the table
    // showed before the line dropped: the wall's two ends and the restore's count start over.
    const int banker = PositionOfMask(table_.Seats[0].SeatMask, e.Banker);
    table_.WallFront = static_cast<int16_t>(HandOpening::WallStart(banker, e.FirstDiceSum, e.SecondDiceSum));
    // The back end starts two images before the front in the ring of 136: front 24 gives 158 % 136
    // = 22.
    table_.WallBack = static_cast<int16_t>((table_.WallFront + 134) % 136);
    hand_.RestoreIndex = 0;
    f.form.Touch();
}

// Sorts one seat's tiles into laid-aside, meld and concealed ones and lays them in that order,
// each on the next free wall image. The fourth call also stands up the rest of the wall, lays the
// discards and turns the user's tiles face up.
void Restore::SeatRestore(const wire::ev::SeatRestore& e) {
    TableState& t = table_;
    MainFormView& f = main_;
    const float sx = settings_.ScaleX, sy = settings_.ScaleY;
    const int p = PositionOfMask(t.Seats[0].SeatMask, e.Seat);
    SeatHand& seat = t.Seats[At(p)];
    if (p == 0) seating_.Players[0].WatchOpen = 0;
    hand_.DiscardCounts[At(p)] = e.DiscardCount;
    // The count must be 0 when the first seat's message comes. The name and profile handlers count
    // in the same field.
    const int arrival = seating_.ArrivalCount++;
    if (arrival == 0) {
        // The first seat sets both marks and the later ones widen them, so the furthest draw at
        // either end wins: front values 40, 52 and 47 end as 52.
        hand_.RestoreFront = e.FrontTaken;
        hand_.RestoreBack = e.BackValue;
    } else {
        hand_.RestoreFront = std::max(hand_.RestoreFront, e.FrontTaken);
        hand_.RestoreBack = std::min(hand_.RestoreBack, e.BackValue);
    }

    std::vector<int16_t> shown, concealed;
    for (const wire::msg::RestoreTile& pair : e.Tiles) {
        // The marker's high four bits tell how the tile lies: 0x2_ is shown, 0x1_ concealed. Other
        // markers are skipped.
        const uint8_t marker = pair.Marker, tile = pair.Tile;
        if ((marker >> 4) == 2) shown.push_back(tile);
        if ((marker >> 4) == 1) concealed.push_back(tile);
    }
    static constexpr float kShown[4][2] = {{45, 56}, {45, 35}, {34, 40}, {45, 35}};
    static constexpr float kConcealed[4][2] = {{48, 78}, {35, 66}, {36, 50}, {35, 66}};
    // The size is kept per seat, not per tile, so it has to be set for lying tiles here and again
    // before the concealed ones are laid.
    const auto sizeFor = [&](const float (&sizes)[4][2]) {
        t.TileWidth[At(p)] = static_cast<float>(RoundHalfEven(sizes[p][0] * sx));
        t.TileHeight[At(p)] = static_cast<float>(RoundHalfEven(sizes[p][1] * sy));
    };
    sizeFor(kShown);
    const float X = seat.HandX, Y = seat.HandY;
    const auto nextControl = [&]() -> Control& {
        // Wraps round the ring: WallFront 130 and RestoreIndex 10 give image 4. It does not move
        // on by itself, so each tile laid must raise RestoreIndex, or the next one would take the
        // same image.
        const int index = ((t.WallFront + hand_.RestoreIndex) % 136 + 136) % 136;
        return *f.MJ_Image[At(index)];
    };
    const auto indexOf = [&](const Control& c) { return static_cast<int16_t>(c.Index); };

    // Laid-aside tiles: 红中 and the hand's own aside tile.
    for (std::size_t k = 0; k < shown.size();) {
        const bool red = shown[k] == 0x15;
        // Red is tested first, so a tile that is both counts as red. Whatever matches is erased
        // from the list without moving k; what remains afterwards is the melds.
        const bool aside = !red && shown[k] == t.DealState;
        if (!red && !aside) {
            ++k;
            continue;
        }
        Control& c = nextControl();
        const float W = t.TileWidth[At(p)], H = t.TileHeight[At(p)];
        int16_t& count = red ? seat.RedAsideCount : seat.AsideCount;
        const int mIndex = count;
        // Rows 0 to 3 hold the red tiles' images and rows 4 to 7 the aside tile's, with a column
        // for each position. Beyond four the tile is still counted and laid, but its image is not
        // recorded.
        if (mIndex < 4) t.AsideImages[At(mIndex + (red ? 0 : 4))][At(p)] = indexOf(c);
        ++count;
        c.Width = W, c.Height = H;
        general_.ShowTilePicture(c.Index, LyingTilePicture(p, shown[k]));
        // Each further tile of a pile lies 18 higher than the one before, so the third is 36 up.
        const float up = 18.0f * mIndex;
        int order = 0;  // 0 front, 1 back
        if (red) {
            c.Move(p == 3 ? X - 10 : X, Y - up);
            if (p == 1 && mIndex == 0) order = 1;
        } else if (p == 0) {
            c.Move(X + W - 2, Y - up);
        } else if (p == 1) {
            c.Move(X - 5, Y + H - 17 - up);
            order = 1;
        } else if (p == 2) {
            c.Move(X - W, Y - up);
        } else {
            c.Move(X - 15, Y - H + 17 - up);
        }
        f.form.ZOrder(c, order);
        ++hand_.RestoreIndex;
        shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(k));
    }

    // Melds, in hand order.
    for (std::size_t i = 0; i + 1 < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            if (TileSuit(shown[i]) < TileSuit(shown[j]) ||
                (TileSuit(shown[i]) == TileSuit(shown[j]) && TileRank(shown[i]) > TileRank(shown[j])))
                std::swap(shown[i], shown[j]);
    // The list now runs from the highest suit down and by rising rank within a suit. Equal tiles
    // are therefore neighbours, which the tests for three and four alike depend on.
    const int n = static_cast<int>(shown.size());
    for (int k = 0; k + 2 < n; ++k) {
        if (shown[At(k)] == shown[At(k + 1)] && shown[At(k)] == shown[At(k + 2)]) {
            // This runs before any meld is laid, while MeldEnd still points at the first meld
            // slot; the loop below moves it.
            for (int d = 0; d < 3; ++d)
                if (seat.MeldEnd + k + d < 18) seat.Slots[At(seat.MeldEnd + k + d)].Kind = 3;
        }
    }
    // The slots the melds take: three a meld, a kong's fourth tile only an image laid on top,
    // as in a hand played live. Counting that fourth tile as a slot as well would leave a seat
    // that won holding a kong one slot short of its last concealed tile.
    const int meldStart = seat.MeldEnd;
    for (int k = 0; k < n; ++k) {
        Control& c = nextControl();
        const int e = seat.MeldEnd;
        const float W = t.TileWidth[At(p)], H = t.TileHeight[At(p)];
        if (e >= 0 && e < 18) seat.Slots[At(e)].Image = indexOf(c), seat.Slots[At(e)].Code = shown[At(k)];
        c.Width = W, c.Height = H;
        general_.ShowTilePicture(c.Index, LyingTilePicture(p, shown[At(k)]));
        // Slot 2 sits at the seat's own HandY, and later slots run right, down, left and up for
        // positions 0 to 3.
        switch (p) {
            case 0: c.Move(X + (e - 2) * (W - 2), Y), f.form.ZOrder(c, 0); break;
            case 1: c.Move(X - 5 * e + 10, Y + (e - 2) * (H - 17)), f.form.ZOrder(c, 0); break;
            case 2: c.Move(X - (e - 2) * W, Y); break;
            default: c.Move(X - 5 * e, Y - (e - 2) * (H - 17)), f.form.ZOrder(c, 1); break;
        }
        if (k >= 3 && shown[At(k)] == shown[At(k - 3)]) {
            // The fourth tile of a kong lies on the middle tile of the three.
            const int middle = ((c.Index - 2) % 136 + 136) % 136;
            const Control& under = *f.MJ_Image[At(middle)];
            c.Move(under.Left, under.Top - 17);
            f.form.ZOrder(c, 0);
        } else {
            ++seat.MeldEnd;
        }
        ++hand_.RestoreIndex;
    }
    // The concealed tiles start after the meld slots: three alike plus a kong are seven images but
    // move HandStart by 6.
    seat.HandStart = static_cast<int16_t>(std::min(16, seat.HandStart + (seat.MeldEnd - meldStart)));
    ClampSeat(seat);

    sizeFor(kConcealed);
    const float W = t.TileWidth[At(p)];
    for (int16_t code : concealed) {
        // A seat has 18 slots; concealed tiles beyond them are not laid.
        if (seat.HandStart + seat.HandCount >= 18) break;
        ++seat.HandCount;
        const int s = seat.HandStart + seat.HandCount - 1;
        Control& c = nextControl();
        // The slot keeps the real code although the picture shows a back; the user's hand is
        // turned up from these codes at the end.
        seat.Slots[At(s)] = TileSlot{1, code, indexOf(c)};
        c.Width = W, c.Height = t.TileHeight[At(p)];
        general_.ShowTilePicture(c.Index, 36 * p + 7);
        switch (p) {
            case 0: c.Move(X + s * W, Y); break;
            case 1: c.Move(X - 5 * s, Y + s * W / 2), f.form.ZOrder(c, 0); break;
            case 2: c.Move(X - s * W, Y); break;
            default: c.Move(X - 5 * (s + 1), Y - (s + 1) * W / 2), f.form.ZOrder(c, 1); break;
        }
        ++hand_.RestoreIndex;
    }

    const auto control = [&](int image) -> Control* {
        return ValidImage(image) ? f.MJ_Image[At(image)] : nullptr;
    };
    // Every ZOrder call moves a tile right to the front or the back, so the order of the calls is
    // the stacking. On this side later slots must cover earlier ones; at position 3 it is the
    // reverse.
    if (p == 1) {
        for (int s = seat.HandStart; s < seat.HandStart + seat.HandCount; ++s)
            if (Control* c = control(seat.Slots[At(s)].Image)) f.form.ZOrder(*c, 0);
        if (Control* c = control(seat.Slots[1].Image); c && seat.Slots[1].Kind) f.form.ZOrder(*c, 1);
        for (int k = 1; k < seat.AsideCount && k < 4; ++k)
            if (Control* c = control(t.AsideImages[At(4 + k)][1])) f.form.ZOrder(*c, 0);
        if (seat.Slots[0].Kind) {
            for (int k = 0; k < seat.RedAsideCount && k < 4; ++k)
                if (Control* c = control(t.AsideImages[At(k)][1])) f.form.ZOrder(*c, 1);
            // With one aside tile and three red ones, red tiles 1 and 2 come back to the front and
            // red tile 0 stays behind.
            for (int k = seat.AsideCount; k < seat.RedAsideCount && k < 4; ++k)
                if (Control* c = control(t.AsideImages[At(k)][1])) f.form.ZOrder(*c, 0);
        }
    } else if (p == 3) {
        for (int s = seat.HandStart; s < seat.HandStart + seat.HandCount; ++s)
            if (Control* c = control(seat.Slots[At(s)].Image)) f.form.ZOrder(*c, 1);
        for (int k = 0; k < seat.AsideCount && k < 4; ++k)
            if (Control* c = control(t.AsideImages[At(4 + k)][3])) f.form.ZOrder(*c, 0);
        for (int k = 0; k < seat.RedAsideCount && k < 4; ++k)
            if (Control* c = control(t.AsideImages[At(k)][3])) f.form.ZOrder(*c, 0);
    }

    if (seating_.ArrivalCount == 4) {
        seating_.ArrivalCount = 0;
        HandOpening::ShowWildcards(f, pictures_, t);
        const int rb = hand_.RestoreBack;
        // An even value adds 3 and an odd one adds 1, so both name the same pair: from 20, a value
        // of 4 gives 27 and 5 gives 26. In the even case 26 is then hidden; in the odd case 27
        // stands up as well.
        t.WallBack = static_cast<int16_t>(((rb + t.WallBack + 3 - 2 * (rb & 1)) % 136 + 136) % 136);
        static constexpr int kBacks[4] = {8, 44, 80, 116};
        // Each side of the wall has 34 images and its own back picture: image 70 is on side 2 and
        // gets 80.
        const auto standUp = [&](int i) { general_.ShowTilePicture(i, kBacks[i / 34]); };
        const int a = ((hand_.RestoreFront + t.WallFront) % 136 + 136) % 136;
        // A remaining wall that runs past image 135 is done in two pieces: from 120 with the back
        // at 10, first 120 to 135, then 0 to 10.
        if (a < t.WallBack) {
            for (int i = a; i <= t.WallBack; ++i) standUp(i);
        } else {
            for (int i = a; i <= 135; ++i) standUp(i);
            for (int i = 0; i <= t.WallBack; ++i) standUp(i);
        }
        if (rb & 1)
            standUp((t.WallBack + 1) % 136);
        else
            f.MJ_Image[At((t.WallBack + 135) % 136)]->Visible = false;
        ++hand_.RestoreIndex;
        draws_.LayOutRestoredDiscards();
        hand_.RestoreDone = true;
        // The front moves only now, because nextControl counted from the hand's starting point for
        // all four seats.
        t.WallFront = static_cast<int16_t>((t.WallFront + hand_.RestoreFront) % 136);
        if (!settings_.SpectatorMode) {
            // The user's own tiles were laid face down like everybody's; the user plays on
            // with them face up, in hand order.
            SeatHand& own = t.Seats[0];
            // The sort comes before the pictures, which are taken from the slots as it leaves
            // them.
            general_.SortOwnHand(0, own.HandCount);
            for (int k = own.HandStart; k < own.HandStart + own.HandCount; ++k)
                general_.ShowTilePicture(own.Slots[At(k)].Image, OwnTilePicture(own.Slots[At(k)].Code));
        }
        if (OnRestoreDone) OnRestoreDone();
    }
    f.form.Touch();
}

}  // namespace tg
