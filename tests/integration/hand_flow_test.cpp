// A hand as the table follows it: the wall from the dice, the wildcard throw, the deal, draws
// and discards of every seat, offers, and the restore of a rejoined hand.

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "fakes.h"
#include "protocol/hand_opening.h"
#include "table/general.h"

namespace tg::test {
namespace {

// Seat masks by position when the user sits at seat 0: left is seat 3, opposite seat 2,
// right seat 1.
constexpr uint8_t kMaskAt[4] = {1, 8, 4, 2};

std::size_t At(int i) { return static_cast<std::size_t>(i); }

class HandTest : public ::testing::Test {
protected:
    void SetUp() override { rig.SeatTable(0); }
    Client& c() { return *rig.client; }
    TableState& t() { return c().R.Table; }
    MainFormView& m() { return c().F.Main; }

    void StartHand(uint8_t bankerMask, std::array<int16_t, 4> dice) {
        c().general.ResetTableState(false);  // as the continue cycle leaves the table
        rig.Feed(wire::msg::HandStart(bankerMask, {dice[0], dice[1], dice[2], dice[3]}, false),
                 3000);
    }
    void ThrowWildcards(int a, int b, uint8_t first, uint8_t second) {
        rig.Feed(wire::msg::WildcardThrow(a, b, first, second), 2000);
    }
    // Three rounds of four to every seat; the user's own tiles are 0x81.. in order.
    void Deal() { rig.Feed(wire::msg::DealTiles(kMaskAt[0], kOwnDeal), 500); }
    void Draw(uint8_t mask, uint8_t code, int64_t runMs = 1500) {
        rig.Feed(wire::msg::DrawTile(mask, code), runMs);
    }
    static constexpr std::array<uint8_t, 12> kOwnDeal = {0x89, 0x81, 0x45, 0x21, 0x17, 0x82,
                                                         0x83, 0x84, 0x46, 0x47, 0x22, 0x23};
    Rig rig;
};

TEST_F(HandTest, WallEndsFollowBankerAndDice) {
    struct Case {
        int bankerPos;
        std::array<int16_t, 4> dice;
        int front;
    };
    const Case cases[] = {{1, {3, 4, 2, 5}, 130}, {0, {1, 1, 1, 1}, 110}, {3, {6, 6, 6, 6}, 48}};
    for (const Case& k : cases) {
        EXPECT_EQ(HandOpening::WallStart(k.bankerPos, k.dice[0] + k.dice[1], k.dice[2] + k.dice[3]),
                  k.front);
    }
    StartHand(kMaskAt[1], {3, 4, 2, 5});
    EXPECT_EQ(t().WallFront, 130);
    EXPECT_EQ(t().WallBack, 128);
    EXPECT_EQ(t().Seats[1].IsBanker, -1);
    EXPECT_TRUE(c().R.Loop.HandInProgress);
    EXPECT_EQ(c().R.Hand.HandsPlayed, 1);
    // The wall stands again: every tile shows its side's back.
    EXPECT_TRUE(m().MJ_Image[135]->Visible);
    EXPECT_EQ(m().MJ_Image[40]->Picture, 201 + 44);
    EXPECT_EQ(rig.lobby.posted.back().Message, 1127);
}

TEST_F(HandTest, HandStartWithAnUnknownBankerEnds) {
    rig.Feed(wire::msg::HandStart(0, {1, 2, 3, 4}, false), 3000);
    ASSERT_EQ(rig.box.shown.size(), 1u);
    EXPECT_EQ(rig.box.shown[0].first, "有玩家退出，游戏结束！");
    EXPECT_TRUE(rig.host.ended);
}

TEST_F(HandTest, WildcardThrowTurnsUpTheIndicatorAndClosesUpTheWall) {
    StartHand(kMaskAt[1], {3, 4, 2, 5});
    const float before129 = m().MJ_Image[129]->Left, before106 = m().MJ_Image[106]->Top;
    const float before105 = m().MJ_Image[105]->Left;
    ThrowWildcards(6, 6, 0x45, 0x44);
    EXPECT_EQ(t().IndicatorWallPos, 106);
    EXPECT_EQ(t().IndicatorTile, 0x44);
    EXPECT_EQ(t().Wildcards, (std::array<int16_t, 4>{0x44, 0x45, 0, 0}));
    EXPECT_EQ(m().MJ_Image[106]->Picture, 201 + LyingTilePicture(3, 0x44));
    EXPECT_FLOAT_EQ(m().MJ_Image[129]->Left, before129 + 8);
    EXPECT_FLOAT_EQ(m().MJ_Image[106]->Top, before106 + 30);
    EXPECT_FLOAT_EQ(m().MJ_Image[105]->Left, before105);  // outside the close-up
    EXPECT_EQ(m().KXP_Image->Picture, 201 + OwnTilePicture(0x44));
    EXPECT_TRUE(m().KX_Image[0]->Visible);
    EXPECT_EQ(t().WallCloseUpPos, 105);
}

TEST_F(HandTest, DealGivesEverySeatItsTilesAndTheBankerStandsApart) {
    StartHand(kMaskAt[1], {3, 4, 2, 5});  // the left seat deals
    ThrowWildcards(1, 2, 0x45, 0x44);
    Deal();
    for (int pos = 0; pos < 4; ++pos) EXPECT_EQ(t().Seats[static_cast<std::size_t>(pos)].HandCount, 12);
    std::vector<int> own;
    for (int k = 0; k < 12; ++k) own.push_back(t().Seats[0].Slots[static_cast<std::size_t>(4 + k)].Code);
    // Groups go seat by seat from the user: the first four codes are the user's.
    EXPECT_EQ(std::vector<int>(own.begin(), own.begin() + 4), (std::vector<int>{0x89, 0x81, 0x45, 0x21}));
    EXPECT_EQ(t().WallFront, (130 + 48) % 136);
    // The thirteenth tiles from the banker on, then the banker's fourteenth.
    for (int pos : {1, 0, 3, 2}) Draw(kMaskAt[pos], pos == 0 ? 0x48 : 0, 1500);
    Draw(kMaskAt[1], 0, 200);
    EXPECT_EQ(t().Seats[1].HandCount, 14);
    EXPECT_EQ(t().Seats[0].HandCount, 13);
    EXPECT_EQ(t().DealState, 1);
    const SeatHand& left = t().Seats[1];
    const Control& fourteenth = *m().MJ_Image[static_cast<std::size_t>(left.Slots[static_cast<std::size_t>(left.HandStart + 13)].Image)];
    EXPECT_FLOAT_EQ(fourteenth.Top, left.HandY + 0.5f * t().TileWidth[1] * (left.HandStart + 13) + 10);
    const Control& thirteenth = *m().MJ_Image[static_cast<std::size_t>(left.Slots[static_cast<std::size_t>(left.HandStart + 12)].Image)];
    EXPECT_FLOAT_EQ(thirteenth.Top, left.HandY + 0.5f * t().TileWidth[1] * (left.HandStart + 12));
    // The user's thirteen tiles turned up sorted, wildcards first.
    const SeatHand& me = t().Seats[0];
    std::vector<int> sorted;
    for (int k = 0; k < 13; ++k) sorted.push_back(me.Slots[static_cast<std::size_t>(4 + k)].Code);
    EXPECT_EQ(sorted, (std::vector<int>{0x45, 0x81, 0x82, 0x83, 0x84, 0x89, 0x46, 0x47, 0x48, 0x21,
                                        0x22, 0x23, 0x17}));
    EXPECT_EQ(m().MJ_Image[static_cast<std::size_t>(me.Slots[5].Image)]->Picture, 201 + OwnTilePicture(0x81));
    // Other seats hold their tiles face down, with no codes.
    EXPECT_EQ(t().Seats[2].Slots[4].Code, 0);
    EXPECT_EQ(m().MJ_Image[static_cast<std::size_t>(t().Seats[2].Slots[4].Image)]->Picture, 201 + 36 * 2 + 7);
}

TEST_F(HandTest, OffersLightTheirButtonsAndStartTheCountdown) {
    struct Case {
        uint8_t bits;
        uint8_t seconds;
        std::array<bool, 5> enabled;
        int countdown;
    };
    const Case cases[] = {{0x91, 2, {false, false, true, true, true}, 8},
                          {0x08, 15, {false, true, false, false, false}, 15},
                          {0x01, 0, {false, false, false, false, true}, 8}};
    for (const Case& k : cases) {
        for (Control* b : m().Operation) b->Enabled = false;  // as the answer to the last offer left them
        rig.Feed(wire::msg::ClaimOffer(kMaskAt[0], k.bits, k.seconds));
        for (int b = 0; b < 5; ++b) {
            EXPECT_EQ(m().Operation[static_cast<std::size_t>(b)]->Enabled, k.enabled[static_cast<std::size_t>(b)]) << b;
            EXPECT_TRUE(m().Operation[static_cast<std::size_t>(b)]->Visible);
        }
        EXPECT_EQ(t().TurnCountdown, k.countdown - (k.countdown > 0 ? 0 : 0));
        EXPECT_TRUE(c().R.Loop.TurnCountdownOn);
        EXPECT_EQ(t().ActionLock, 0);
    }
    EXPECT_EQ(t().OfferBits, 0x91);
    // An offer to another seat changes nothing.
    c().R.Loop.TurnCountdownOn = false;
    rig.Feed(wire::msg::ClaimOffer(kMaskAt[3], 0x01, 8));
    EXPECT_FALSE(c().R.Loop.TurnCountdownOn);
}

TEST_F(HandTest, DiscardsAndMeldsAreCountedAsSeen) {
    StartHand(kMaskAt[0], {1, 1, 1, 1});
    const auto chan = wire::msg::Discard(kMaskAt[2], 0x25, true, false);
    for (int i = 0; i < 4; ++i) t().Seats[2].Slots[static_cast<std::size_t>(4 + i)] = TileSlot{1, 0, static_cast<int16_t>(60 + i)};
    t().Seats[2].HandCount = 4;
    rig.Feed(chan, 1500);
    EXPECT_TRUE(c().R.Hand.ChanFlag);
    EXPECT_EQ(c().R.Hand.SeenCount[5][1], 1);
    EXPECT_EQ(t().LastDiscardPos, 2);
    EXPECT_EQ(m().MJ_Image[static_cast<std::size_t>(t().LastDiscardImage)]->Picture, 201 + LyingTilePicture(2, 0x25));
    rig.Feed(wire::msg::MeldNotice(kMaskAt[1], 16, 0x26, 0x26, 0x26, {}));
    EXPECT_EQ(c().R.Hand.SeenCount[6][1], 3);
    rig.Feed(wire::msg::MeldNotice(kMaskAt[1], 32, 0x27, 0x27, 0x27, {}));
    EXPECT_EQ(c().R.Hand.SeenCount[7][1], 0);
}

// A discard that is not the drawn tile: a tile of the hand goes to the centre and the drawn
// one flies into its place, a step every 5 ms, the table looking at it once a frame.
TEST_F(HandTest, DrawnTileFliesIntoThePlaceOfTheDiscardOncePerFrame) {
    StartHand(kMaskAt[0], {1, 1, 1, 1});
    Deal();
    Draw(kMaskAt[2], 0);
    const SeatHand& seat = t().Seats[2];
    const int count = seat.HandCount;
    const Control& drawn = *m().MJ_Image[At(seat.Slots[At(seat.HandStart + count - 1)].Image)];
    std::map<int16_t, std::pair<float, float>> before;
    for (int k = seat.HandStart; k < seat.HandStart + count; ++k) {
        const Control& tile = *m().MJ_Image[At(seat.Slots[At(k)].Image)];
        before[seat.Slots[At(k)].Image] = {tile.Left, tile.Top};
    }
    // Where the drawn tile is, each millisecond.
    std::vector<std::pair<int64_t, std::pair<float, float>>> seen;
    for (int ms = 0; ms < 600; ++ms)
        rig.pump.At(ms, [&] {
            const std::pair<float, float> at{drawn.Left, drawn.Top};
            if (seen.empty() || seen.back().second != at) seen.emplace_back(rig.pump.NowMs(), at);
        });
    const int64_t from = rig.pump.NowMs();
    rig.Feed(wire::msg::Discard(kMaskAt[2], 0x25, false, true), 600);
    EXPECT_EQ(seat.HandCount, count - 1);
    // It stands where the tile that left stood.
    ASSERT_TRUE(before.count(t().LastDiscardImage));
    EXPECT_NE(t().LastDiscardImage, seat.Slots[At(seat.HandStart + count - 1)].Image);
    EXPECT_EQ(std::make_pair(drawn.Left, drawn.Top), before[t().LastDiscardImage]);
    // The flight starts the discarded tile's 150 ms after the packet is read (at a receive
    // step, up to two ticks on), is first seen moving a frame later and takes 26 steps of
    // 5 ms; it is seen a frame's steps at a time, not in every one of them.
    ASSERT_GE(seen.size(), 3u);
    const int64_t started = seen[1].first - from, landed = seen.back().first - from;
    EXPECT_GE(started, 150);
    EXPECT_LE(started, 150 + 2 * 50 + 15 + 5);
    EXPECT_NEAR(static_cast<double>(landed - started), 26 * 5.0, 16.0);
    EXPECT_GE(seen.size(), 8u);
    EXPECT_LE(seen.size(), 12u);
}

// The side seats re-layer their hand after a tile of it has left. A hand as the server's
// messages left it may hold an empty slot among its tiles: it is passed over, not taken for a
// tile control (under the sanitizers, reading the controls at -1 stops the test).
TEST_F(HandTest, SideSeatsRelayerTheirHandPastAnEmptySlot) {
    for (int p : {1, 3}) {
        StartHand(kMaskAt[0], {1, 1, 1, 1});
        SeatHand& seat = t().Seats[At(p)];
        for (int i = 0; i < 6; ++i) seat.Slots[At(4 + i)] = TileSlot{1, 0, static_cast<int16_t>(60 + i)};
        seat.Slots[5] = TileSlot{};
        seat.HandCount = 6;
        // The tile shown leaving is drawn at random; the empty slot itself is refused, so the
        // discard comes again until one goes.
        for (int tries = 0; tries < 40 && seat.HandCount == 6; ++tries)
            rig.Feed(wire::msg::Discard(kMaskAt[p], 0x25, false, true), 700);
        EXPECT_EQ(seat.HandCount, 5) << "position " << p;
        EXPECT_EQ(seat.Slots[5].Image, -1) << "position " << p;
    }
}

TEST_F(HandTest, BankerPullPhases) {
    StartHand(kMaskAt[0], {1, 1, 1, 1});
    rig.Feed(wire::msg::BankerPull(kMaskAt[0], 1, false));
    EXPECT_EQ(c().R.Loop.PullPhase, 1);
    EXPECT_TRUE(m().operZ[0]->Visible);
    EXPECT_FALSE(m().operZ[1]->Visible);
    EXPECT_EQ(m().operZ[0]->Picture, c().R.Pictures.PullPictureIds[0]);
    // An answer that is not a pull shows the bubble but changes nothing else.
    rig.Feed(wire::msg::BankerPull(kMaskAt[2], 0, false));
    EXPECT_TRUE(c().R.Loop.BubbleOn[2]);
    EXPECT_EQ(c().R.Hand.PullState[2], 0);
    rig.Feed(wire::msg::BankerPull(kMaskAt[2], 0, true));
    EXPECT_EQ(c().R.Hand.PullState[2], 1);
    rig.Feed(wire::msg::BankerPull(kMaskAt[2], 0, true));
    EXPECT_EQ(c().R.Hand.PullState[2], 2);
    EXPECT_EQ(c().R.Hand.PullCount, 2);
    rig.pump.RunFor(3000);  // the bubble times out
    EXPECT_FALSE(m().Speak[4]->Visible);
}

TEST_F(HandTest, OwnDiscardsFileIntoRowsOfEight) {
    StartHand(kMaskAt[0], {1, 1, 1, 1});
    const SeatHand& me = t().Seats[0];
    for (int k = 0; k < 9; ++k) {
        t().LastDiscardImage = static_cast<int16_t>(10 + k);
        t().LastDiscardPos = 0;
        if (k == 0) {
            // A receipt by another seat than the right-hand one leaves it in the centre.
            c().draws.ReceiveTiles(kMaskAt[2], 1, {0, 0, 0, 0});
            EXPECT_EQ(me.DiscardX, me.DiscardRowX);
        }
        c().draws.ReceiveTiles(kMaskAt[3], 1, {0, 0, 0, 0});
    }
    const Control& ninth = *m().MJ_Image[18];
    EXPECT_FLOAT_EQ(ninth.Left, me.DiscardRowX);
    EXPECT_FLOAT_EQ(ninth.Top, me.DiscardRowY - 32);
    EXPECT_FLOAT_EQ(m().MJ_Image[17]->Left, me.DiscardRowX + 7 * 36);
    EXPECT_EQ(c().R.Loop.BlinkCount, 3);
}

TEST_F(HandTest, KongReplacementComesFromTheBackAndRidesTheIndicator) {
    StartHand(kMaskAt[1], {3, 4, 2, 5});
    ThrowWildcards(6, 6, 0x45, 0x44);
    EXPECT_EQ(t().WallBack, 128);
    struct Step {
        int from, to;
    };
    // Upper tile first, then the lower one, then the stack before.
    for (Step s : {Step{101, 98}, Step{98, 99}, Step{0, 1}, Step{1, 134}}) {
        t().WallBack = static_cast<int16_t>(s.from);
        t().IndicatorWallPos = 60;
        t().IndicatorPassed = false;
        c().wall.StepWallBack();
        EXPECT_EQ(t().WallBack, s.to) << s.from;
    }
    t().WallBack = 128;
    t().IndicatorWallPos = 106;
    t().DrawFromFront = 0;
    const int16_t back = t().WallBack;
    Draw(kMaskAt[2], 0, 200);
    EXPECT_EQ(t().Seats[2].Slots[static_cast<std::size_t>(t().Seats[2].HandStart)].Image, back);
    EXPECT_EQ(t().WallBack, 129);
    EXPECT_EQ(t().DrawFromFront, -1);
    // Stepping onto the indicator moves past it, and from then on the indicator rides the
    // stack at the back.
    t().WallBack = 107;
    t().IndicatorWallPos = 104;
    c().wall.StepWallBack();
    EXPECT_EQ(t().WallBack, 105);
    EXPECT_TRUE(t().IndicatorPassed);
    EXPECT_FLOAT_EQ(m().MJ_Image[104]->Top, m().MJ_Image[105]->Top - 20);
    c().wall.StepWallBack();
    EXPECT_EQ(t().WallBack, 102);
    EXPECT_FLOAT_EQ(m().MJ_Image[104]->Top, m().MJ_Image[102]->Top - 20);
    EXPECT_FLOAT_EQ(m().MJ_Image[104]->Left, m().MJ_Image[102]->Left);
}

TEST_F(HandTest, RestoreOfARejoinedHand) {
    StartHand(kMaskAt[0], {1, 1, 1, 1});
    const int16_t front = t().WallFront;
    rig.Feed(wire::msg::TableRestore(kMaskAt[0], 2, 2, 0x33 & 0x2F, 0x44));
    EXPECT_EQ(t().DealState, 0x23);
    const auto restore = [&](int pos, std::vector<wire::msg::RestoreTile> tiles, int frontTaken,
                             int backValue) {
        rig.Feed(wire::msg::SeatRestore(kMaskAt[pos], 3, frontTaken, backValue, tiles));
    };
    constexpr uint8_t kShown = wire::msg::kRestoreShown, kConcealed = wire::msg::kRestoreConcealed;
    restore(0, {{kConcealed, 0x81}, {kConcealed, 0x82}}, 40, 102);
    // A kong (four equal shown tiles), a laid-aside 红中 and two concealed tiles.
    restore(2, {{kShown, 0x26}, {kShown, 0x15}, {kShown, 0x26}, {kShown, 0x26}, {kShown, 0x26},
                {kConcealed, 0}, {kConcealed, 0}},
            44, 100);
    restore(1, {{kConcealed, 0}}, 42, 101);
    restore(3, {{kConcealed, 0}}, 41, 103);
    const SeatHand& top = t().Seats[2];
    EXPECT_EQ(top.RedAsideCount, 1);
    EXPECT_EQ(top.MeldEnd, 4 + 3);
    EXPECT_EQ(top.HandStart, 4 + 3);  // a kong takes three slots, as a pung does
    EXPECT_EQ(top.HandCount, 2);
    for (int s = 4; s < 7; ++s) EXPECT_EQ(top.Slots[static_cast<std::size_t>(s)].Kind, 3) << s;
    EXPECT_EQ(top.Slots[7].Kind, 1);  // the first concealed tile, right after the kong
    // The fourth tile of the kong lies on the middle one, 17 pixels higher.
    // Controls come from the front of the wall in order: the user's two tiles, the 红中, then
    // the kong.
    const int fourth = (front + 6) % 136, middle = (fourth - 2 + 136) % 136;
    EXPECT_FLOAT_EQ(m().MJ_Image[static_cast<std::size_t>(fourth)]->Top,
                    m().MJ_Image[static_cast<std::size_t>(middle)]->Top - 17);
    // The user's own restored tiles are laid face down like everybody's, and turned up once the
    // table is whole again.
    const SeatHand& me = t().Seats[0];
    EXPECT_EQ(me.HandCount, 2);
    EXPECT_EQ(m().MJ_Image[static_cast<std::size_t>(me.Slots[4].Image)]->Picture, 201 + OwnTilePicture(0x81));
    EXPECT_EQ(me.Slots[4].Code, 0x81);
    EXPECT_TRUE(c().R.Hand.RestoreDone);
    EXPECT_EQ(t().WallFront, (front + 44) % 136);
    EXPECT_EQ(c().R.Seating.ArrivalCount, 0);
}

// A seat that won holding a kong has fifteen tiles: after a rejoin past the end of the hand,
// each of them must be back on the table, the user's own by code.
TEST(HandRestore, AWonHandWithAKongKeepsEveryConcealedTile) {
    constexpr uint8_t kShown = wire::msg::kRestoreShown, kConcealed = wire::msg::kRestoreConcealed;
    struct Case {
        const char* name;
        int pos;
        std::vector<uint8_t> melds;  // shown tiles as the server lists them
        std::vector<uint8_t> concealed;
        int meldEnd, handStart;
    };
    const Case cases[] = {
        {"another seat: a kong, a pung and eight tiles", 3,
         {0x16, 0x16, 0x16, 0x16, 0x83, 0x83, 0x83}, std::vector<uint8_t>(8, 0), 4 + 6, 4 + 6},
        {"the user: a kong and eleven tiles", 0, {0x27, 0x27, 0x27, 0x27},
         {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x41, 0x41}, 3 + 3, 4 + 3},
        {"another seat: two kongs, a pung and five tiles", 1,
         {0x16, 0x16, 0x16, 0x16, 0x27, 0x27, 0x27, 0x27, 0x83, 0x83, 0x83}, std::vector<uint8_t>(5, 0),
         4 + 9, 4 + 9},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Rig rig;
        rig.SeatTable(0);
        Client& c = *rig.client;
        c.general.ResetTableState(false);
        rig.Feed(wire::msg::HandStart(kMaskAt[0], {1, 1, 1, 1}, false), 3000);
        rig.Feed(wire::msg::TableRestore(kMaskAt[0], 2, 2, 0x23, 0x44));
        for (int p = 0; p < 4; ++p) {
            std::vector<wire::msg::RestoreTile> tiles;
            if (p == k.pos) {
                for (uint8_t t : k.melds) tiles.push_back({kShown, t});
                for (uint8_t t : k.concealed) tiles.push_back({kConcealed, t});
            } else {
                tiles.push_back({kConcealed, static_cast<uint8_t>(p == 0 ? 0x81 : 0)});
            }
            rig.Feed(wire::msg::SeatRestore(kMaskAt[p], 0, 60, 135, tiles));
        }
        ASSERT_TRUE(c.R.Hand.RestoreDone);
        const SeatHand& seat = c.R.Table.Seats[At(k.pos)];
        EXPECT_EQ(seat.MeldEnd, k.meldEnd);
        EXPECT_EQ(seat.HandStart, k.handStart);
        ASSERT_EQ(seat.HandCount, static_cast<int16_t>(k.concealed.size()));
        if (k.pos == 0) {
            for (std::size_t i = 0; i < k.concealed.size(); ++i)
                EXPECT_EQ(seat.Slots[At(seat.HandStart) + i].Code, k.concealed[i]) << i;
        }
    }
}

TEST(HandRestore, DiscardsLieFaceDownInRowsAsFarAsTheWallCountAllows) {
    struct Case {
        const char* name;
        int frontTaken;
        std::array<int, 4> discards;  // by position
        std::array<int, 4> laid;
    };
    const Case cases[] = {
        {"every discard, the opposite seat's ninth in a second row", 60, {2, 0, 9, 1}, {2, 0, 9, 1}},
        // Four concealed tiles and a step leave one control before the wall's new front.
        {"the wall's count stops the layout", 6, {2, 3, 1, 1}, {1, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Rig rig;
        rig.SeatTable(0);
        Client& c = *rig.client;
        TableState& t = c.R.Table;
        MainFormView& m = c.F.Main;
        c.general.ResetTableState(false);
        rig.Feed(wire::msg::HandStart(kMaskAt[0], {1, 1, 1, 1}, false), 3000);
        rig.Feed(wire::msg::TableRestore(kMaskAt[0], 2, 2, 0x23, 0x44));
        std::array<std::pair<float, float>, 4> firstPlace;
        for (int p = 0; p < 4; ++p) firstPlace[p] = {t.Seats[p].DiscardX, t.Seats[p].DiscardY};
        for (int p = 0; p < 4; ++p)
            rig.Feed(wire::msg::SeatRestore(kMaskAt[p], static_cast<uint8_t>(k.discards[p]), k.frontTaken, 135,
                                            std::vector<wire::msg::RestoreTile>{{wire::msg::kRestoreConcealed, 0}}));
        ASSERT_TRUE(c.R.Hand.RestoreDone);

        // After the four concealed tiles and one step, the discards take the next controls.
        const int start = HandOpening::WallStart(0, 2, 2);
        int next = 5;
        for (int p = 0; p < 4; ++p) {
            for (int n = 0; n < k.laid[p]; ++n, ++next) {
                const Control& tile = *m.MJ_Image[static_cast<std::size_t>((start + next) % 136)];
                EXPECT_TRUE(tile.Visible) << p << "/" << n;
                EXPECT_EQ(tile.Picture, 201 + 36 * p + 8) << p << "/" << n;
                if (n == 0) {
                    EXPECT_FLOAT_EQ(tile.Left, firstPlace[p].first) << p;
                    EXPECT_FLOAT_EQ(tile.Top, firstPlace[p].second) << p;
                }
                if (n == 8) {  // rows of eight
                    const Control& first = *m.MJ_Image[static_cast<std::size_t>((start + next - 8) % 136)];
                    EXPECT_FLOAT_EQ(tile.Left, first.Left);
                    EXPECT_NE(tile.Top, first.Top);
                }
            }
            if (k.laid[p] == 0) {  // an empty area still starts at its first place
                EXPECT_FLOAT_EQ(t.Seats[p].DiscardX, firstPlace[p].first) << p;
                EXPECT_FLOAT_EQ(t.Seats[p].DiscardY, firstPlace[p].second) << p;
            }
        }
        // Nothing waits in the centre: the next draw files no restored tile a second time.
        EXPECT_EQ(t.LastDiscardImage, -1);
        const Control& last = *m.MJ_Image[static_cast<std::size_t>((start + next - 1) % 136)];
        const float left = last.Left, top = last.Top;
        rig.Feed(wire::msg::DrawTile(kMaskAt[1], 0), 1500);
        EXPECT_FLOAT_EQ(last.Left, left);
        EXPECT_FLOAT_EQ(last.Top, top);
    }
}

}  // namespace
}  // namespace tg::test
