// The user's turn through the input entry point: what goes on the wire, and what the table
// record looks like after the server confirms.

#include <gtest/gtest.h>

#include "fakes.h"
#include "table/general.h"

namespace tg::test {
namespace {

// Seat bit of each table position, indexed by position: position 1 has bit 8 and position 3 has
// bit 2. Packets are built with the bit, TableState is indexed by the position. Writing 1 <<
// position instead would swap 1 and 3 and still work for 0 and 2.
constexpr uint8_t kMaskAt[4] = {1, 8, 4, 2};
std::size_t At(int i) { return static_cast<std::size_t>(i); }

// Hand writes tiles into the table state and feeds an offer, Input and its wrappers go through
// OnInput, and Sent returns the messages that followed. Hand comes first because it also sets the
// mark from which Sent counts.
class OwnTurnTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig.SeatTable(0);
        c().general.ResetTableState(false);
        rig.Feed(wire::msg::HandStart(kMaskAt[0], {1, 1, 1, 1}, false), 3000);
        rig.Feed(wire::msg::WildcardThrow(1, 2, 0x17, 0x11), 2000);
    }
    Client& c() { return *rig.client; }
    TableState& t() { return c().R.Table; }
    MainFormView& m() { return c().F.Main; }

    // Gives the user a hand (sorted as the table keeps it) and the turn with these offer bits.
    void Hand(std::vector<int16_t> codes, int16_t bits, bool ownTurn) {
        SeatHand& me = t().Seats[0];
        // HandCount is the write cursor of the loop, so it starts at zero. HandStart is left as
        // the table has it; after a reset that is slot 4, and fourteen tiles fill slots 4 to 17.
        me.HandCount = 0;
        for (int16_t code : codes) {
            const int s = me.HandStart + me.HandCount;
            me.Slots[At(s)] = TileSlot{1, code, static_cast<int16_t>(100 - s)};
            m().MJ_Image[At(100 - s)]->Move(me.HandX + 48.0f * s, me.HandY, 48, 78);
            ++me.HandCount;
        }
        t().DealState = 1;
        // An offer outside the user's own turn needs a tile to claim, here 0x25 thrown by position
        // 2.
        if (!ownTurn) t().LastDiscard = 0x25, t().LastDiscardImage = 60, t().LastDiscardPos = 2;
        rig.Feed(wire::msg::ClaimOffer(kMaskAt[0], static_cast<uint8_t>(bits), 10), 100);
        // Marked after the offer was fed, so packets sent up to here stay out of Sent().
        sent = rig.socket.SentPackets().size();
    }
    void Input(InputEvent::Type kind, Control* target, int buttons = InputEvent::Left) {
        InputEvent e;
        e.Kind = kind;
        e.OnForm = &m().form;
        e.Target = target;
        e.Buttons = buttons;
        c().OnInput(e);
    }
    // Takes a slot and looks up its picture at the time of the click, since a discard moves tiles
    // between slots. Tiles answer to MouseDown, the buttons to Click.
    void ClickTile(int slot) {
        Input(InputEvent::Type::MouseDown, m().MJ_Image[At(t().Seats[0].Slots[At(slot)].Image)]);
    }
    void Click(Control* target) { Input(InputEvent::Type::Click, target); }
    // Claims and discards sent since the hand was given, after letting the loop send them.
    std::vector<std::array<int, 5>> Sent() {
        // This moves the clock on by half a second, also for a running offer. The mark is not
        // advanced, so a second call returns the earlier messages again.
        rig.pump.RunFor(500);
        std::vector<std::array<int, 5>> out;
        auto all = rig.socket.SentPackets();
        for (std::size_t i = sent; i < all.size(); ++i) {
            const auto v = wire::msg::ReadClient(all[i]);
            if (v.Command == wire::cmd::KeepAlive) continue;
            out.push_back({v.Command, v.Values[0], v.Values[1], v.Values[2], v.Values[3]});
        }
        return out;
    }

    Rig rig;
    std::size_t sent = 0;
};

// The high digit of a code is the suit and the low one the rank. The last tile, 0x16, lands in
// slot 17 as the drawn one; tests that need thirteen tiles leave it off.
const std::vector<int16_t> kFourteen = {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x41,
                                        0x42, 0x43, 0x21, 0x22, 0x23, 0x15, 0x16};

