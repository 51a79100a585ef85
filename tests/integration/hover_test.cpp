// Pictures that answer the mouse, driven through the client's input entry point.

#include <gtest/gtest.h>

#include "fakes.h"

namespace tg::test {
namespace {

// Each test feeds synthetic mouse moves or a window state change to a freshly started client, then
// reads back control pictures, captions and state. No hand is dealt; tests write the state they
// need straight into the client's R before acting. Hovers carry over from one move to the next, so
// the order of moves within a test matters.
class HoverTest : public ::testing::Test {
protected:
    void SetUp() override { rig.Start(); }
    // Only moves are sent, so a hover ends when a later move names a different target; Pic1 often
    // serves as that target.
    void MoveOver(Control* c) {
        InputEvent e;
        e.Kind = InputEvent::Type::MouseMove;
        e.OnForm = &m().form;
        e.Target = c;
        rig.client->OnInput(e);
    }
    MainFormView& m() { return rig.client->F.Main; }
    const PictureTables& pics() { return rig.client->R.Pictures; }
    Rig rig;
};

// A button's hover entry follows its normal one: button 1 goes from entry 2 to 3 and back to 2.
TEST_F(HoverTest, ButtonsSwapToTheirHoverPictureAndBack) {
    struct Case {
        int button;
        int hoverEntry;
        int normalEntry;
    };
    // The continue button shows its unpressed pair before any hand has been played.
    const Case cases[] = {{0, 1, 0}, {1, 3, 2}, {2, 5, 4}, {3, 9, 8}, {8, 19, 18}};
    for (const Case& c : cases) {
        MoveOver(m().AnNiu[static_cast<std::size_t>(c.button)]);
        EXPECT_EQ(m().AnNiu[static_cast<std::size_t>(c.button)]->Picture,
                  pics().ButtonPictureIds[static_cast<std::size_t>(c.hoverEntry)]);
        MoveOver(m().Pic1);
        EXPECT_EQ(m().AnNiu[static_cast<std::size_t>(c.button)]->Picture,
                  pics().ButtonPictureIds[static_cast<std::size_t>(c.normalEntry)]);
    }
    // One played hand moves button 2 to another pair, so its hover entry is 7 instead of 5.
    rig.client->R.Hand.HandsPlayed = 1;
    MoveOver(m().AnNiu[2]);
    EXPECT_EQ(m().AnNiu[2]->Picture, pics().ButtonPictureIds[7]);
}

TEST_F(HoverTest, PullOptionRestoresItsOwnPicture) {
    rig.client->R.Hand.PullOffers = 1;
    // Set by hand because no pull message is fed; this is the picture that must return after the
    // hover.
    m().operZ[1]->Picture = pics().PullPictureIds[2];
    MoveOver(m().operZ[1]);
    EXPECT_EQ(m().operZ[1]->Picture, pics().PullPictureIds[6]);
    MoveOver(m().operZ[2]);  // only one option hovers at a time
    EXPECT_EQ(rig.client->R.Hover.PullHover, 2);
    MoveOver(m().Pic1);
    EXPECT_EQ(m().operZ[1]->Picture, pics().PullPictureIds[2]);
    // Zero means no option is hovered.
    EXPECT_EQ(rig.client->R.Hover.PullHover, 0);
}

TEST_F(HoverTest, BankAndLocationWords) {
    MoveOver(m().Bank);
    EXPECT_EQ(m().Bank->Picture, pic::BankHover);
    MoveOver(m().imgword2);
    EXPECT_EQ(m().imgword2->Picture, pic::Word2 + 1);
    MoveOver(m().imgLocation);
    // Checked only after two further moves, so this does not pin which of them restored the
    // picture.
    EXPECT_EQ(m().Bank->Picture, pic::Bank);
    EXPECT_EQ(m().imgword2->Picture, pic::Word2);
}

TEST_F(HoverTest, HeadPictureShowsTheCardUntilTheMouseMovesOn) {
    PlayerInfo& p = rig.client->R.Seating.Players[2];
    p.Nickname = "Pcarol";
    p.Sex = 0;
    p.Wins = 12;
    MoveOver(m().Tou[2]);
    const InformationView& card = rig.client->F.Information;
    ASSERT_TRUE(card.form.Visible);
    EXPECT_EQ(card.Inf[0]->Caption, "Pcarol");
    EXPECT_EQ(card.Inf[1]->Caption, "女");
    EXPECT_EQ(card.Inf[7]->Caption, "12");
    // Position 2 sits a third of the table to the right, near the top.
    EXPECT_FLOAT_EQ(card.form.Left, m().Pic1->Left + m().form.Left + 1024.0f / 3);
    MoveOver(m().Pic1);
    EXPECT_FALSE(card.form.Visible);
    // Players[3] was never filled in, so the card must stay hidden.
    MoveOver(m().Tou[3]);  // nobody there
    EXPECT_FALSE(card.form.Visible);
}

TEST_F(HoverTest, RestoringTheWindowTakesOverFromAutomaticPlay) {
    rig.client->R.Auto.AutoPlayMode = true;
    rig.client->R.Auto.TimeoutCount = 2;
    rig.client->R.Table.TurnSeconds = 1;
    rig.client->OnWindowStateChanged(WindowState::Normal);
    EXPECT_FALSE(rig.client->R.Auto.AutoPlayMode);
    EXPECT_EQ(rig.client->R.Table.TurnSeconds, 8);
    EXPECT_EQ(rig.client->R.Auto.TimeoutCount, 0);
    EXPECT_EQ(rig.lobby.posted.back().WParam, 61472);
    // With the lobby's window list emptied, the same state change ends the host.
    rig.lobby.windows.clear();
    rig.client->OnWindowStateChanged(WindowState::Normal);
    EXPECT_TRUE(rig.host.ended);
}

}  // namespace
}  // namespace tg::test
