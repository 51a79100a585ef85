// A spectator watching alice's seat: the watched hand stays face down and unsorted, discards go
// straight into their areas, claims take them back out, 红中 kongs lie beside the row, other
// added kongs on their pungs, the record board shows the four heads, and after a restore every
// discard is shown enlarged and every other seat's claim announced. Each case runs on the small
// screen too, where every size is scaled.

#include <gtest/gtest.h>

#include <cmath>

#include "fakes.h"
#include "table/general.h"
#include "ui/layout.h"

namespace tg::test {
namespace {

namespace msg = wire::msg;
// Screen positions when alice (seat 0) is watched: left is seat 3, opposite 2, right 1.
constexpr uint8_t kMaskAt[4] = {1, 8, 4, 2};
constexpr uint64_t kAliceKey = 4242;
constexpr int kFaceDown = 201 + 7;  // the watched seat's standing back
std::size_t At(int i) { return static_cast<std::size_t>(i); }

struct Screen {
    int Width, Height;
    float Scale;
};

class SpectatorTest : public ::testing::TestWithParam<Screen> {
protected:
    SpectatorTest() : rig(GetParam().Width, GetParam().Height) {}

    Client& c() { return *rig.client; }
    TableState& t() { return c().R.Table; }
    MainFormView& m() { return c().F.Main; }
    Control& Tile(int image) { return *m().MJ_Image[At(image)]; }
    float Sx(float design) const { return static_cast<float>(RoundHalfEven(design * GetParam().Scale)); }
    float Sy(float design) const { return Sx(design); }

    // The lobby's spectator line: five fields, then alice's user number and no "$".
    void Arrive(bool restoreFirst, uint8_t bankerMask = kMaskAt[1]) {
        rig.Start("eve$w4242.key$127.0.0.1$8000$Room 1$" + std::to_string(kAliceKey));
        rig.LogIn();
        if (restoreFirst) rig.Feed(msg::TableRestore(bankerMask, 2, 2, 0x15, 0x44));
        for (int seat = 0; seat < 4; ++seat) {
            msg::UserProfile u;
            u.AccountId = Rig::Account(seat);
            u.Nickname = std::string("P") + Rig::Account(seat);
            u.HeadCode = "m1";
            u.Sex = 1;
            u.UserKey = seat == 0 ? kAliceKey : 100u + static_cast<unsigned>(seat);
            rig.socket.DeliverPacket(msg::UserInfo(msg::MaskOf(seat), u));
        }
        for (int seat = 0; seat < 4; ++seat)
            rig.socket.DeliverPacket(msg::SeatName(msg::MaskOf(seat), Rig::Account(seat)));
        rig.pump.RunFor(3000);
        ASSERT_EQ(t().Seats[0].SeatMask, 1);
        ASSERT_EQ(t().Seats[1].SeatMask, 8);
        ASSERT_EQ(c().R.Seating.Players[0].UserKey, kAliceKey);
    }
    // A hand from its start: the left seat deals, every seat gets its twelve and its
    // thirteenth, the dealer its fourteenth. The spectator is sent no codes of alice's.
    void DealHand() {
        c().general.ResetTableState(false);
        rig.Feed(msg::HandStart(kMaskAt[1], {3, 4, 2, 5}, false), 3000);
        rig.Feed(msg::WildcardThrow(1, 2, 0x45, 0x44), 2000);
        rig.Feed(msg::DealTiles(kMaskAt[0], {}), 500);
        for (int pos : {1, 0, 3, 2}) Draw(pos);
        Draw(1);
    }
    void Draw(int pos) { rig.Feed(msg::DrawTile(kMaskAt[pos], 0), 300); }
    void Discard(int pos, uint8_t code) { rig.Feed(msg::Discard(kMaskAt[pos], code, false, false), 300); }
    void Meld(int pos, int kind, uint8_t a, uint8_t b, uint8_t c3, int64_t runMs = 300) {
        rig.Feed(msg::MeldNotice(kMaskAt[pos], kind, a, b, c3, {}), runMs);
    }
    int ImageAt(int pos, int slot) { return t().Seats[At(pos)].Slots[At(slot)].Image; }