TEST_F(OwnTurnTest, DiscardOfTheDrawnTileAndOfAHandTile) {
    struct Case {
        int slotFromLast;  // 0: the drawn tile
        int16_t code;
        int fromHand;
    };
    for (const Case& k : {Case{0, 0x16, 0}, Case{13, 0x81, 1}}) {
        Hand(kFourteen, 0, true);
        ClickTile(4 + 13 - k.slotFromLast);
        // A pass {7, 1} goes out before the discard, command 2. The discard's third number tells a
        // hand tile from the drawn one, and its code has 0x4000 set: 0x16 becomes 0x4016. No
        // server packet follows the click, so the state checked below is the client's own doing.
        EXPECT_EQ(Sent(), (std::vector<std::array<int, 5>>{{7, 1, 0, 0, 0}, {2, 0, k.fromHand, 0, (k.code & 0xFFF) | 0x4000}}));
        EXPECT_EQ(t().Seats[0].HandCount, 13);
        EXPECT_EQ(t().LastDiscardPos, 0);
        // The row closed up: no gap, every tile at its slot.
        const SeatHand& me = t().Seats[0];
        for (int s = me.HandStart; s < me.HandStart + me.HandCount; ++s)
            EXPECT_FLOAT_EQ(m().MJ_Image[At(me.Slots[At(s)].Image)]->Left, me.HandX + 48.0f * s) << s;
        c().general.ResetTableState(false);
    }
}

TEST_F(OwnTurnTest, SecondClickIsIgnoredAndClicksAfterTheTimeOutToo) {
    Hand(kFourteen, 0, true);
    ClickTile(17);
    ClickTile(16);  // MustDiscard is spent
    EXPECT_EQ(Sent().size(), 2u);

    Hand(std::vector<int16_t>(kFourteen.begin(), kFourteen.end() - 1), 0x09, false);
    rig.pump.RunFor(12000);  // the offer runs out: automatic play passes
    Click(m().Operation[1]);
    // One pass and no pung: the message comes from automatic play, and the late click on the pung
    // button is dropped.
    EXPECT_EQ(Sent(), (std::vector<std::array<int, 5>>{{7, 1, 0, 0, 0}}));
}

TEST_F(OwnTurnTest, PassBeforeDiscardWhenAKongWasOffered) {
    // Four 0x81 with bit 0x20 offer a concealed kong. Discarding turns it down, and the pass has
    // to reach the server ahead of the discard.
    Hand({0x81, 0x81, 0x81, 0x81, 0x82, 0x83, 0x41, 0x42, 0x43, 0x21, 0x22, 0x23, 0x15, 0x16}, 0x20, true);
    ClickTile(17);
    auto sent1 = Sent();
    ASSERT_EQ(sent1.size(), 2u);
    EXPECT_EQ(sent1[0][0], 7);
    EXPECT_EQ(sent1[0][1], 1);
    EXPECT_EQ(sent1[1][0], 2);
}

