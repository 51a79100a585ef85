/*
 * Checks where the table layout puts wall tiles, hands, buttons and message lists, and which
 * picture numbers exist. The layout tests start a Rig and read positions from the main form's
 * controls and the table state; those that look at the wall call ClearTable first. Screens 1024
 * and 800 pixels wide stand for the scales 1 and 0.78125, which is 800 / 1024. The picture tests
 * need no Rig: they load the tables or set up a bare Control directly.
 */
#include <gtest/gtest.h>

#include "fakes.h"
#include "ui/layout.h"
#include "ui/picture_manifest.h"

namespace tg::test {
namespace {

struct Scaled {
    int w, h;
    float scale;
};

TEST(TableLayout, WallAnchorsAndTileSizesAtBothScales) {
    struct Case {
        Scaled screen;
        float firstX, firstY, lastX, tileWidth0;
        int handX0, handY0;
    };
    // Wall anchors scale without rounding: 809 × 0.78125 = 632.03125. Tile widths and hand
    // positions are rounded: 36 becomes 28.125 and so 28, 564 becomes 440.625 and so 441. The last
    // stack lies sixteen steps of the rounded width from the first, which is why its small-screen
    // value is not simply 233 scaled.
    const Case cases[] = {
        {{1024, 768, 1.0f}, 809, 476, 233, 36, 19, 564},
        {{800, 600, 0.78125f}, 632.03125f, 371.875f, 632.03125f - 16 * 28, 28, 15, 441},
    };
    for (const Case& c : cases) {
        Rig rig(c.screen.w, c.screen.h);
        rig.Start();
        rig.client->clearUp.ClearTable();
        const MainFormView& m = rig.client->F.Main;
        const TableState& t = rig.client->R.Table;
        SCOPED_TRACE(c.screen.w);
        EXPECT_FLOAT_EQ(m.MJ_Image[0]->Left, c.firstX);
        EXPECT_FLOAT_EQ(m.MJ_Image[0]->Top, c.firstY);
        EXPECT_FLOAT_EQ(m.MJ_Image[32]->Left, c.lastX);  // the seventeenth stack of side 0
        EXPECT_FLOAT_EQ(t.TileWidth[0], c.tileWidth0);
        EXPECT_FLOAT_EQ(m.MJ_Image[0]->Width, c.tileWidth0);
        EXPECT_EQ(t.Seats[0].HandX, c.handX0);
        EXPECT_EQ(t.Seats[0].HandY, c.handY0);
        EXPECT_EQ(t.Seats[0].DiscardRowX, t.Seats[0].DiscardX);
    }
}

TEST(TableLayout, StacksRunAlongEachSide) {
    Rig rig;
    rig.Start();
    rig.client->clearUp.ClearTable();
    const auto& img = rig.client->F.Main.MJ_Image;
    // Lower tile below its upper one; the sides run left, up, right and down.
    EXPECT_FLOAT_EQ(img[1]->Top - img[0]->Top, 22);
    // A side takes 34 indices, 17 stacks of two tiles, so sides begin at 0, 34, 68 and 102, and
    // adding two moves to the next stack of the same side.
    EXPECT_FLOAT_EQ(img[36]->Top - img[34]->Top, -15);
    EXPECT_FLOAT_EQ(img[36]->Left - img[34]->Left, 4);
    EXPECT_FLOAT_EQ(img[70]->Left - img[68]->Left, 30);
    EXPECT_FLOAT_EQ(img[104]->Top - img[102]->Top, 15);
    const Form& f = rig.client->F.Main.form;
    // Upper tiles lie on top of their lower ones on the right side, and the left side is
    // drawn from its far end towards the bottom.
    EXPECT_GT(f.ZOf(*img[102]), f.ZOf(*img[103]));
    EXPECT_GT(f.ZOf(*img[34]), f.ZOf(*img[35]));
    // Even indices are the upper tiles, so this asks for the same order as the two checks above,
    // with the operands swapped.
    EXPECT_LT(f.ZOf(*img[69]), f.ZOf(*img[68]));
}

TEST(TableLayout, PanelsAndButtons) {
    struct Case {
        Scaled screen;
        float ok1Top, anNiu8Left, sysmsgTop;
    };
    // OK[1] does not scale from 310: the small value 203.125 is 260 × 0.78125. The message list
    // sits 2 above its scaled place, 543.75 - 2 = 541.75.
    const Case cases[] = {{{1024, 768, 1.0f}, 310, 648 + 3 * 70, 696},
                          {{800, 600, 0.78125f}, 203.125f, (648 + 3 * 70) * 0.78125f, 696 * 0.78125f - 2}};
    for (const Case& c : cases) {
        Rig rig(c.screen.w, c.screen.h);
        rig.Start();
        const MainFormView& m = rig.client->F.Main;
        EXPECT_FLOAT_EQ(m.OK[1]->Top, c.ok1Top);
        EXPECT_FLOAT_EQ(m.AnNiu[8]->Left, c.anNiu8Left);
        EXPECT_FLOAT_EQ(m.AnNiu[8]->Top, m.AnNiu[5]->Top);
        EXPECT_FLOAT_EQ(m.Sysmsg[0]->Top, c.sysmsgTop);
        EXPECT_FLOAT_EQ(m.Sysmsg[1]->Top, m.Sysmsg[0]->Top + m.Sysmsg[0]->Height);
        // Button pictures follow the screen: small screens use their own set from entry 2 on.
        EXPECT_EQ(m.AnNiu[3]->Picture, c.screen.scale < 1 ? 379 + 8 : 101 + 8);
        EXPECT_EQ(m.AnNiu[0]->Picture, 101);
    }
}

TEST(TableLayout, RoundingIsToTheNearestEven) {
    // A tie goes to the even neighbour, so 2.5 gives 2 where std::round would give 3. The values
    // 28.125 and 440.625 are the small-screen tile width and hand position from the first test.
    EXPECT_EQ(RoundHalfEven(28.125f), 28);
    EXPECT_EQ(RoundHalfEven(2.5f), 2);
    EXPECT_EQ(RoundHalfEven(3.5f), 4);
    EXPECT_EQ(RoundHalfEven(440.625f), 441);
}

TEST(Pictures, EveryNumberTheTablesHoldExistsExceptTheGaps) {
    for (float scale : {1.0f, 0.78125f}) {
        PictureTables t;
        t.Load(scale);
        auto check = [](const auto& table, const char* name) {
            // NoPicture marks a gap in a table and is skipped; any other number must exist, at
            // both scales.
            for (int n : table)
                if (n != pic::NoPicture) {
                    EXPECT_TRUE(PictureExists(n)) << name << " " << n;
                }
        };
        check(t.ButtonPictureIds, "buttons");
        check(t.TilePictureIds, "tiles");
        check(t.ActionPictureIds, "actions");
        check(t.DicePictureIds, "dice");
        check(t.MeldWordPictureIds, "words");
        check(t.HeadPictures, "heads");
        check(t.DialogButtonPictureIds, "dialog");
        check(t.CompassPictureIds, "compass");
        check(t.PullPictureIds, "pull");
        check(t.PullStatePictureIds, "pull state");
        check(t.DiceFacePictureIds, "die faces");
    }
    for (int n = pic::TableFelt; n <= pic::Icon; ++n) EXPECT_TRUE(PictureExists(n)) << n;
    for (int n : {pic::Bank, pic::BankHover, pic::Word1, pic::Word2}) EXPECT_TRUE(PictureExists(n));
}

TEST(Pictures, ShowGifPictureLeavesTheControlAloneOnAMissingNumber) {
    Control c;
    c.Picture = 201;
    EXPECT_FALSE(ShowGifPicture(pic::NoPicture, c));
    EXPECT_EQ(c.Picture, 201);
    EXPECT_TRUE(ShowGifPicture(345, c));
    EXPECT_EQ(c.Picture, 345);
}

}  // namespace
}  // namespace tg::test