    Rig rig;
};

TEST_P(SpectatorTest, DealAndDrawsLeaveTheWatchedRowFaceDownAndClosed) {
    Arrive(false);
    DealHand();
    const SeatHand& me = t().Seats[0];
    ASSERT_EQ(me.HandCount, 13);
    const float w = Sx(48);
    for (int k = me.HandStart; k < me.HandStart + me.HandCount; ++k) {
        const Control& tile = Tile(ImageAt(0, k));
        EXPECT_EQ(tile.Picture, kFaceDown) << k;  // never turned up at the end of the deal
        EXPECT_FLOAT_EQ(tile.Left, me.HandX + w * k) << k;  // no tile stands apart
        EXPECT_FLOAT_EQ(tile.Top, me.HandY);
        EXPECT_FLOAT_EQ(tile.Width, w);
        EXPECT_FLOAT_EQ(tile.Height, Sy(78));
    }
    // The dealer's fourteenth stays in its row as well.
    const SeatHand& left = t().Seats[1];
    ASSERT_EQ(left.HandCount, 14);
    const int k = left.HandStart + 13;
    EXPECT_FLOAT_EQ(Tile(ImageAt(1, k)).Top, left.HandY + 0.5f * t().TileWidth[1] * k);
    EXPECT_EQ(Tile(ImageAt(1, k)).Picture, 201 + 36 + 7);
    EXPECT_EQ(t().DealState, -1);  // a spectator's deal never arms the stand-apart rule
    EXPECT_EQ(t().WallFront, (130 + 53) % 136);
}

TEST_P(SpectatorTest, TheHintsShowNothingToASpectatorEvenSwitchedOn) {
    Arrive(false);
    rig.Event([&] {
        c().tileHints.Toggle(0);
        c().tileHints.Toggle(1);
    });
    DealHand();
    Discard(1, 0x33);
    EXPECT_TRUE(c().R.Hints.WaitsOn && c().R.Hints.UnseenOn);
    EXPECT_FALSE(c().R.Hints.StripShown);
    EXPECT_FALSE(c().R.Hints.PanelShown);
    EXPECT_FALSE(m().TingBack->Visible);
    EXPECT_FALSE(m().UnseenBack->Visible);
}

TEST_P(SpectatorTest, KongReplacementStandsHalfATileApart) {
    Arrive(false);
    DealHand();
    Discard(1, 0x33);
    Meld(0, 32, 0x21, 0x21, 0x21);  // needs four: alice holds thirteen, so the notice takes four
    const SeatHand& me = t().Seats[0];
    EXPECT_EQ(t().DrawFromFront, 0);
    const int backBefore = t().WallBack;
    Draw(0);
    const int s = me.HandStart + me.HandCount - 1;
    EXPECT_EQ(ImageAt(0, s), backBefore);
    EXPECT_FLOAT_EQ(Tile(ImageAt(0, s)).Left, me.HandX + Sx(48) * s + Sx(48) / 2);
    EXPECT_EQ(Tile(ImageAt(0, s)).Picture, kFaceDown);
    // Three face down with the fourth face up on the middle one; no kong is booked.
    const int middle = ImageAt(0, me.MeldEnd - 4);
    EXPECT_EQ(Tile(ImageAt(0, me.MeldEnd - 5)).Picture, 201 + 8);
    EXPECT_EQ(Tile(t().LastDiscardImage).Picture, 201 + LyingTilePicture(0, 0x21));
    EXPECT_FLOAT_EQ(Tile(t().LastDiscardImage).Left, Tile(middle).Left);
    EXPECT_FLOAT_EQ(Tile(t().LastDiscardImage).Top, me.HandY - 18 * GetParam().Scale);
    for (const auto& row : c().R.Settle.KongTable)
        for (int16_t v : row) EXPECT_EQ(v, 0);
    EXPECT_EQ(t().KongCount, 0);
}

// Another seat's drawn tile stands at its place along the row, as the own view stands it; the
// left seat's row begins a place along from its hand point, and a kong replacement, drawn from
// the back of the wall, stands a place nearer there.
TEST_P(SpectatorTest, OtherSeatsDrawsStandAtTheirPlaceAlongTheRow) {
    Arrive(false);
    DealHand();
    Discard(1, 0x33);
    struct Step {
        int Pos;
        bool KongFirst;  // a concealed kong, so the draw comes from the back of the wall
        int PlacesAlong;  // from the slot's index: how far along the row the tile stands
    };
    const Step steps[] = {
        {2, false, 0}, {3, false, 1}, {1, false, 0},
        {2, true, 0}, {3, true, 0}, {1, true, 0},
    };
    const float sx = GetParam().Scale;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "position " << step.Pos
                                        << (step.KongFirst ? ", kong replacement" : ""));
        if (step.KongFirst) {
            Meld(step.Pos, 32, 0x24, 0x24, 0x24);
            ASSERT_EQ(t().DrawFromFront, 0);
        }
        const int wallEnd = step.KongFirst ? t().WallBack : t().WallFront;
        Draw(step.Pos);
        const SeatHand& seat = t().Seats[At(step.Pos)];
        const int k = seat.HandStart + seat.HandCount - 1;
        ASSERT_EQ(ImageAt(step.Pos, k), wallEnd);
        const Control& tile = Tile(wallEnd);
        const int j = k + step.PlacesAlong;
        const float w = t().TileWidth[At(step.Pos)];
        switch (step.Pos) {
            case 1:
                EXPECT_FLOAT_EQ(tile.Left, seat.HandX - 5 * sx * j);
                EXPECT_FLOAT_EQ(tile.Top, seat.HandY + 0.5f * w * j);
                break;
            case 2:
                EXPECT_FLOAT_EQ(tile.Left, seat.HandX - w * j);
                EXPECT_FLOAT_EQ(tile.Top, seat.HandY);
                break;
            default:
                EXPECT_FLOAT_EQ(tile.Left, seat.HandX - 5 * sx * j);
                EXPECT_FLOAT_EQ(tile.Top, seat.HandY - 0.5f * w * j);
                break;
        }
        EXPECT_FLOAT_EQ(tile.Width, w);
        EXPECT_FLOAT_EQ(tile.Height, t().TileHeight[At(step.Pos)]);
        EXPECT_EQ(tile.Picture, 201 + 36 * step.Pos + 7);
        Discard(step.Pos, 0x35);
    }
}