TEST_F(OwnTurnTest, ClaimMessagesCarryFlaggedCodes) {
    struct Case {
        const char* name;
        std::vector<int16_t> hand;
        int16_t bits;
        bool ownTurn;
        int button;
        std::array<int, 5> message;
    };
    const std::vector<int16_t> pungHand = {0x81, 0x82, 0x25, 0x25, 0x41, 0x42, 0x43,
                                           0x21, 0x22, 0x23, 0x15, 0x16, 0x17};
    // The number after command 7 is the chosen claim bit, followed for pungs and kongs by three
    // tile codes with 0x2000 set: 0x25 becomes 0x2025. A kong also names three tiles, not four.
    // Win and pass send zeros.
    const Case cases[] = {
        {"pung", pungHand, 0x08, false, 1, {7, 8, 0x2025, 0x2025, 0x2025}},
        {"kong on a discard", {0x25, 0x25, 0x25, 0x41, 0x42, 0x43, 0x21, 0x22, 0x23, 0x15, 0x16, 0x17, 0x81},
         0x10, false, 2, {7, 16, 0x2025, 0x2025, 0x2025}},
        {"concealed kong", {0x81, 0x81, 0x81, 0x81, 0x82, 0x83, 0x41, 0x42, 0x43, 0x21, 0x22, 0x23, 0x15, 0x16},
         0x20, true, 2, {7, 32, 0x2081, 0x2081, 0x2081}},
        {"win", kFourteen, 0x80, true, 3, {7, 128, 0, 0, 0}},
        {"pass", pungHand, 0x09, false, 4, {7, 1, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c().general.ResetTableState(false);
        Hand(k.hand, k.bits, k.ownTurn);
        Click(m().Operation[At(k.button)]);
        Click(m().Operation[At(k.button)]);  // ActionLock keeps the second click out
        EXPECT_EQ(Sent(), (std::vector<std::array<int, 5>>{k.message}));
    }
}

TEST_F(OwnTurnTest, ChowChoicesAndTheChosenRow) {
    Hand({0x23, 0x24, 0x26, 0x27, 0x41, 0x42, 0x43, 0x81, 0x82, 0x83, 0x15, 0x16, 0x17}, 0x04, false);
    t().LastDiscard = 0x25;
    // The discard 0x25 fits three pairs of this hand, so the chow button opens a choice instead of
    // sending a claim.
    Click(m().Operation[0]);
    // Three pairs: (3,4), (4,6), (6,7) shown as three rows of two pictures.
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(m().Chi[At(i)]->Visible) << i;
    EXPECT_TRUE(Sent().empty());
    // Two pictures per row: index 3 is in row 3 / 2 = 1, the pair 4 and 6. The claim lists the two
    // hand tiles first and the claimed tile last.
    Click(m().Chi[3]);  // the second row
    EXPECT_EQ(Sent(), (std::vector<std::array<int, 5>>{{7, 4, 0x2024, 0x2026, 0x2025}}));
    EXPECT_FALSE(m().Chi[0]->Visible);
}

TEST_F(OwnTurnTest, BankerPullAnswers) {
    struct Case {
        int16_t phase;
        int option;
        std::array<int, 5> message;
    };
    // The answer carries the phase plus one (1 gives 2, 5 gives 6) and ends in 1 for options 0 and
    // 1, in 0 for option 2.
    const Case cases[] = {{1, 0, {26, 0, 2, 0, 1}}, {5, 1, {26, 0, 6, 0, 1}}, {5, 2, {26, 0, 6, 0, 0}},
                          {1, 2, {26, 0, 2, 0, 0}}};
    for (const Case& k : cases) {
        // Hand is not used here, so the mark for Sent() is set for each case.
        sent = rig.socket.SentPackets().size();
        rig.Feed(wire::msg::BankerPull(kMaskAt[0], k.phase, false), 100);
        Click(m().operZ[At(k.option)]);
        EXPECT_EQ(Sent(), (std::vector<std::array<int, 5>>{k.message}));
        EXPECT_EQ(c().R.Loop.PullPhase, 0);
    }
}

TEST_F(OwnTurnTest, HoverRaisesOneTileAtATime) {
    Hand(kFourteen, 0, true);
    c().R.Buttons.ButtonLocked[2] = -1;
    Control& a = *m().MJ_Image[At(t().Seats[0].Slots[5].Image)];
    Control& b = *m().MJ_Image[At(t().Seats[0].Slots[6].Image)];
    const float y = t().Seats[0].HandY;
    Input(InputEvent::Type::MouseMove, &a);
    EXPECT_FLOAT_EQ(a.Top, y - 10);
    // A second move over the same tile must not lift it again: the top stays at y - 10 and does
    // not reach y - 20.
    Input(InputEvent::Type::MouseMove, &a);
    EXPECT_FLOAT_EQ(a.Top, y - 10);
    Input(InputEvent::Type::MouseMove, &b);
    EXPECT_FLOAT_EQ(a.Top, y);
    EXPECT_FLOAT_EQ(b.Top, y - 10);
    EXPECT_TRUE(b.HandCursor);
    Input(InputEvent::Type::MouseMove, m().Pic1);
    EXPECT_FLOAT_EQ(b.Top, y);
}

TEST_F(OwnTurnTest, RightClickPassesOnlyWhenPassIsOffered) {
    // A discard lies on the table but the offer bits are 0, so the right button sends nothing.
    // With 0x09 the pass bit 0x01 is set and the same click passes.
    Hand(std::vector<int16_t>(kFourteen.begin(), kFourteen.end() - 1), 0x00, false);
    Input(InputEvent::Type::MouseDown, m().Pic1, InputEvent::Right);
    EXPECT_TRUE(Sent().empty());
    Hand(std::vector<int16_t>(kFourteen.begin(), kFourteen.end() - 1), 0x09, false);
    Input(InputEvent::Type::MouseDown, m().Pic1, InputEvent::Right);
    EXPECT_EQ(Sent(), (std::vector<std::array<int, 5>>{{7, 1, 0, 0, 0}}));
}

// Adds hands for the other positions and meld notices from the server. The kind of a notice uses
// the claim bits: 8 pung, 16 kong on a discard, 32 concealed kong, 64 added kong, 128 win.
class MeldTest : public OwnTurnTest {
protected:
    // Another seat holds 13 face-down tiles from the wall.
    void OtherHand(int pos, int count) {
        SeatHand& s = t().Seats[At(pos)];
        s.HandCount = 0;
        for (int k = 0; k < count; ++k) {
            const int slot = s.HandStart + k;
            // Images start at 20 * pos, so up to twenty tiles per position stay apart: fourteen
            // tiles at position 1 use 20 to 33, and position 2 starts at 40.
            s.Slots[At(slot)] = TileSlot{1, 0, static_cast<int16_t>(20 * pos + k)};
            ++s.HandCount;
        }
    }
    void Meld(int pos, int kind, uint8_t tile) {
        rig.Feed(wire::msg::MeldNotice(kMaskAt[pos], kind, tile, tile, tile, {}), 100);
    }
};

TEST_F(MeldTest, EveryKindAtEveryOtherPosition) {
    struct Case {
        int16_t kind;
        int handCount;  // before
        int handCountAfter, handStartAfter, meldEndAfter;
    };
    // A pung takes two tiles from the hand (13 to 11) and a kong three (13 to 10), since the
    // discard completes them; a concealed kong takes four (14 to 10). HandStart ends at 7 for all
    // three because the fourth kong tile lies on the middle one and uses no slot.
    const Case cases[] = {{8, 13, 11, 7, 7}, {16, 13, 10, 7, 7}, {32, 14, 10, 7, 7}};
    for (int pos = 1; pos <= 3; ++pos) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::to_string(pos) + " kind " + std::to_string(k.kind));
            c().general.ResetTableState(false);
            OtherHand(pos, k.handCount);
            t().LastDiscardImage = 130;
            Meld(pos, k.kind, 0x25);
            const SeatHand& s = t().Seats[At(pos)];
            EXPECT_EQ(s.HandCount, k.handCountAfter);
            EXPECT_EQ(s.HandStart, k.handStartAfter);
            EXPECT_EQ(s.MeldEnd, k.meldEndAfter);
            if (k.kind == 8) {
                for (int slot = 2; slot <= 4; ++slot) EXPECT_EQ(s.Slots[At(slot)].Kind, 3);
                EXPECT_EQ(s.Slots[4].Image, 130);
            }
            if (k.kind == 32) {
                // Three backs and one face-up tile on the middle one.
                EXPECT_EQ(m().MJ_Image[At(s.Slots[2].Image)]->Picture, 201 + 36 * pos + 8);
                const Control& fourth = *m().MJ_Image[At(t().LastDiscardImage)];
                const Control& middle = *m().MJ_Image[At(s.Slots[3].Image)];
                EXPECT_FLOAT_EQ(fourth.Left, middle.Left);
                EXPECT_LT(fourth.Top, middle.Top);
                EXPECT_EQ(fourth.Picture, 201 + LyingTilePicture(pos, 0x25));
            }
        }
    }
}

