// The player's hints on a table played through the client: off until the settings window
// switches them on, then the waits of the user's hand (and of the hand without a raised tile)
// and the tiles the user has not seen, following the discards and melds; Cancel takes a switch
// back.

#include <gtest/gtest.h>

#include "fakes.h"
#include "rules/tiles.h"

namespace tg::test {
namespace {

constexpr uint8_t kMaskAt[4] = {1, 8, 4, 2};
std::size_t At(int i) { return static_cast<std::size_t>(i); }
int K(uint8_t code) { return rules::KindOf(code); }

class TileHintsTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig.SeatTable(0);
        // 123456789万 112筒, drawing 3筒 and then 白; wildcards 西 (the indicator) and 北.
        rig.PlayOpeningTurns({{0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x81, 0x81, 0x82},
                              0x83, 0x17, 0x13});
    }
    Client& c() { return *rig.client; }
    const HintsState& h() { return c().R.Hints; }
    MainFormView& m() { return c().F.Main; }

    void Input(InputEvent::Type kind, Form& form, Control* target) {
        InputEvent e;
        e.Kind = kind;
        e.OnForm = &form;
        e.Target = target;
        e.Buttons = InputEvent::Left;
        if (&form == &m().form) c().OnInput(e);
        else c().OnDialogInput(e);
    }
    void Switch(int row) { Input(InputEvent::Type::Click, c().F.VosSet.form, c().F.VosSet.Command2[At(row)]); }
    Control* OwnTile(uint8_t code) {
        const SeatHand& me = c().R.Table.Seats[0];
        for (int k = me.HandStart; k < me.HandStart + me.HandCount; ++k)
            if (me.Slots[At(k)].Code == code) return m().MJ_Image[At(me.Slots[At(k)].Image)];
        ADD_FAILURE() << "no tile " << int(code) << " in the hand";
        return m().Pic1;
    }
    void Hover(uint8_t code) { Input(InputEvent::Type::MouseMove, m().form, OwnTile(code)); }
    // The user throws a tile and the server confirms it.
    void Throw(uint8_t code) {
        rig.Feed(wire::msg::ClaimOffer(kMaskAt[0], 0x01, 10), 100);
        Input(InputEvent::Type::MouseDown, m().form, OwnTile(code));
        rig.Feed(wire::msg::Discard(kMaskAt[0], code, false, false), 800);
    }
    int Unseen(uint8_t code) { return h().Unseen[At(K(code))]; }
    using Waits = std::vector<HintsState::Wait>;
    static HintsState::Wait W(uint8_t code, int unseen) {
        return {static_cast<int8_t>(K(code)), static_cast<int8_t>(unseen)};
    }

    Rig rig;
};

TEST_F(TileHintsTest, OffUntilSwitchedOnThenFollowTheHand) {
    Hover(0x17);
    EXPECT_FALSE(h().StripShown);
    EXPECT_FALSE(h().PanelShown);
    EXPECT_FALSE(m().TingBack->Visible);
    EXPECT_FALSE(m().UnseenBack->Visible);

    Switch(4);
    Switch(5);
    // The unseen tiles: the user's fourteen and the indicator.
    EXPECT_TRUE(h().PanelShown);
    EXPECT_TRUE(m().UnseenCount[At(K(0x81))]->Visible);
    EXPECT_EQ(Unseen(0x41), 3);
    EXPECT_EQ(Unseen(0x81), 2);
    EXPECT_EQ(Unseen(0x13), 3);  // the indicator lies face up
    EXPECT_EQ(Unseen(0x84), 4);
    EXPECT_EQ(m().UnseenCount[At(K(0x13))]->Caption, "西3");

    // The raised 白: thrown, the hand waits on 1筒 and 4筒, and on either wildcard.
    EXPECT_TRUE(h().StripShown);
    EXPECT_EQ(h().DiscardCode, 0x17);
    EXPECT_EQ(h().Waits, (Waits{W(0x81, 2), W(0x84, 4), W(0x13, 3), W(0x14, 4)}));
    EXPECT_EQ(m().TingWord->Caption, "打出听");
    EXPECT_TRUE(m().TingTile[3]->Visible);
    EXPECT_FALSE(m().TingTile[4]->Visible);
    EXPECT_EQ(m().TingLeft[0]->Caption, "2");
    // A 9万 thrown instead waits on nothing.
    Hover(0x49);
    EXPECT_TRUE(h().StripShown);
    EXPECT_TRUE(h().Waits.empty());
    EXPECT_EQ(m().TingWord->Caption, "打出不听");

    // Thrown: the thirteen wait without a raised tile; then another seat throws a 4筒 and a
    // third pungs it.
    Throw(0x17);
    EXPECT_EQ(h().DiscardCode, 0);
    EXPECT_EQ(h().Waits, (Waits{W(0x81, 2), W(0x84, 4), W(0x13, 3), W(0x14, 4)}));
    EXPECT_EQ(m().TingWord->Caption, "听牌");
    EXPECT_EQ(Unseen(0x17), 3);
    rig.Feed(wire::msg::DrawTile(kMaskAt[3], 0), 1500);
    rig.Feed(wire::msg::Discard(kMaskAt[3], 0x84, false, false), 800);
    EXPECT_EQ(h().Waits, (Waits{W(0x81, 2), W(0x84, 3), W(0x13, 3), W(0x14, 4)}));
    rig.Feed(wire::msg::MeldNotice(kMaskAt[2], 8, 0x84, 0x84, 0x84, {}), 200);
    EXPECT_EQ(Unseen(0x84), 1);
    EXPECT_EQ(h().Waits[1], W(0x84, 1));
    EXPECT_EQ(c().R.Hand.FaceUpTiles[At(K(0x84))], 3);

    // The user draws a wildcard: with it raised, the hand could not win any more.
    rig.Feed(wire::msg::DrawTile(kMaskAt[0], 0x13), 1500);
    Hover(0x13);
    EXPECT_TRUE(h().CannotWin);
    EXPECT_TRUE(h().Waits.empty());
    EXPECT_EQ(m().TingWord->Caption, "打混不胡");
    Throw(0x13);
    EXPECT_TRUE(c().R.Hand.UserThrewWildcard);
    EXPECT_TRUE(h().StripShown);
    EXPECT_TRUE(h().CannotWin);
    EXPECT_EQ(Unseen(0x13), 2);

    // Switched off, both go.
    Switch(4);
    Switch(5);
    EXPECT_FALSE(m().TingBack->Visible);
    EXPECT_FALSE(m().TingWord->Visible);
    EXPECT_FALSE(m().UnseenBack->Visible);
    for (Control* ctl : m().UnseenCount) EXPECT_FALSE(ctl->Visible);
}

TEST_F(TileHintsTest, CancelTakesBackTheSwitchesFlippedAndOkKeepsThem) {
    VosSetView& w = c().F.VosSet;
    Switch(5);
    Input(InputEvent::Type::Click, w.form, w.Command1[0]);  // OK
    EXPECT_TRUE(h().UnseenOn);
    EXPECT_EQ(w.Command2[5]->Picture, VosSetView::kSwitchOn);
    Switch(4);
    Switch(5);
    Input(InputEvent::Type::Click, w.form, w.Command1[1]);  // Cancel
    EXPECT_FALSE(h().WaitsOn);
    EXPECT_TRUE(h().UnseenOn);
    EXPECT_TRUE(h().PanelShown);
    EXPECT_EQ(w.Command2[4]->Picture, VosSetView::kSwitchOff);
    EXPECT_EQ(w.Command2[5]->Picture, VosSetView::kSwitchOn);
}

}  // namespace
}  // namespace tg::test