TEST_P(SpectatorTest, DiscardIsFiledAtOnceAndAPungTakesItBackOut) {
    Arrive(false);
    DealHand();
    Discard(1, 0x33);
    SeatHand& top = t().Seats[2];
    const int16_t x0 = top.DiscardX, y0 = top.DiscardY;
    const int before = top.HandCount;
    Discard(2, 0x46);
    const int filed = t().LastDiscardImage;
    EXPECT_FLOAT_EQ(Tile(filed).Left, x0);
    EXPECT_FLOAT_EQ(Tile(filed).Top, y0);
    EXPECT_FLOAT_EQ(Tile(filed).Width, Sx(30));
    EXPECT_EQ(Tile(filed).Picture, 201 + LyingTilePicture(2, 0x46));
    EXPECT_EQ(top.DiscardX, x0 - static_cast<int16_t>(Sx(30)));
    EXPECT_EQ(top.HandCount, before - 1);
    EXPECT_EQ(top.DiscardsLaid, 1);

    // The right-hand seat pungs it: the tile leaves the opposite area and lies in the meld.
    const SeatHand& right = t().Seats[3];
    const int meldStart = right.MeldEnd;
    Meld(3, 8, 0x46, 0x46, 0x46);
    EXPECT_EQ(top.DiscardX, x0);
    EXPECT_EQ(top.DiscardY, y0);
    EXPECT_EQ(top.DiscardsLaid, 0);
    EXPECT_EQ(ImageAt(3, meldStart), filed);
    for (int k = meldStart - 2; k <= meldStart; ++k) {
        EXPECT_EQ(right.Slots[At(k)].Kind, 3);
        EXPECT_EQ(Tile(ImageAt(3, k)).Picture, 201 + LyingTilePicture(3, 0x46)) << k;
    }
    EXPECT_EQ(right.MeldEnd, meldStart + 3);
    EXPECT_FLOAT_EQ(Tile(filed).Left, right.HandX - 5 * GetParam().Scale * meldStart - 10 * GetParam().Scale);
    // The right seat discards, then the opposite seat's next discard takes the freed place.
    Discard(3, 0x11);
    Discard(2, 0x47);
    EXPECT_FLOAT_EQ(Tile(t().LastDiscardImage).Left, x0);
    EXPECT_EQ(t().RightDiscardCount, 1);
}