TEST_F(MeldTest, SecondKongClosesUpTheWall) {
    const int16_t closeUp = t().WallCloseUpPos;
    const float before = m().MJ_Image[At(closeUp)]->Left;
    OtherHand(2, 13);
    Meld(2, 16, 0x25);
    // The first kong leaves the wall alone. The second moves the position back by two, written as
    // + 134 modulo 136 so that positions 0 and 1 wrap: 1 gives 135.
    EXPECT_EQ(t().WallCloseUpPos, closeUp);
    EXPECT_EQ(t().DrawFromFront, 0);
    EXPECT_EQ(c().R.Settle.KongTable[2][0], 1);
    EXPECT_EQ(c().R.Settle.KongTable[2][1], 5);
    EXPECT_EQ(c().R.Settle.KongTable[2][2], 1);
    Meld(2, 32, 0x26);
    EXPECT_EQ(t().WallCloseUpPos, (closeUp + 134) % 136);
    EXPECT_NE(m().MJ_Image[At(closeUp)]->Left, before);
    EXPECT_EQ(c().R.Settle.KongTable[2][18], 1);
}

TEST_F(MeldTest, AddedKongLandsOnItsOwnPung) {
    OtherHand(3, 13);
    t().LastDiscardImage = 130;
    Meld(3, 8, 0x25);  // the 5条 pung: slots 2..4
    t().LastDiscardImage = 131;
    OtherHand(3, 0);
    SeatHand& s = t().Seats[3];
    // After its discard the seat holds ten tiles behind the first meld; then a 6条 pung.
    for (int k = 0; k < 10; ++k) s.Slots[At(s.HandStart + k)] = TileSlot{1, 0, static_cast<int16_t>(70 + k)};
    s.HandCount = 10;
    // The pung takes two of the ten tiles and leaves eight. That is also the count after a discard
    // and a new draw, so below the last slot's image changes and HandCount stays.
    Meld(3, 8, 0x26);
    // It discards and draws again: the drawn tile is the last concealed slot.
    s.Slots[At(s.HandStart + s.HandCount - 1)] = TileSlot{1, 0, 90};
    // The latest meld is 0x26, so the tile has to find its pung by code: image 90 goes onto slot
    // 3, the middle of slots 2 to 4.
    Meld(3, 64, 0x25);
    const Control& added = *m().MJ_Image[90];
    const Control& firstMiddle = *m().MJ_Image[At(s.Slots[3].Image)];
    EXPECT_FLOAT_EQ(added.Left, firstMiddle.Left);
    EXPECT_FLOAT_EQ(added.Top, firstMiddle.Top - 18);
    EXPECT_EQ(t().LastDiscard, 0x25);
    EXPECT_EQ(c().R.Settle.KongTable[3][9], 1);
}

