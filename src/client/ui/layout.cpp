/*
 * Lays out the main window's controls, turning fixed design coordinates into screen ones through
 * settings_.ScaleX and settings_.ScaleY, and gives many controls their first picture, colour and
 * visibility. FirstStage has to run before SecondStage, because the second stage positions
 * controls from the Left, Top and Height that the first one gave to others. SecondStage also calls
 * ClearUp, which writes tile sizes and seat anchors into table_ and rebuilds the wall from those
 * sizes, and it ends with PlaceHints. A ScaleX below 1 selects the small-screen variants
 * throughout.
 */
#include "ui/layout.h"

#include <cmath>

#include "state/buttons_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "ui/forms.h"
#include "ui/pictures.h"

namespace tg {

namespace {
// Design sizes indexed by table position, the same index that numbers the wall sides: position 0
// has 36 by 50 tiles, positions 1 and 3 have 48 by 35.
constexpr float kTileWidths[4] = {36, 48, 30, 48};
constexpr float kTileHeights[4] = {50, 35, 36, 35};

// Design-space starting points of one position's discards and hand; SetSeatAnchors scales and
// rounds them into table_.Seats.
struct Anchor {
    float DiscardX, DiscardY, HandX, HandY;
};
constexpr Anchor kAnchors[4] = {
    {358, 438, 19, 564}, {287, 238, 163, 192}, {635, 238, 842, 122}, {758, 438, 942, 560}};

// One left edge is shared by a seat's three labels, and each label has its own top. FirstStage
// gives all of them the same 160 by 20 size.
struct SeatLabels {
    float Left, NidTop, CashTop, LevelTop;
};
constexpr SeatLabels kSeatLabels[4] = {
    {181, 700, 724, 744}, {165, 15, 40, 64}, {509, 15, 40, 64}, {852, 15, 40, 64}};

// Panel plates and markers of our own design, placed where the table leaves room for them.
constexpr float kZhiNan[4] = {8, 100, 96, 96};
// Left, top, width, height, in design units. FirstStage uses the size at any scale but the
// position only when ScaleX is at least 1.
constexpr float kHost[4] = {10, 204, 72, 28};
constexpr float kZhuangLeft = 58;
}  // namespace

// std::nearbyint follows the current rounding mode; in the default one ties go to the even
// neighbour, so 22.5 gives 22 and 23.5 gives 24.
int RoundHalfEven(float v) { return static_cast<int>(std::nearbyint(v)); }

float Layout::X(float designX) const {
    return designX * settings_.ScaleX;
}
float Layout::Y(float designY) const {
    return designY * settings_.ScaleY;
}

// Takes design units only and scales all four. A control's Left, Top, Width and Height are already
// scaled, so code that chains from another control calls Move itself and scales just the offset;
// passing such a value here would scale it twice.
void Layout::Place(Control& c, float x, float y, float w, float h) {
    c.Move(X(x), Y(y), X(w), Y(h));
}
// Passes no size, so callers set Width and Height themselves.
void Layout::PlaceAt(Control& c, float x, float y) { c.Move(X(x), Y(y)); }

// Sizes are rounded to whole units so that PlaceWall can step by them without fractions building
// up. With ScaleX at 0.75, position 2's width of 30 becomes 22.5 and is stored as 22.
void Layout::SetTileSizes() {
    TableState& t = table_;
    for (int pos = 0; pos < 4; ++pos) {
        t.TileWidth[pos] = static_cast<float>(RoundHalfEven(X(kTileWidths[pos])));
        t.TileHeight[pos] = static_cast<float>(RoundHalfEven(Y(kTileHeights[pos])));
    }
}

// The discard start and the discard row start begin equal. Results are narrowed to int16_t, so a
// scaled coordinate has to stay within 32767.
void Layout::SetSeatAnchors() {
    for (int pos = 0; pos < 4; ++pos) {
        SeatHand& s = table_.Seats[pos];
        const Anchor& a = kAnchors[pos];
        s.DiscardX = s.DiscardRowX = static_cast<int16_t>(RoundHalfEven(X(a.DiscardX)));
        s.DiscardY = s.DiscardRowY = static_cast<int16_t>(RoundHalfEven(Y(a.DiscardY)));
        s.HandX = static_cast<int16_t>(RoundHalfEven(X(a.HandX)));
        s.HandY = static_cast<int16_t>(RoundHalfEven(Y(a.HandY)));
    }
}

// Reads TileWidth and TileHeight from table_, so SetTileSizes must have run for the current scale.
// MJ_Image needs 136 entries, 34 for each side.
void Layout::PlaceWall() {
    MainFormView& m = main_;
    Form& f = m.form;
    const TableState& t = table_;
    const auto tile = [&](int i) -> Control& { return *m.MJ_Image[static_cast<std::size_t>(i)]; };

    // Side 0 runs leftward along the bottom, side 1 upward on the left, side 2 rightward along
    // the top, side 3 downward on the right; each side is 17 stacks of an upper and a lower tile.
    struct Side {
        // X and Y are the design position of the side's first upper tile; LowerBelow is how far
        // under it the lower tile sits.
        float X, Y, LowerBelow;
    };
    const Side sides[4] = {{809, 476, 22}, {164, 476, 20}, {236, 192, 16}, {748, 192, 20}};
    for (int s = 0; s < 4; ++s) {
        const float w = t.TileWidth[s], h = t.TileHeight[s];
        float x = X(sides[s].X), y = Y(sides[s].Y);
        for (int k = 0; k < 17; ++k) {
            // The first stack stays at the side's start. Sides 0 and 2 step by a full tile width,
            // so stacks touch; sides 1 and 3 move 15 design units vertically with tiles 35 high,
            // so neighbours overlap and stacking order matters. Both also drift 4 to the right per
            // stack: side 1 goes from x 164 to 228 over 16 steps.
            if (k > 0) {
                switch (s) {
                    case 0: x -= w; break;
                    case 1: y -= Y(15), x += X(4); break;
                    case 2: x += w; break;
                    case 3: y += Y(15), x += X(4); break;
                }
            }
            // Even indices are upper tiles and odd ones lower. Side 1, stack 3 gives 34 + 6 = 40
            // for the upper tile and 41 for the lower.
            Control& upper = tile(34 * s + 2 * k);
            Control& lower = tile(34 * s + 2 * k + 1);
            upper.Move(x, y, w, h);
            lower.Move(x, y + Y(sides[s].LowerBelow), w, h);
            if (s == 0 || s == 2) {
                f.ZOrder(upper, 0);
                f.ZOrder(lower, 1);
            } else if (s == 3) {
                f.ZOrder(lower, 0);
                f.ZOrder(upper, 0);
            }
        }
    }
    // These calls adjust the order left by the loop, so they must come after it. Tiles 0 and 2 are
    // the upper tiles of side 0's first two stacks; 69 and 71 are the lower tiles of side 2's
    // first two.
    f.ZOrder(tile(0), 0);
    f.ZOrder(tile(2), 0);
    // Side 1 got no ordering in the loop above because its stacks are built from the bottom up.
    // Counting down handles the topmost stack first and the bottom one last, and each lower tile
    // before its upper, which matches the order side 3 gets by running downward.
    for (int i = 67; i >= 34; --i) f.ZOrder(tile(i), 0);
    f.ZOrder(tile(69), 1);
    f.ZOrder(tile(71), 1);
    f.Touch();
}

void Layout::ClearUp() {
    MainFormView& m = main_;
    // Sizes come first because PlaceWall reads them.
    SetTileSizes();
    PlaceWall();
    SetSeatAnchors();
    const float bubble = X(81);
    m.Speak[0]->Move(X(8), Y(310), bubble, bubble);
    // Hangs under seat picture 2, so FirstStage must have placed Tou[2]. The bubbles use X(81) for
    // both sides and stay square when the two scales differ.
    m.Speak[1]->Move(m.Tou[2]->Left, m.Tou[2]->Top + m.Tou[2]->Height, bubble, bubble);
    m.Speak[2]->Move(X(936), Y(280), bubble, bubble);
}

void Layout::FirstStage() {
    MainFormView& m = main_;
    Form& f = m.form;
    const bool small = settings_.ScaleX < 1.0f;

    m.Pic1->Picture = small ? pic::TableFeltSmall : pic::TableFelt;
    m.Pic2->Picture = pic::TableFeltSmall;
    m.Skin->Picture = pic::Skin;
    f.Icon = pic::Icon;

    // The wildcard panel.
    Place(*m.KeXi, 893, 96, 112, 129);
    m.KeXi->Picture = pic::WildcardPanel;
    Place(*m.KXP_Image, 893 + 19, 96 + 60, 41, 53);
    m.KXP_Image->Move(m.KeXi->Left + X(19), m.KeXi->Top + Y(60));
    // Each picture starts where the previous one ends: at scale 1 the lefts are 912, 953 and 994.
    m.KX_Image[0]->Move(m.KXP_Image->Left + X(41), m.KeXi->Top + Y(60), X(41), Y(53));
    m.KX_Image[1]->Move(m.KX_Image[0]->Left + X(41), m.KeXi->Top + Y(60), X(41), Y(53));
    m.imgGua->Move(m.KeXi->Left + X(24), m.KeXi->Top + Y(28), X(121), Y(89));
    m.imgGua->Picture = pic::WildcardSeal;
    for (Control* c : {m.KXP_Image, m.KX_Image[0], m.KX_Image[1], m.imgGua}) {
        f.ZOrder(*c, 0);
        c->Visible = false;
    }

    // Seat pictures.
    Place(*m.Tou[0], 10, 668, 85, 90);
    const float touLeft[3] = {7, 350, 693};
    for (int i = 1; i <= 3; ++i) {
        Place(*m.Tou[i], touLeft[i - 1], 15, 70, 62);
        m.Tou[i]->Visible = true;
    }

    // The button row.
    Place(*m.AnNiu[0], 573, 730, 50, 30);
    Place(*m.AnNiu[1], 648, 699, 60, 30);
    // Buttons 1 to 4 form the upper row, at 648, 718, 788 and 858 in design units; 5 to 8 repeat
    // those columns 32 lower. Each takes its place from an earlier button, so moving button 1
    // moves all eight.
    for (int i = 2; i <= 4; ++i)
        m.AnNiu[i]->Move(m.AnNiu[i - 1]->Left + X(70), m.AnNiu[1]->Top, X(60), Y(30));
    m.AnNiu[5]->Move(m.AnNiu[1]->Left, m.AnNiu[1]->Top + Y(32), X(60), Y(30));
    for (int i = 6; i <= 8; ++i)
        m.AnNiu[i]->Move(m.AnNiu[i - 1]->Left + X(70), m.AnNiu[5]->Top, X(60), Y(30));
    for (int i = 0; i < 9; ++i) {
        Control& b = *m.AnNiu[i];
        b.Visible = true;
        f.ZOrder(b, 0);
        b.Picture = pictures_.ButtonPictureIds[PictureTables::ButtonNormalEntry(i)];
    }
    buttonsState_.ChatButtonLit = false;
    buttonsState_.ButtonLocked.fill(0);
    buttonsState_.ButtonLocked[2] = -1;

    // Seat labels.
    for (int pos = 0; pos < 4; ++pos) {
        const SeatLabels& l = kSeatLabels[pos];
        Place(*m.Nid[pos], l.Left, l.NidTop, 160, 20);
        Place(*m.Cash[pos], l.Left, l.CashTop, 160, 20);
        Place(*m.Level[pos], l.Left, l.LevelTop, 160, 20);
        for (Control* c : {m.Nid[pos], m.Cash[pos], m.Level[pos]}) {
            c->Visible = true;
            c->ForeColor = 0xFFFFFF;
        }
        if (small && pos > 0) m.Cash[pos]->FontSize = 8;
        if (small) m.Level[pos]->FontSize = 8;
    }

    // The location strip.
    PlaceAt(*m.Location, 760, 668);
    m.Location->Width = X(250);
    m.Location->Height = Y(24);
    Place(*m.imgword1, 640, 659, 57, 13);
    m.imgword1->Picture = pic::Word1;
    Place(*m.imgword2, 640, 675, 57, 13);
    m.imgword2->Picture = pic::Word2;
    Place(*m.imgLocation, 632, 654, 394, 39);
    m.imgLocation->Picture = pic::LocationStrip;
    m.imgLocation->Stretch = true;
    // The strip spans 632 to 1026 and encloses the two word pictures, the location text and the
    // props store picture, so it has to lie behind them.
    f.ZOrder(*m.imgLocation, 1);

    // Ready marks.
    Place(*m.OK[0], 460, 630, 40, 40);
    Place(*m.OK[1], 60, small ? 260 : 310, 40, 40);
    Place(*m.OK[2], 460, 88, 40, 40);
    Place(*m.OK[3], 900, 280, 40, 40);
    for (Control* c : m.OK) c->Visible = false, c->Picture = pic::ReadyMark;

    // Seat bubbles of the other positions.
    const float bubble = X(81);
    m.Speak[3]->Move(X(8), Y(310), bubble, bubble);
    m.Speak[4]->Move(m.Tou[2]->Left, m.Tou[2]->Top + m.Tou[2]->Height, bubble, bubble);
    m.Speak[5]->Move(X(936), Y(280), bubble, bubble);
    for (int i = 3; i <= 5; ++i) m.Speak[i]->Stretch = true, m.Speak[i]->Visible = false;
    m.Words->Visible = false;

    // Banker-pulling options.
    Place(*m.operZ[0], 430, 461, 66, 38);
    Place(*m.operZ[1], 430, 461, 66, 38);
    // Options 0 and 1 share one rectangle; option 2 starts 5 units past its right edge, at 501 in
    // design units.
    m.operZ[2]->Move(m.operZ[0]->Left + m.operZ[0]->Width + X(5), Y(461), X(66), Y(38));
    for (Control* c : m.operZ) c->Stretch = true, c->Visible = false, c->Enabled = false;

    // The props store picture.
    // The props store sits on the location strip, between its words and the location text.
    m.Bank->Move(X(699), Y(658), small ? X(56) : 56, small ? Y(36) : 36);
    m.Bank->Picture = pic::Bank;
    m.Bank->Visible = true;
    f.ZOrder(*m.Bank, 0);

    // Banker plate and compass, in the left column.
    Place(*m.ZhiNan, kZhiNan[0], kZhiNan[1], kZhiNan[2], kZhiNan[3]);
    if (!small) {
        Place(*m.Host, kHost[0], kHost[1], kHost[2], kHost[3]);
        PlaceAt(*m.Zhuang, kZhuangLeft, kHost[1]);
    }
    // Outside the large-screen branch, so a small screen also gets these sizes while the plate
    // keeps the position it already had.
    m.Host->Width = X(kHost[2]);
    m.Host->Height = Y(kHost[3]);
    m.Host->Picture = pic::BankerPlate;
    m.Zhuang->Width = X(24);
    m.Zhuang->Height = Y(24);
    m.Zhuang->ForeColor = 0xFFE070;
    m.Zhuang->FontSize = 14;
    m.Zhuang->FontBold = true;
    f.Touch();
}

void Layout::SecondStage() {
    MainFormView& m = main_;
    Form& f = m.form;
    const bool small = settings_.ScaleX < 1.0f;

    // The countdown below the banker plate.
    m.ZhiNan->Visible = false;
    // Measured from the banker plate: at scale 1 that gives left 10 - 10 = 0 and top 204 + 28 +
    // 200 = 432, with the number at 48, 437.
    m.Time_Img->Move(m.Host->Left - X(10), m.Host->Top + m.Host->Height + Y(200), X(81), Y(38));
    m.Time_Img->Picture = pic::CountdownPlate;
    m.Number->Move(m.Time_Img->Left + X(48), m.Time_Img->Top + Y(5), X(24), Y(24));
    if (small) {
        // The plate moves to the compass's left edge here, so the number's Left must be worked out
        // again afterwards.
        m.Time_Img->Left = m.ZhiNan->Left;
        m.Number->FontSize = 12;
        m.Number->Left = m.Time_Img->Left + X(48) + 2;
    }

    // Action buttons.
    for (int i = 0; i < 5; ++i) {
        Control& b = *m.Operation[i];
        // The buttons abut: 358, 408, 458 and so on at scale 1. Button 0's width is set in the
        // first pass, before later passes read it.
        const float left = i == 0 ? X(358) : m.Operation[i - 1]->Left + m.Operation[0]->Width;
        b.Move(left, Y(461), X(50), Y(71));
        b.Enabled = false;
        b.Visible = false;
        ShowGifPicture(pictures_.ActionPictureIds[3 * i], b);
    }

    // Must precede ClearUp, whose PlaceWall then sets the final order of the wall tiles; run
    // afterwards, this loop would undo it.
    for (int i = 1; i < 136; ++i) f.ZOrder(*m.MJ_Image[i], 0);
    f.ZOrder(*m.MJ_Image[0], 0);
    // The wall, the tile sizes and the seat anchors hold from the start, before any hand.
    ClearUp();

    for (int i = 0; i < 16; ++i) m.SZ_Image[i]->Picture = pictures_.DicePictureIds[i];

    // Message lines and the chat box.
    if (small) {
        // The two lines together cover the scaled 26-unit band plus 2 pixels above and below. With
        // ScaleY at 0.75 the band is 522 to 541.5; the lines start at 520 and are 11.75 high each,
        // ending at 543.5.
        const float h = (26 * settings_.ScaleY + 4) / 2;
        m.Sysmsg[0]->Move(X(312), 696 * settings_.ScaleY - 2, X(281), h);
    } else {
        m.Sysmsg[0]->Move(312, 696, 281, 13);
    }
    m.Sysmsg[1]->Move(m.Sysmsg[0]->Left, m.Sysmsg[0]->Top + m.Sysmsg[0]->Height,
                      m.Sysmsg[0]->Width, m.Sysmsg[0]->Height);
    for (Control* c : m.Sysmsg) c->Visible = true, c->ForeColor = 0xFFFF80;
    if (small)
        Place(*m.Lbchat, 594, 694, 25, 33);
    else
        m.Lbchat->Move(594, 694, 25, 33);
    Place(*m.Chat, 312, 732, 250, 33);
    m.Chat->Visible = true;
    m.Chat->ForeColor = 0xFFFFFF;
    m.Chat->BackColor = 0x000000;

    Place(*m.Bird, 936, 680, 82, 80);
    m.Bird->Picture = pic::Bird;
    m.Bird->Visible = true;
    f.ZOrder(*m.Bird, 0);
    m.WebBrowser1->Move(m.Bird->Left + 2, m.Bird->Top + 2, X(82), Y(80));
    m.WebBrowser1->Visible = false;
    // Over the middle of the table, clear of the buttons, so that the rules button closes it.
    Place(*m.RulesPage, 152, 92, 720, 586);
    m.RulesPage->Visible = false;

    // Stake indicators; the small-screen design values differ and are scaled as well.
    PlaceAt(*m.imgBeishu, 10, small ? 400 : 334);
    PlaceAt(*m.lblDifen, small ? 74 : 62, small ? 403 : 335);
    PlaceAt(*m.Imgwealth, 10, small ? 330 : 280);
    PlaceAt(*m.lbwealth, small ? 56 : 62, 282);
    PlaceAt(*m.imgsezi[0], 25, small ? 370 : 310);
    PlaceAt(*m.imgsezi[1], 55, small ? 370 : 310);
    m.imgBeishu->Width = m.Imgwealth->Width = X(48);
    m.imgBeishu->Height = m.Imgwealth->Height = Y(24);
    m.lblDifen->Width = m.lbwealth->Width = X(48);
    m.lblDifen->Height = m.lbwealth->Height = Y(26);
    for (Control* die : m.imgsezi) die->Width = X(20), die->Height = Y(20);
    m.imgBeishu->Picture = pic::DiceDoublingPlate;
    m.Imgwealth->Picture = pic::WealthPlate;
    m.lblDifen->FontSize = m.lbwealth->FontSize = 18;
    for (Control* c : {m.imgBeishu, m.lblDifen, m.Imgwealth, m.lbwealth, m.imgsezi[0], m.imgsezi[1]}) {
        c->Visible = false;
        f.ZOrder(*c, 0);
    }
    const float ruleTops[3] = {280, 312, 344};
    for (int i = 0; i < 3; ++i) {
        m.lbfont[i]->Move(small ? X(424) - 10 : 424, Y(ruleTops[i]), X(180), Y(26));
        m.lbfont[i]->ForeColor = 0xFFE070;
        m.lbfont[i]->Visible = false;
    }
    PlaceHints();
    f.Touch();
}

void Layout::PlaceHints() {
    MainFormView& m = main_;
    // The waiting-tile strip: on the felt between the user's row and the message lines, right
    // of the user's head and left of the location strip.
    Place(*m.TingBack, 100, 646, 528, 42);
    Place(*m.TingWord, 104, 646, 56, 42);
    // Each tile and its count take 41 of the 42 units per step. The strip ends at 628, so eleven
    // pairs fit: the eleventh starts at 582 and ends at 623.
    for (std::size_t i = 0; i < m.TingTile.size(); ++i) {
        const float x = 162 + 42 * static_cast<float>(i);
        Place(*m.TingTile[i], x, 650, 22, 34);
        Place(*m.TingLeft[i], x + 23, 650, 18, 34);
    }
    // The unseen-tile panel: right of the compass, below the left seat's name and above its
    // row. A row for each suit's nine kinds, then the winds and the dragons by name.
    Place(*m.UnseenBack, 106, 86, 126, 104);
    for (std::size_t suit = 0; suit < 3; ++suit) {
        const float y = 88 + 20 * static_cast<float>(suit);
        Place(*m.UnseenSuit[suit], 108, y, 14, 18);
        // Counts are indexed 9 * suit + rank, so suit 2, rank 4 is entry 22. Nine columns of 12
        // run from 122 to 230, inside the panel's right edge at 232.
        for (std::size_t rank = 0; rank < 9; ++rank)
            Place(*m.UnseenCount[9 * suit + rank], 122 + 12 * static_cast<float>(rank), y, 12, 18);
    }
    // Entries 27 to 33 follow the suits: four on the row at 148, three on the row at 168. For h =
    // 5 the column is 5 % 4 = 1, so entry 32 sits at x 139.
    for (std::size_t h = 0; h < 7; ++h) {
        const float y = h < 4 ? 148 : 168;
        Place(*m.UnseenCount[27 + h], 108 + 31 * static_cast<float>(h % 4), y, 30, 18);
    }
    // Nine figures to a row: a size smaller on a small screen, so that they stay apart.
    const float figures = settings_.ScaleX < 1.0f ? 7.5f : 9;
    for (Control* c : m.UnseenCount) c->FontSize = figures;
    for (Control* c : m.UnseenSuit) c->FontSize = figures;
}

}  // namespace tg