TEST_P(SpectatorTest, ChowOfTheRightSeatsDiscardLowersItsColumnCount) {
    Arrive(false);
    DealHand();
    Discard(1, 0x33);
    for (uint8_t code : {0x81, 0x82, 0x83}) {
        Discard(3, code);
        if (code != 0x83) Draw(2), Discard(2, 0x41), Draw(1), Discard(1, 0x42), Draw(0), Discard(0, 0x43), Draw(3);
    }
    EXPECT_EQ(t().RightDiscardCount, 3);
    Meld(0, 4, 0x81, 0x82, 0x83);
    EXPECT_EQ(t().RightDiscardCount, 2);
    // At the watched seat no concealed tile moves and the meld lies at its own places.
    const SeatHand& me = t().Seats[0];
    EXPECT_EQ(me.HandCount, 11);
    EXPECT_FLOAT_EQ(Tile(ImageAt(0, 3)).Left, me.HandX + 3 * (Sx(45) - 2 * GetParam().Scale));
    EXPECT_EQ(Tile(ImageAt(0, 3)).Picture, 201 + LyingTilePicture(0, 0x83));
}

TEST_P(SpectatorTest, AddedKongsOfRedDragonLieBesideTheRow) {
    Arrive(false);
    DealHand();
    const float sy = GetParam().Scale;
    SeatHand& left = t().Seats[1];
    for (int m = 0; m < 2; ++m) {
        const int drawn = ImageAt(1, left.HandStart + left.HandCount - 1);
        const int count = left.HandCount;
        Meld(1, 64, 0x15, 0x15, 0x15);
        EXPECT_EQ(left.RedAsideCount, m + 1);
        EXPECT_EQ(t().AsideImages[At(m)][1], drawn);
        EXPECT_EQ(left.HandCount, count - 1);
        EXPECT_FLOAT_EQ(Tile(drawn).Left, left.HandX);
        EXPECT_NEAR(Tile(drawn).Top, left.HandY - 18 * sy * m, 1e-3);
        EXPECT_EQ(Tile(drawn).Picture, 201 + LyingTilePicture(1, 0x15));
        EXPECT_NE(left.Slots[0].Kind, 0);  // the first one marks the seat's slot 0
        Draw(1);
    }
    // The opposite seat counts its 红中 but records no control for it.
    const auto asideBefore = t().AsideImages;
    Draw(2);
    Meld(2, 64, 0x15, 0x15, 0x15);
    EXPECT_EQ(t().Seats[2].RedAsideCount, 1);
    EXPECT_EQ(t().AsideImages, asideBefore);
    // None of these kongs is booked for the settlement, and the wall is not closed up after them.
    for (const auto& row : c().R.Settle.KongTable)
        for (int16_t v : row) EXPECT_EQ(v, 0);
    EXPECT_EQ(t().KongCount, 0);
}

