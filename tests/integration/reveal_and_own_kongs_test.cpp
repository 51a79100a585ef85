// The end-of-hand reveal at every position, the user's own kongs relaying the row, and a chow
// or kong button that finds nothing to claim with.

#include <gtest/gtest.h>

#include <algorithm>

#include "fakes.h"
#include "table/general.h"

namespace tg::test {
namespace {

// The server names a seat by one bit, and this table is indexed by position as the user sees it:
// position 1 is mask 8, position 3 is mask 2. It fits only a user in seat 0, which SetUp arranges.
constexpr uint8_t kMaskAt[4] = {1, 8, 4, 2};
std::size_t At(int i) { return static_cast<std::size_t>(i); }

class TableTest : public ::testing::Test {
protected:
    // The reset comes before the hand start, so the messages meet an empty table. The run times
    // let each message's effects finish before a test puts its own tiles in place.
    void SetUp() override {
        rig.SeatTable(0);
        c().general.ResetTableState(false);
        rig.Feed(wire::msg::HandStart(kMaskAt[0], {1, 1, 1, 1}, false), 3000);
        rig.Feed(wire::msg::WildcardThrow(1, 2, 0x17, 0x11), 2000);  // wildcards 0x11 and 0x17
    }
    Client& c() { return *rig.client; }
    TableState& t() { return c().R.Table; }
    MainFormView& m() { return c().F.Main; }
    float Sx() { return c().R.Settings.ScaleX; }
    float Sy() { return c().R.Settings.ScaleY; }

    // The user's concealed row, as the table keeps it, and an offer with these bits.
    void Hand(const std::vector<int16_t>& codes, int16_t bits, bool ownTurn) {
        // HandCount is cleared first and then grows with each tile, so s walks the slots from
        // HandStart on. Controls are numbered the other way, 100 - s, and each is moved to HandX +
        // 48 * s, the place the kong test later expects for its slot.
        SeatHand& me = t().Seats[0];
        me.HandCount = 0;
        for (int16_t code : codes) {
            const int s = me.HandStart + me.HandCount;
            me.Slots[At(s)] = TileSlot{1, code, static_cast<int16_t>(100 - s)};
            m().MJ_Image[At(100 - s)]->Move(me.HandX + 48.0f * s, me.HandY, 48, 78);
            ++me.HandCount;
        }
        t().DealState = 1;
        // For a claim on another's tile, the discard is 0x25 from position 2, shown by control 60.
        // On the user's own turn these fields keep their former values.
        if (!ownTurn) t().LastDiscard = 0x25, t().LastDiscardImage = 60, t().LastDiscardPos = 2;
        rig.Feed(wire::msg::ClaimOffer(kMaskAt[0], static_cast<uint8_t>(bits), 10), 100);
        // The mark is taken after the offer was handled, so Sent reports just what the client
        // sends from here on.
        sent = rig.socket.SentPackets().size();
    }
    void Click(Control* target) {
        InputEvent e;
        e.Kind = InputEvent::Type::Click;
        e.OnForm = &m().form;
        e.Target = target;
        e.Buttons = InputEvent::Left;
        c().OnInput(e);
    }
    // The claims sent since the hand was given (keep-alives left out): command and value 0.
    std::vector<std::pair<int, int>> Sent(int64_t runMs = 500) {
        // The pump runs before the packets are read, to give a click time to take effect; 0 asks
        // for what has been sent already. The mark does not move, so a second call returns the
        // earlier claims again.
        rig.pump.RunFor(runMs);
        std::vector<std::pair<int, int>> out;
        const auto all = rig.socket.SentPackets();
        for (std::size_t i = sent; i < all.size(); ++i) {
            const auto v = wire::msg::ReadClient(all[i]);
            if (v.Command != wire::cmd::KeepAlive) out.push_back({v.Command, v.Values[0]});
        }
        return out;
    }
    // Another seat holds `count` face-down tiles.
    void OtherHand(int pos, int count) {
        // Code 0 stands for a tile not yet known. Controls start at 20 * pos, so seats do not
        // share any as long as a hand has at most 20 tiles.
        SeatHand& s = t().Seats[At(pos)];
        s.HandCount = 0;
        for (int k = 0; k < count; ++k) {
            s.Slots[At(s.HandStart + k)] = TileSlot{1, 0, static_cast<int16_t>(20 * pos + k)};
            ++s.HandCount;
        }
    }
    // Reads from HandStart on, so melds, which lie in the slots before it, are not included.
    std::vector<int16_t> Concealed(int pos) {
        const SeatHand& s = t().Seats[At(pos)];
        std::vector<int16_t> out;
        for (int k = s.HandStart; k < s.HandStart + s.HandCount; ++k) out.push_back(s.Slots[At(k)].Code);
        return out;
    }