TEST_F(MeldTest, OwnPungAndConcealedKongRelayTheRow) {
    Hand({0x25, 0x25, 0x41, 0x42, 0x43, 0x81, 0x82, 0x83, 0x21, 0x22, 0x23, 0x15, 0x17}, 0x08, false);
    Click(m().Operation[1]);
    // Called for its 500 ms of running time, so the claim goes out before the server's notice
    // arrives.
    Sent();
    Meld(0, 8, 0x25);
    const SeatHand& me = t().Seats[0];
    // Thirteen tiles held slots 4 to 16. Two leave for the meld in slots 1 to 3, and the other
    // eleven now fill 7 to 17.
    EXPECT_EQ(me.HandStart, 7);
    EXPECT_EQ(me.HandCount, 11);
    EXPECT_EQ(me.MeldEnd, 6);
    for (int slot = 1; slot <= 3; ++slot) EXPECT_EQ(me.Slots[At(slot)].Kind, 3);
    for (int s = me.HandStart; s < me.HandStart + me.HandCount; ++s)
        EXPECT_FLOAT_EQ(m().MJ_Image[At(me.Slots[At(s)].Image)]->Left, me.HandX + 48.0f * s) << s;
    EXPECT_EQ(me.Slots[7].Code, 0x41);
}

TEST_F(MeldTest, OnlyTheFirstWinMarksTheWinner) {
    // Two wins in one hand: the second gets its own colour but leaves WinnerPos at 2.
    Meld(2, 128, 0);
    EXPECT_EQ(t().WinnerPos, 2);
    EXPECT_EQ(c().F.Score.ID[2]->ForeColor, 0xFF0000u);
    Meld(1, 128, 0);
    EXPECT_EQ(t().WinnerPos, 2);
    EXPECT_EQ(c().F.Score.ID[1]->ForeColor, 0x00C000u);
}

}  // namespace
}  // namespace tg::test