// Every seat pungs twice; an added kong lays its tile face up on the middle tile of the pung it
// completes, the first or the second, and leaves the record of the melds as it was. The bottom
// seat's melds begin a slot before the others'.
TEST_P(SpectatorTest, AddedKongLiesOnTheMiddleTileOfItsPung) {
    Arrive(false);
    DealHand();
    const float sy = GetParam().Scale;
    constexpr uint8_t kFirst = 0x26, kSecond = 0x47;
    for (int pos = 0; pos < 4; ++pos) {
        const int from = (pos + 1) % 4;
        for (uint8_t code : {kFirst, kSecond}) {
            if (t().Seats[At(from)].HandCount % 3 == 1) Draw(from);  // not the dealer's fourteen
            Discard(from, code);
            Meld(pos, 8, code, code, code);
            Discard(pos, 0x11);
        }
    }
    struct Case {
        int pos;
        uint8_t code;
        int firstSlot;  // of the pung it completes
        float raise;    // above the middle tile, in design pixels
    };
    const Case cases[] = {{0, kSecond, 4, 18}, {0, kFirst, 1, 18}, {1, kFirst, 2, 17},
                          {2, kSecond, 5, 18}, {3, kFirst, 2, 17}};
    ASSERT_FALSE(rig.host.ended);
    for (const Case& k : cases) {
        SCOPED_TRACE("position " + std::to_string(k.pos) + " tile " + std::to_string(k.code));
        const SeatHand& s = t().Seats[At(k.pos)];
        Draw(k.pos);
        const int drawn = ImageAt(k.pos, s.HandStart + s.HandCount - 1);
        const auto meldsBefore = s.Slots;
        Meld(k.pos, 64, k.code, k.code, k.code);
        const Control& middle = Tile(ImageAt(k.pos, k.firstSlot + 1));
        EXPECT_EQ(s.Slots[At(k.firstSlot)].Code, k.code);
        EXPECT_EQ(Tile(drawn).Picture, 201 + LyingTilePicture(k.pos, k.code));
        EXPECT_FLOAT_EQ(Tile(drawn).Left, middle.Left);
        EXPECT_NEAR(Tile(drawn).Top, middle.Top - k.raise * sy, 1e-3);
        EXPECT_FLOAT_EQ(Tile(drawn).Width, middle.Width);
        EXPECT_FLOAT_EQ(Tile(drawn).Height, middle.Height);
        // The melds' slots, and the slots before them, keep what the pungs wrote.
        for (int slot = 0; slot < s.MeldEnd - 2; ++slot) {
            EXPECT_EQ(s.Slots[At(slot)].Kind, meldsBefore[At(slot)].Kind) << slot;
            EXPECT_EQ(s.Slots[At(slot)].Code, meldsBefore[At(slot)].Code) << slot;
        }
    }
}

