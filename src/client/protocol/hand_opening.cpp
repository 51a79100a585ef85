/*
 * Plays the opening of a hand on the table and sets up the state the rest of the hand counts from.
 * HandStart clears the table, builds the wall, finds the banker, rolls four dice and turns their
 * sums into the wall's front and back. WildcardThrow must follow it, since it counts from the
 * stored WallBack. RollDice shows whatever hand_.DiceValues holds, so both callers fill that
 * first. Wall positions run from 0 to 135, 34 to a side, and wrap round.
 */
#include "protocol/hand_opening.h"

#include <algorithm>

#include "audio/audio.h"
#include "rules/random.h"
#include "state/hand_state.h"
#include "state/seating_state.h"
#include "state/settlement_tables.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "table/clear_up.h"
#include "table/general.h"
#include "table/wall.h"
#include "ui/forms.h"
#include "ui/layout.h"
#include "ui/pictures.h"
#include "ui/runtime.h"
#include "wire/lobby_bus.h"

namespace tg {

namespace {
std::size_t At(int i) { return static_cast<std::size_t>(i); }
}  // namespace

// Borrows tile images 0 to 3 for a centred row of four, turns one up, then hides them all. The two
// half-second sleeps hold the row before and after the turn.
void HandOpening::DrawSeatWind(int ownSeatIndex) {
    MainFormView& f = main_;
    audio_.PlaySound(Audio::Deal);
    const float w = table_.TileWidth[0], h = table_.TileHeight[0];
    for (int i = 0; i < 4; ++i) {
        Control& tile = *f.MJ_Image[static_cast<std::size_t>(i)];
        tile.Move(f.Pic1->Width / 2 - 2 * w + i * w, f.Pic1->Height / 2 - h, w, h);
        general_.ShowTilePicture(i, 7);
    }
    rt_.SleepMs(500);
    // The clock picks only which of the four tiles turns. The picture depends on the seat alone:
    // index 0 gives 147, index 3 gives 144.
    const int turned = static_cast<int>(rt_.ports().pump.NowMs() % 4);
    general_.ShowTilePicture(turned, 147 - (ownSeatIndex & 3));
    rt_.SleepMs(500);
    for (int i = 0; i < 4; ++i) f.MJ_Image[static_cast<std::size_t>(i)]->Visible = false;
    f.form.Touch();
}

void HandOpening::ShowCompass() {
    MainFormView& f = main_;
    // A seat mask of 0 has no bit to take a logarithm of, so it becomes 1. The change is stored in
    // the seat and outlasts this call.
    if (table_.Seats[0].SeatMask == 0) table_.Seats[0].SeatMask = 1;
    f.ZhiNan->Picture = pictures_.CompassPictureIds[Log2OfByte(table_.Seats[0].SeatMask) & 3];
    f.ZhiNan->Visible = true;
    f.form.Touch();
}

// The first pair picks the side, and both pairs together count two-tile stacks along it. Banker 0
// with sums 5 and 7 gives side 0 and (0 + 12) * 2 = 24. Sums 10 and 10 give side 3 and (51 + 20) *
// 2 = 142, which wraps to 6. The result is even, the first position of a stack.
int HandOpening::WallStart(int bankerPos, int firstPair, int secondPair) {
    const int side = ((bankerPos + 13 - firstPair) % 4 + 4) % 4;
    return ((side * 17 + firstPair + secondPair) * 2 % 136 + 136) % 136;
}

void HandOpening::ShowWildcards(MainFormView& f, const PictureTables& pictures, const TableState& t) {
    const auto standing = [&](Control& c, int16_t code) {
        c.Picture = pictures.TilePictureIds[At(std::clamp(OwnTilePicture(code), 0, 179))];
    };
    standing(*f.KXP_Image, t.Wildcards[0]);
    standing(*f.KX_Image[0], t.Wildcards[1]);
    f.KXP_Image->Visible = f.KX_Image[0]->Visible = true;
}

void HandOpening::RollDice(int pairs) {
    MainFormView& f = main_;
    audio_.PlaySound(Audio::Dice);
    auto& dice = hand_.DiceValues;
    // A die still at 0 has no face, so it is stored as 1 in the hand's state, not just drawn so.
    for (int16_t& d : dice)
        if (d == 0) d = 1;
    const float sx = settings_.ScaleX, sy = settings_.ScaleY;
    f.Sai_Image[0]->Move(400 * sx, 344 * sy);
    f.Sai_Image[1]->Move(560 * sx, 344 * sy);
    for (Control* die : f.Sai_Image) die->Visible = true, f.form.ZOrder(*die, 0);
    const auto& pictures = pictures_.DicePictureIds;
    for (int pair = 0; pair < pairs; ++pair) {
        // A tumbling face every 2 ms, looked at a frame at a time.
        const int frames = 20 + static_cast<int>(rules::SystemRandomBelow(5));
        const int64_t start = rt_.ports().pump.NowMs();
        for (int i = 0; i <= frames; ++i) {
            // Pictures 6 to 15 are the tumbling ones; 0 to 5 are the settled faces used after the
            // loop.
            for (Control* die : f.Sai_Image) die->Picture = pictures[At(6 + static_cast<int>(rules::SystemRandomBelow(10)))];
            f.form.Touch();
            rt_.WaitFrameBefore(start, i + 1, 2);
        }
        for (int k = 0; k < 2; ++k) {
            // The first pass reads values 0 and 1, the second 2 and 3, so pairs must not exceed 2.
            const int face = std::clamp<int>(dice[At(2 * pair + k)], 1, 6);
            f.Sai_Image[At(k)]->Picture = pictures[At(face - 1)];
        }
        f.form.Touch();
        rt_.SleepMs(600);
    }
    for (Control* die : f.Sai_Image) die->Visible = false;
    f.form.Touch();
}

void HandOpening::BuildWall() {
    MainFormView& f = main_;
    audio_.PlaySound(Audio::Wall);
    static constexpr int kBases[4] = {0, 34, 68, 102};
    static constexpr int kBacks[4] = {8, 44, 80, 116};
    // The four sides grow together, one stack of two per side in each step. 17 stacks make 34
    // tiles a side, which is why the bases are 34 apart and WallStart multiplies the side by 17 *
    // 2.
    for (int i = 0; i < 17; ++i) {
        for (int side = 0; side < 4; ++side) {
            general_.ShowTilePicture(kBases[side] + 2 * i, kBacks[side]);
            general_.ShowTilePicture(kBases[side] + 2 * i + 1, kBacks[side]);
        }
        if (i > 0) rt_.WaitMs(10);
    }
    settle_.ClearKongs();
    rt_.NotifyLobby(wire::wm::HandEnded);
    // A settlement run cut short in the last hand must not shift this hand's records.
    hand_.SettleCount = 0;
    table_.SingleDrawCount = 0;
    table_.KongCount = 0;
    table_.IndicatorPassed = false;
    f.form.Touch();
}

void HandOpening::HandStart(const wire::ev::HandStart& e) {
    MainFormView& f = main_;
    clearUp_.ClearTable();
    BuildWall();

    int banker = -1;
    for (int p = 0; p < 4; ++p) {
        // The message names the banker by seat mask, while the wall and the flags below need the
        // table position.
        if (table_.Seats[At(p)].SeatMask == e.Banker) {
            banker = p;
            break;
        }
    }
    if (banker < 0) {
        rt_.ShowMessage("有玩家退出，游戏结束！");
        rt_.RestoreLobby();
        rt_.EndProgram(0);
    }
    table_.Seats[At(banker)].IsBanker = -1;
    hand_.DiceValues = e.Dice;
    RollDice(2);
    const int d1 = e.Dice[0], d2 = e.Dice[1], d3 = e.Dice[2], d4 = e.Dice[3];
    table_.WallFront = static_cast<int16_t>(WallStart(banker, d1 + d2, d3 + d4));
    // Adding 134 steps back one stack of two without going negative: front 24 gives back 22, and
    // front 0 gives 134.
    table_.WallBack = static_cast<int16_t>((table_.WallFront + 134) % 136);

    hand_.DiceDoubling = e.DiceDoubling;
    if (hand_.DiceDoubling != 0) {
        for (Control* c : f.lbfont) c->Visible = false;
        f.lblDifen->Caption = std::to_string(d1 + d2);
        f.lblDifen->Visible = f.imgBeishu->Visible = true;
        for (int k = 0; k < 2; ++k) {
            const int face = std::clamp(k == 0 ? d1 : d2, 1, 6);
            f.imgsezi[At(k)]->Picture = pictures_.DiceFacePictureIds[At(face - 1)];
            f.imgsezi[At(k)]->Visible = true;
        }
    } else {
        for (Control* c : {f.lblDifen, f.imgBeishu, f.imgsezi[0], f.imgsezi[1]}) c->Visible = false;
        for (Control* c : f.lbfont) c->Visible = false, f.form.ZOrder(*c, 1);
    }
    if (seating_.WealthMultiplier != 0) {
        hand_.WealthShown = f.lbwealth->Caption;
        f.Imgwealth->Visible = f.lbwealth->Visible = true;
    } else {
        f.Imgwealth->Visible = f.lbwealth->Visible = false;
    }
    hand_.PullOffers = 0;
    for (int p = 0; p < 4; ++p) {
        // A banker who sat keeps the pull state and sat mark from before. The test needs IsBanker,
        // so this loop has to come after the banker is marked above.
        if (p == hand_.SatPosition && table_.Seats[At(p)].IsBanker) continue;
        hand_.PullState[At(p)] = 0;
        hand_.BankerSat[At(p)] = 0;
    }
    f.ZhiNan->Visible = f.Host->Visible = f.Zhuang->Visible = true;
    f.form.ZOrder(*f.Zhuang, 0);
    for (auto& row : hand_.SeenCount) row.fill(0);
    hand_.FaceUpTiles.fill(0);
    hand_.UserThrewWildcard = false;
    for (int k = 0; k < 5; ++k) {
        Control& b = *f.Operation[At(k)];
        b.Visible = b.Enabled = false;
        // Each button has three pictures in a row. This is the first, the idle one;
        // HandPlay::ClaimOffer puts up the second, 3 * k + 1.
        ShowGifPicture(pictures_.ActionPictureIds[At(3 * k)], b);
    }
    f.form.Touch();
}

void HandOpening::WildcardThrow(const wire::ev::WildcardThrow& e) {
    TableState& t = table_;
    MainFormView& f = main_;
    const int a = e.DieA, b = e.DieB;
    hand_.DiceValues[0] = static_cast<int16_t>(a);
    hand_.DiceValues[1] = static_cast<int16_t>(b);
    // Counts back from the end of the stack at WallBack. With WallBack 22 and dice totalling 5, 22
    // - 10 + 138 = 150 wraps to 14.
    t.IndicatorWallPos = static_cast<int16_t>(((t.WallBack - 2 * (a + b) + 138) % 136 + 136) % 136);
    RollDice(1);
    t.Wildcards = {e.NextKind, e.Indicator, 0, 0};
    t.IndicatorTile = e.Indicator;
    // Sorts the two codes ascending and leaves the empty zeros at the end, because ShowWildcards
    // reads only the first two entries. IndicatorTile keeps the indicator apart, as its place
    // after the sort is not fixed.
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 4; ++j)
            if (t.Wildcards[At(j)] != 0 && t.Wildcards[At(j)] < t.Wildcards[At(i)])
                std::swap(t.Wildcards[At(i)], t.Wildcards[At(j)]);
    wall_.ShowIndicator(t.IndicatorWallPos);
    ShowWildcards(f, pictures_, t);
    t.WallCloseUpPos = static_cast<int16_t>((t.IndicatorWallPos + 135) % 136);
    const int back = t.WallBack, ind = t.IndicatorWallPos;
    const int s = back / 34, side = ind / 34;
    if (s == side) {
        wall_.CloseUpWall(s, 2 * (a + b), back + 1);
    } else {
        // The stretch from the indicator to back + 1 crosses a corner, so each side closes up its
        // own share. With back 36 and dice totalling 5, the indicator is at 28: k is 4 for
        // positions 34 to 37, and the other 6 are 28 to 33 on the side before.
        const int k = (back + 1) % 34 + 1;
        wall_.CloseUpWall(s, k, back + 1);
        wall_.CloseUpWall(side, 2 * (a + b) - k, 34 * (side + 1) - 1);
    }
    f.form.Touch();
}

}  // namespace tg