    Rig rig;
    std::size_t sent = 0;
};

// ---- the reveal ----

// 13 tiles of one suit, out of order; a fourteenth for a winner on his own draw.
const std::vector<uint8_t> kShown = {0x29, 0x21, 0x25, 0x23, 0x27, 0x22, 0x28,
                                     0x24, 0x26, 0x21, 0x29, 0x23, 0x25};
constexpr uint8_t kFourteenth = 0x22;
constexpr int16_t kWinningDiscard = 0x26;
// Clear of the controls the hands use: 20 to 33, 40 to 53 and 60 to 73 for the other seats, and
// 100 minus the slot for the user.
constexpr int16_t kDiscardImage = 130;

TEST_F(TableTest, RevealLaysEveryHandDownAndTheWinnersDiscardBeside) {
    struct Case {
        int winner;     // -1: a drawn hand
        bool selfDrawn;  // the winner holds fourteen
    };
    // Only winners 1, 2 and 3 without a drawn tile get the discard laid beside their hand. The
    // other cases check that it stays where it was.
    const Case cases[] = {{-1, false}, {0, false}, {1, false}, {2, false}, {3, false}, {1, true}, {3, true}};
    // Width and height by position before scaling. The first row is not read, because the size
    // checks start at position 1.
    static constexpr float kSize[4][2] = {{48, 60}, {45, 35}, {36, 39}, {45, 35}};
    for (const Case& k : cases) {
        SCOPED_TRACE("winner " + std::to_string(k.winner) + (k.selfDrawn ? " on his draw" : ""));
        // All cases share one rig, so whatever the previous reveal left on the table must be
        // cleared.
        c().general.ResetTableState(false);
        Hand({0x81, 0x82, 0x83, 0x41, 0x42, 0x43, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27}, 0, false);
        t().WinnerPos = static_cast<int16_t>(k.winner);
        // These must follow Hand, which sets the last discard to 0x25 on control 60 itself.
        t().LastDiscard = kWinningDiscard;
        t().LastDiscardImage = kDiscardImage;
        Control& discard = *m().MJ_Image[At(kDiscardImage)];
        discard.Move(300, 300, 30, 40);
        // A copy, while discard is a reference to the live control; the comparison at the end
        // needs the picture and position from before the reveal.
        const Control discardBefore = discard;
        const std::vector<int16_t> mine = Concealed(0);
        std::array<int, 4> count{};
        for (int pos = 1; pos <= 3; ++pos) {
            count[At(pos)] = pos == k.winner && k.selfDrawn ? 14 : 13;
            OtherHand(pos, count[At(pos)]);
        }
        // The user's own reveal changes nothing.
        rig.Feed(wire::msg::RevealHands(kMaskAt[0], std::vector<uint8_t>{0x31, 0x31, 0x31, 0x31}), 200);
        // A reveal carrying the user's own mask leaves no code behind, since his tiles are already
        // known to the table.
        EXPECT_EQ(t().RevealedTiles[0][1], 0);
        // Four tiles a message, in the order given; the last message of a seat carries more
        // codes than it has tiles left, and the spare ones are not used.
        for (int pos = 1; pos <= 3; ++pos) {
            std::vector<uint8_t> codes = kShown;
            if (count[At(pos)] == 14) codes.push_back(kFourteenth);
            // Thirteen codes go out as 4, 4, 4 and 1 with three fillers of 0x31; fourteen end with
            // 2 and two fillers. A filler taken for a tile would show up in the code checks below.
            for (std::size_t from = 0; from < codes.size(); from += 4) {
                std::vector<uint8_t> chunk(codes.begin() + static_cast<long>(from),
                                           codes.begin() + static_cast<long>(std::min(codes.size(), from + 4)));
                while (chunk.size() < 4) chunk.push_back(0x31);
                rig.Feed(wire::msg::RevealHands(kMaskAt[pos], chunk), 200);
            }
            // Revealed tiles are taken off HandCount while their codes stay in the slots. The
            // checks below therefore use the counts noted in count.
            EXPECT_EQ(t().Seats[At(pos)].HandCount, 0);
        }
        // The user's hand is laid down in place.
        for (int s = t().Seats[0].HandStart; s < t().Seats[0].HandStart + 13; ++s) {
            const TileSlot& slot = t().Seats[0].Slots[At(s)];
            // The user's row begins with 0x81 and ends with 0x27, so keeping this order shows that
            // it is not sorted by code like the others.
            EXPECT_EQ(slot.Code, mine[At(s - t().Seats[0].HandStart)]);
            EXPECT_EQ(m().MJ_Image[At(slot.Image)]->Picture, 201 + LyingTilePicture(0, slot.Code)) << s;
        }
        for (int w = 1; w <= 3; ++w) {
            SCOPED_TRACE("position " + std::to_string(w));
            const SeatHand& s = t().Seats[At(w)];
            const int n = count[At(w)];
            std::vector<int16_t> want(kShown.begin(), kShown.end());
            if (n == 14) want.push_back(kFourteenth);
            const bool winner = w == k.winner;
            // A winner's last tile stays at the end, outside the sort. With fourteen tiles that is
            // 0x22, although two tiles of 0x21 and many higher codes stand before it; with
            // thirteen it is 0x25. The other hands are sorted whole.
            std::sort(want.begin(), want.end() - (winner ? 1 : 0));
            for (int r = 0; r < n; ++r) {
                const TileSlot& slot = s.Slots[At(s.HandStart + r)];
                EXPECT_EQ(slot.Code, want[At(r)]) << r;
                EXPECT_EQ(slot.Image, 20 * w + r) << "every control keeps its place";
                const Control& tile = *m().MJ_Image[At(slot.Image)];
                EXPECT_EQ(tile.Picture, 201 + LyingTilePicture(w, slot.Code)) << r;
                EXPECT_FLOAT_EQ(tile.Width, static_cast<float>(RoundHalfEven(kSize[w][0] * Sx()))) << r;
                EXPECT_FLOAT_EQ(tile.Height, static_cast<float>(RoundHalfEven(kSize[w][1] * Sy()))) << r;
            }
        }
        if (k.winner >= 1 && !k.selfDrawn) {
            const int w = k.winner;
            const SeatHand& s = t().Seats[At(w)];
            const Control& last = *m().MJ_Image[At(s.Slots[At(s.HandStart + 12)].Image)];
            EXPECT_EQ(discard.Picture, 201 + LyingTilePicture(w, kWinningDiscard));
            EXPECT_FLOAT_EQ(discard.Width, t().TileWidth[At(w)]);
            EXPECT_FLOAT_EQ(discard.Height, t().TileHeight[At(w)]);
            if (w == 1) {
                // At position 1 the discard continues the column downwards, overlapping the last
                // tile by 13 scaled units, and so has to be drawn in front of it.
                EXPECT_FLOAT_EQ(discard.Left, last.Left - 5 * Sx());
                EXPECT_FLOAT_EQ(discard.Top, last.Top + t().TileHeight[1] - 13 * Sy());
                EXPECT_GT(m().form.ZOf(discard), m().form.ZOf(last));
            } else if (w == 2) {
                // This row runs to the left. Its thirteen tiles fill slots HandStart to HandStart
                // + 12, so the discard takes the place of slot HandStart + 13, with a gap of 5
                // scaled units.
                EXPECT_FLOAT_EQ(discard.Left, s.HandX - t().TileWidth[2] * (s.HandStart + 13) - 5 * Sx());
                EXPECT_FLOAT_EQ(discard.Top, s.HandY);
            } else {
                EXPECT_FLOAT_EQ(discard.Left, last.Left - 5 * Sx());
                EXPECT_FLOAT_EQ(discard.Top, last.Top - t().TileHeight[3] + 13 * Sy());
                // Position 3 mirrors position 1: the column grows upwards, so the discard goes
                // behind everything to let the last tile cover its lower edge.
                EXPECT_EQ(m().form.ZOf(discard), 0);
            }
        } else {
            // No discard was won (a drawn hand, the user's win, a win on the winner's draw).
            EXPECT_EQ(discard.Picture, discardBefore.Picture);
            EXPECT_FLOAT_EQ(discard.Left, discardBefore.Left);
            EXPECT_FLOAT_EQ(discard.Top, discardBefore.Top);
        }
    }
}

TEST_F(TableTest, RevealWaitsForEverySeat) {
    for (int pos = 1; pos <= 3; ++pos) OtherHand(pos, 4);
    // Control 20 shows the first tile of position 1. Its picture is copied now, to prove that two
    // of three reveals store codes but neither sort nor redraw.
    const auto before = m().MJ_Image[20]->Picture;
    rig.Feed(wire::msg::RevealHands(kMaskAt[1], std::vector<uint8_t>{0x23, 0x21, 0x22, 0x24}), 200);
    rig.Feed(wire::msg::RevealHands(kMaskAt[2], std::vector<uint8_t>{0x23, 0x21, 0x22, 0x24}), 200);
    EXPECT_EQ(t().Seats[1].Slots[At(t().Seats[1].HandStart)].Code, 0x23);  // not sorted yet
    EXPECT_EQ(m().MJ_Image[20]->Picture, before);
    rig.Feed(wire::msg::RevealHands(kMaskAt[3], std::vector<uint8_t>{0x23, 0x21, 0x22, 0x24}), 200);
    EXPECT_EQ(t().Seats[1].Slots[At(t().Seats[1].HandStart)].Code, 0x21);
    EXPECT_EQ(m().MJ_Image[20]->Picture, 201 + LyingTilePicture(1, 0x21));
}

// ---- the user's own kongs ----

TEST_F(TableTest, OwnKongsRelayTheRow) {
    struct Case {
        const char* name;
        std::vector<int16_t> hand;
        int16_t bits;
        bool ownTurn;
        // The value sent with the claim, equal to the offered bit: 0x10 is 16, 0x20 is 32 and 0x40
        // is 64.
        int kind;
        bool onPung;  // an added kong: a 5条 pung lies in the first meld
        std::vector<int16_t> after;
        int handStart, meldEnd;
    };
    // In each case ten tiles remain and the row starts at slot 7, after one meld in slots 1 to 3.
    // In the added kong the drawn 0x43 stays last, so the row closes up without being sorted
    // again.
    const Case cases[] = {
        {"kong on a discard",
         {0x81, 0x82, 0x83, 0x84, 0x41, 0x42, 0x43, 0x25, 0x25, 0x25, 0x27, 0x28, 0x29}, 0x10, false, 16, false,
         {0x81, 0x82, 0x83, 0x84, 0x41, 0x42, 0x43, 0x27, 0x28, 0x29}, 7, 6},
        {"concealed kong",
         {0x81, 0x82, 0x83, 0x84, 0x41, 0x42, 0x43, 0x25, 0x25, 0x25, 0x27, 0x28, 0x29, 0x25}, 0x20, true, 32, false,
         {0x81, 0x82, 0x83, 0x84, 0x41, 0x42, 0x43, 0x27, 0x28, 0x29}, 7, 6},
        {"added kong",
         {0x81, 0x82, 0x83, 0x84, 0x41, 0x42, 0x25, 0x27, 0x28, 0x29, 0x43}, 0x40, true, 64, true,
         {0x81, 0x82, 0x83, 0x84, 0x41, 0x42, 0x27, 0x28, 0x29, 0x43}, 7, 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c().general.ResetTableState(false);
        SeatHand& me = t().Seats[0];
        if (k.onPung) {
            // The pung the tile completes, laid in the first meld.
            for (int slot = 1; slot <= 3; ++slot) {
                me.Slots[At(slot)] = TileSlot{3, 0x25, static_cast<int16_t>(110 + slot)};
                m().MJ_Image[At(110 + slot)]->Move(me.HandX + (slot + 1) * 43.0f, me.HandY, 45, 60);
            }
            // The pung takes three slots, so the row must begin three further on. This has to
            // happen before Hand, which lays its tiles from HandStart.
            me.HandStart = static_cast<int16_t>(me.HandStart + 3);
            me.MeldEnd = static_cast<int16_t>(me.MeldEnd + 3);
        }
        // Kept as a copy because me refers to the live seat, whose HandStart moves when the kong
        // is laid.
        const int startBefore = me.HandStart;
        Hand(k.hand, k.bits, k.ownTurn);
        const int countBefore = me.HandCount;
        Click(m().Operation[2]);
        const auto claims = Sent();
        ASSERT_EQ(claims.size(), 1u);
        EXPECT_EQ(claims[0], (std::pair<int, int>{wire::cmd::MeldNotice, k.kind}));
        // The click only sends the claim; the row is checked after the server's notice has come
        // back.
        rig.Feed(wire::msg::MeldNotice(kMaskAt[0], k.kind, 0x25, 0x25, 0x25, {}), 100);

        EXPECT_EQ(me.HandStart, k.handStart);
        EXPECT_EQ(me.MeldEnd, k.meldEnd);
        // A discard supplies the fourth tile itself, so three leave the hand; a concealed kong
        // takes four and an added one a single tile. 13 - 3, 14 - 4 and 11 - 1 all give 10.
        EXPECT_EQ(me.HandCount, countBefore - (k.kind == 16 ? 3 : k.kind == 32 ? 4 : 1));
        EXPECT_EQ(Concealed(0), k.after);
        for (int s = me.HandStart; s < me.HandStart + me.HandCount; ++s) {
            const Control& tile = *m().MJ_Image[At(me.Slots[At(s)].Image)];
            EXPECT_FLOAT_EQ(tile.Left, me.HandX + 48.0f * s) << s;
            EXPECT_FLOAT_EQ(tile.Top, me.HandY) << s;
        }
        // The fourth tile lies on the middle tile of its meld.
        const int middleSlot = 2;  // the first meld's middle tile
        const Control& middle = *m().MJ_Image[At(me.Slots[At(middleSlot)].Image)];
        // LastDiscardImage names the fourth tile in all three kinds, also in the two made on the
        // user's own turn, where no discard was set up.
        const Control& fourth = *m().MJ_Image[At(t().LastDiscardImage)];
        EXPECT_FLOAT_EQ(fourth.Left, middle.Left);
        EXPECT_FLOAT_EQ(fourth.Top, middle.Top - 18 * Sy());
        EXPECT_EQ(fourth.Picture, 201 + LyingTilePicture(0, 0x25));
        EXPECT_GT(m().form.ZOf(fourth), m().form.ZOf(middle));
        if (k.kind == 32) {
            // A concealed kong fills the three slots just before the old HandStart. These three
            // share one picture whatever their code, and only the fourth tile on top shows its
            // face.
            for (int slot = startBefore - 3; slot < startBefore; ++slot)
                EXPECT_EQ(m().MJ_Image[At(me.Slots[At(slot)].Image)]->Picture, 201 + 8) << slot;
        }
    }
}

// ---- a claim button that finds no combination ----

TEST_F(TableTest, AChowOrKongWithNothingToClaimRestartsTheCountdownAndAutomaticPlayAnswers) {
    struct Case {
        const char* name;
        int button;
        int16_t bits;
        std::vector<int16_t> hand;
    };
    // The discard is 0x25, so a chow needs 0x23 with 0x24, 0x24 with 0x26, or 0x26 with 0x27. The
    // pair 0x21 and 0x29 fits none of these, and two tiles of 0x25 are one short of a kong.
    const Case cases[] = {
        {"chow, no tile of the suit", 0, 0x04, {0x81, 0x82, 0x83, 0x84, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49}},
        {"chow, one tile of the suit", 0, 0x04, {0x81, 0x82, 0x83, 0x84, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x21}},
        {"chow, no pair fits", 0, 0x04, {0x81, 0x82, 0x83, 0x84, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x21, 0x29}},
        {"kong, no triple", 2, 0x10, {0x81, 0x82, 0x83, 0x84, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x25, 0x25}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c().general.ResetTableState(false);
        Hand(k.hand, k.bits, false);
        Click(m().Operation[At(k.button)]);
        // Asked with 0 ms, before the clock moves: the button itself must not send a claim that
        // the hand cannot back.
        EXPECT_TRUE(Sent(0).empty());
        EXPECT_TRUE(c().R.Loop.TurnCountdownOn);
        EXPECT_EQ(t().TurnCountdown, t().TurnSeconds / 2);
        EXPECT_TRUE(m().Number->Visible);
        EXPECT_EQ(m().Number->Caption, std::to_string(t().TurnSeconds / 2));
        // When it runs out, automatic play answers the offer: it passes.
        const auto answers = Sent(1000 * (t().TurnSeconds / 2) + 1500);
        // The run allowed one second per count and 1500 ms more. Because the mark was set at the
        // offer, one entry here means the pass is the sole answer in the whole case.
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], (std::pair<int, int>{wire::cmd::MeldNotice, 1}));
        EXPECT_FALSE(c().R.Loop.TurnCountdownOn);
    }
}

}  // namespace
}  // namespace tg::test