TEST_P(SpectatorTest, AfterARestoreDiscardsShowEnlargedAndClaimsAreAnnounced) {
    Arrive(true, kMaskAt[0]);
    constexpr uint8_t kShown = msg::kRestoreShown, kConcealed = msg::kRestoreConcealed;
    const auto restore = [&](int pos, std::vector<msg::RestoreTile> tiles, int discards) {
        rig.Feed(msg::SeatRestore(kMaskAt[pos], static_cast<uint8_t>(discards), 70, 130, tiles));
    };
    // alice's concealed tiles come masked; the left seat has a pung and a laid-aside 红中.
    restore(0, std::vector<msg::RestoreTile>(13, {kConcealed, 0}), 3);
    restore(1, {{kShown, 0x26}, {kShown, 0x26}, {kShown, 0x26}, {kShown, 0x15},
                {kConcealed, 0}, {kConcealed, 0}, {kConcealed, 0}, {kConcealed, 0}, {kConcealed, 0},
                {kConcealed, 0}, {kConcealed, 0}, {kConcealed, 0}, {kConcealed, 0}, {kConcealed, 0}},
            2);
    restore(2, std::vector<msg::RestoreTile>(13, {kConcealed, 0}), 2);
    restore(3, std::vector<msg::RestoreTile>(13, {kConcealed, 0}), 2);
    ASSERT_TRUE(c().R.Hand.RestoreDone);
    const SeatHand& me = t().Seats[0];
    EXPECT_EQ(me.HandCount, 13);
    for (int k = me.HandStart; k < me.HandStart + me.HandCount; ++k)
        EXPECT_EQ(Tile(ImageAt(0, k)).Picture, kFaceDown) << k;  // not turned up after the restore
    EXPECT_EQ(t().Seats[1].RedAsideCount, 1);
    EXPECT_EQ(t().Seats[3].DiscardsLaid, 2);

    // alice draws: after a restore the new tile stands half a tile apart.
    Draw(0);
    const int s = me.HandStart + me.HandCount - 1;
    EXPECT_FLOAT_EQ(Tile(ImageAt(0, s)).Left, me.HandX + Sx(48) * s + Sx(48) / 2);
    // What stands on the table while the core holds the thread, and for how long.
    struct Held {
        int Ms;
        float Width, Left;
        bool Bubble, Words;
        std::string Clip;
    };
    std::vector<Held> held;
    rig.pump.OnSleep = [&](int ms) {
        const Control& d = Tile(t().LastDiscardImage);
        held.push_back({ms, d.Width, d.Left, m().Speak[2]->Visible, m().Words->Visible, c().audio.LastVoiceClip});
    };
    const auto said = [](const std::string& clip, const char* name) {
        return clip.size() >= 6 && clip.compare(clip.size() - 6, 6, name) == 0;
    };
    // alice's discard: shown enlarged in the centre for a second, then filed.
    Discard(0, 0x47);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].Ms, 1000);
    EXPECT_FLOAT_EQ(held[0].Width, 1.2f * Sx(36));
    EXPECT_FLOAT_EQ(held[0].Left, (m().Pic1->Width - held[0].Width) / 2);
    EXPECT_FLOAT_EQ(Tile(t().LastDiscardImage).Width, Sx(36));
    EXPECT_EQ(me.DiscardsLaid, 4);

    // The right seat pungs it: a bubble says 碰 in its voice for two seconds.
    Meld(3, 8, 0x47, 0x47, 0x47);
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[1].Ms, 2000);
    EXPECT_TRUE(held[1].Bubble);
    EXPECT_TRUE(held[1].Words);
    EXPECT_TRUE(said(held[1].Clip, "02.wav")) << held[1].Clip;
    EXPECT_FLOAT_EQ(m().Speak[2]->Left, 936 * GetParam().Scale);
    EXPECT_FALSE(m().Speak[2]->Visible);
    EXPECT_FALSE(m().Words->Visible);
    EXPECT_EQ(me.DiscardsLaid, 3);
    // A 红中 kong of the left seat is worded as such; alice's own claims are not announced.
    Draw(1);
    Meld(1, 64, 0x15, 0x15, 0x15);
    ASSERT_EQ(held.size(), 3u);
    EXPECT_TRUE(said(held[2].Clip, "04.wav")) << held[2].Clip;
    EXPECT_EQ(t().Seats[1].RedAsideCount, 2);
    Draw(0);
    Meld(0, 64, 0x26, 0x26, 0x26);
    EXPECT_EQ(held.size(), 3u);
    rig.pump.OnSleep = nullptr;
}

// Opened during the first hand watched, before any hand is on file, the record board shows the
// four players' heads and names.
TEST_P(SpectatorTest, TheRecordBoardShowsTheHeadsFromTheStart) {
    Arrive(false);
    DealHand();
    InputEvent click;
    click.Kind = InputEvent::Type::Click;
    click.OnForm = &m().form;
    click.Target = m().AnNiu[5];
    click.Buttons = InputEvent::Left;
    c().OnInput(click);
    const ScoreView& score = c().F.Score;
    ASSERT_TRUE(score.form.Visible);
    for (int pos = 0; pos < 4; ++pos) {
        EXPECT_EQ(score.Tou[At(pos)]->Picture, c().R.Pictures.HeadPictures[0]) << pos;
        EXPECT_EQ(score.ID[At(pos)]->Caption, c().R.Seating.Players[At(pos)].Nickname) << pos;
    }
}

TEST_P(SpectatorTest, WatchedUserLeavingEndsTheWatchWithItsNotice) {
    Arrive(false);
    rig.Feed(msg::UserLeft("alice"));
    ASSERT_EQ(rig.box.shown.size(), 1u);
    EXPECT_EQ(rig.box.shown[0].first, "有用户退出，旁观结束！");
    EXPECT_TRUE(rig.host.ended);
}

INSTANTIATE_TEST_SUITE_P(Scales, SpectatorTest,
                         ::testing::Values(Screen{1024, 768, 1.0f}, Screen{800, 600, 0.78125f}),
                         [](const auto& info) { return info.param.Width == 1024 ? "Full" : "Small"; });

}  // namespace
}  // namespace tg::test
