// Seating a table: four names fix the positions, four profiles fill the seats.

#include <gtest/gtest.h>

#include <set>

#include "fakes.h"
#include "protocol/seating.h"
#include "wire/cp936.h"

namespace tg::test {
namespace {

// Indexed by seat number, not by screen position. Seat n has mask 1 << n, so bob is 2, carol 4 and
// dave 8. The rig's SeatTable has to seat these names in this order, since the checks below look
// them up here.
const char* const kAccounts[4] = {"alice", "bob", "carol", "dave"};

void SeatTable(Rig& rig, int own) { rig.SeatTable(own); }

// Positions are counted from the user: 0 is the user, 1 left, 2 opposite, 3 right, while seats are
// fixed by the server. With own = 1, positions 0 to 3 hold seats 1, 0, 3 and 2. Adding 4 before
// the remainder keeps the seat from going negative.
TEST(SeatingIntegration, EveryOwnSeatGetsTheRightPositions) {
    for (int own = 0; own < 4; ++own) {
        Rig rig;
        SeatTable(rig, own);
        Client& c = *rig.client;
        SCOPED_TRACE(kAccounts[own]);
        for (int pos = 0; pos < 4; ++pos) {
            const int seat = (own - pos + 4) % 4;  // left is the previous seat
            const SeatHand& s = c.R.Table.Seats[static_cast<std::size_t>(pos)];
            EXPECT_EQ(s.SeatMask, 1 << seat) << pos;
            EXPECT_EQ(s.Name, kAccounts[seat]) << pos;
            const Control& nid = *c.F.Main.Nid[static_cast<std::size_t>(pos)];
            EXPECT_EQ(nid.Caption, pos == 0 ? "[高手] 我" : "[高手] P" + std::string(kAccounts[seat]));
            // The other players' money depends on the seat, so a profile filed at the wrong
            // position shows up: carol at seat 2 has to read 520金币.
            EXPECT_EQ(c.F.Main.Cash[static_cast<std::size_t>(pos)]->Caption,
                      pos == 0 ? "1000金币" : std::to_string(500 + 10 * seat) + "金币");
            EXPECT_EQ(c.F.Main.Level[static_cast<std::size_t>(pos)]->Caption, pos == 0 ? "新手" : "雀圣");
            // Odd seats expect head 12 and even seats head 4, while the user always has head 0,
            // whatever the seat. HeadIndex gives 0 for "m1" and 12 for "w3".
            const int head = pos == 0 ? 0 : (seat % 2 ? 12 : 4);
            EXPECT_EQ(c.F.Main.Tou[static_cast<std::size_t>(pos)]->Picture,
                      c.R.Pictures.HeadPictures[static_cast<std::size_t>(head)]);
        }
        EXPECT_TRUE(c.F.Main.ZhiNan->Visible);
        // The compass picture follows the user's seat number, so own = 3 expects picture 129.
        EXPECT_EQ(c.F.Main.ZhiNan->Picture, 126 + own);
        EXPECT_EQ(c.R.Seating.ArrivalCount, 5);
        EXPECT_EQ(c.F.Main.form.State, WindowState::Normal);
        // This reads position 0, the user. The banker here is seat 0, so the flag is expected to
        // be -1, its true value, just when own is 0.
        EXPECT_EQ(c.R.Table.Seats[static_cast<std::size_t>((own - 0 + 4) % 4 == own ? 0 : 0)].IsBanker,
                  own == 0 ? -1 : 0);
        EXPECT_FALSE(rig.host.ended);
    }
}

// Twenty fresh tables are seated, so that a clash that appears only on some runs has more chances
// to show.
TEST(SeatingIntegration, VoicesAreNeverShared) {
    for (int run = 0; run < 20; ++run) {
        Rig rig;
        SeatTable(rig, 0);
        std::set<std::string> male, female;
        for (const PlayerInfo& p : rig.client->R.Seating.Players) {
            EXPECT_EQ(p.VoiceSet, "27");
            // A number has to be unique within one sex only; the same number may appear once in
            // each set. The insert reports false when an earlier player of that sex already has
            // it.
            auto& pool = p.Sex ? male : female;
            EXPECT_TRUE(pool.insert(p.VoiceNumber).second) << p.VoiceNumber;
            EXPECT_EQ(p.VoiceSex, p.Sex ? 3 : 2);
        }
    }
}

// Off the table by every way the user has, then back through the lobby's join: the new table
// seats the user at another seat, found by the login name although the leave emptied the seats.
TEST(SeatingIntegration, JoiningAgainSeatsTheUserAtAnySeat) {
    // The values index the names in paths, so both lists have to keep the same order.
    enum Path { Dialog, LobbyUser, LobbyClear };
    const char* const paths[] = {"leave dialog", "lobby WM_USER", "lobby WM_CLEAR"};
    const auto at = [](int i) { return static_cast<std::size_t>(i); };
    for (Path path : {Dialog, LobbyUser, LobbyClear}) {
        for (int own = 0; own < 4; ++own) {
            SCOPED_TRACE(std::string(paths[path]) + ", now at seat " + std::to_string(own));
            Rig rig;
            SeatTable(rig, 0);
            // The same client lives through the leave and the second join. Anything the leave
            // fails to reset is therefore still there when the new table is seated.
            Client& c = *rig.client;
            switch (path) {
                case Dialog: c.session.LeaveDialogLeave(); break;
                case LobbyUser: c.OnLobbyMessage(1024, 0, 0); break;
                case LobbyClear: c.OnLobbyMessage(771, 0, 0); break;
            }
            // This has to hold before the join, or the later name checks could not tell a newly
            // found seat from one left over.
            ASSERT_EQ(c.R.Table.Seats[0].Name, "");
            // 22 is the lobby's request to join. The wait lets the login packet go out before the
            // reply to it is fed.
            c.OnLobbyMessage(22, 0, 0);
            rig.pump.RunFor(500);
            rig.Feed(wire::msg::LoginReply(wire::msg::kLoginAccepted, 3, 4, ""));

            // None of the first table's other players returns, so a name kept from that table
            // fails the checks. Only the entry at own is replaced: with own = 2 the list is erin,
            // frank, alice, #bot3.
            std::array<std::string, 4> accounts = {"erin", "frank", "#bot2", "#bot3"};
            accounts[at(own)] = "alice";
            for (int seat = 0; seat < 4; ++seat) {
                const uint8_t mask = wire::msg::MaskOf(seat);
                rig.socket.DeliverPacket(wire::msg::SeatName(mask, accounts[at(seat)]));
            }
            // The user's profile carries mask 15, all four seat bits, and so does not say which
            // seat is the user's. The seat has to come from matching "alice" against the four
            // names delivered just before.
            rig.socket.DeliverPacket(UserInfoPacket(15, "alice", "我", "m1", 1, 1000, "新手"));
            for (int seat = 0; seat < 4; ++seat) {
                const std::string& name = accounts[at(seat)];
                if (seat != own)
                    rig.socket.DeliverPacket(
                        UserInfoPacket(wire::msg::MaskOf(seat), name, "P" + name, "m5", 1, 600, "雀圣"));
            }
            // Another seat is the banker: the hand is the table's, not the end of it.
            const int banker = (own + 1) % 4;
            // The banker is the seat after the user's, which works out as position 3 for each own.
            // With own = 3 it is seat 0, mask 1, and (3 - 3 + 4) % 4 is 0.
            rig.socket.DeliverPacket(wire::msg::TableStatusStarted(wire::msg::MaskOf(banker), 0));
            rig.pump.RunFor(5000);
            c.general.ResetTableState(false);
            rig.Feed(wire::msg::HandStart(wire::msg::MaskOf(banker), {1, 2, 3, 4}, false), 3000);

            for (int pos = 0; pos < 4; ++pos) {
                const int seat = (own - pos + 4) % 4;
                const SeatHand& s = c.R.Table.Seats[at(pos)];
                EXPECT_EQ(s.SeatMask, 1 << seat) << pos;
                EXPECT_EQ(s.Name, accounts[at(seat)]) << pos;
                EXPECT_EQ(c.F.Main.Nid[at(pos)]->Caption,
                          pos == 0 ? "[高手] 我" : "[高手] P" + accounts[at(seat)])
                    << pos;
                EXPECT_EQ(s.IsBanker, seat == banker ? -1 : 0) << pos;
            }
            EXPECT_EQ(c.F.Main.ZhiNan->Picture, 126 + own);
            EXPECT_TRUE(rig.box.shown.empty());
            EXPECT_FALSE(rig.host.ended);
        }
    }
}

// The user sits at seat 0, so positions 1, 2 and 3 are dave (mask 8), carol (4) and bob (2). The
// masks in the packets below go by seat, the controls by position.
class SeatsLeaving : public ::testing::Test {
protected:
    void SetUp() override { SeatTable(rig, 0); }
    Client& client() { return *rig.client; }
    Rig rig;
};

// The mask names the seats that stay: 1 | 4 leaves out 2 and 8, bob and dave. The notice lists
// them by seat although dave, at position 1, comes before bob on the screen.
TEST_F(SeatsLeaving, TableStatusOneNamesTheLeaversInSeatOrder) {
    struct Case {
        bool roundComplete;
        std::string notice;
    };
    const Case cases[] = {{true, "玩家Pbob、Pdave退出了游戏！游戏结束！"},
                          {false, "一圈未打完，玩家Pbob、Pdave逃跑，已被扣分，游戏结束！"}};
    for (const Case& k : cases) {
        // Each case needs a table of its own, because the notice also ends the login.
        Rig local;
        SeatTable(local, 0);
        local.client->R.Seating.RoundComplete = k.roundComplete;
        local.socket.DeliverPacket(wire::msg::TableStatusSeatsLeft(1 | 4));  // 2 and 8 leave
        local.pump.RunFor(3000);
        EXPECT_EQ(local.client->F.OtherExit.Label1->Caption, k.notice);
        EXPECT_TRUE(local.client->F.OtherExit.form.Visible);
        // The flag has to be true afterwards in both cases, including the one that set it to false
        // and so got the penalty wording.
        EXPECT_TRUE(local.client->R.Seating.RoundComplete);
        EXPECT_FALSE(local.client->R.Loop.LoggedIn);
        EXPECT_FALSE(local.host.ended);
    }
}

// 2 | 4 | 8 lacks only bit 1, the user's own seat. The program then ends without a message box.
TEST_F(SeatsLeaving, OwnSeatLeavingAloneEndsTheProgram) {
    rig.socket.DeliverPacket(wire::msg::TableStatusSeatsLeft(2 | 4 | 8));
    rig.pump.RunFor(500);
    EXPECT_TRUE(rig.host.ended);
    EXPECT_TRUE(rig.box.shown.empty());
}

TEST_F(SeatsLeaving, UserLeftClearsTheSeatAndRestartsTheContinueCountdown) {
    rig.socket.DeliverPacket(wire::msg::UserLeft("carol", {.ShortCountdown = true}));
    rig.pump.RunFor(300);
    Client& c = client();
    EXPECT_EQ(c.F.Main.Nid[2]->Caption, "");
    EXPECT_FALSE(c.F.Main.Tou[2]->Picture.has_value());
    ASSERT_EQ(c.F.Main.Sysmsg[0]->Items.size(), 1u);
    // Finding the text at position 0 makes this a prefix test; what follows the space is left
    // unchecked.
    EXPECT_EQ(c.F.Main.Sysmsg[0]->Items[0].rfind("Pcarol退出了游戏 ", 0), 0u);
    EXPECT_TRUE(c.R.Loop.ContinueCountdownOn);
    // Position 1 is dave, who did not leave: the masks of players still seated are cleared as
    // well, not just carol's at position 2.
    EXPECT_EQ(c.R.Table.Seats[1].SeatMask, 0);
    EXPECT_EQ(c.F.Main.Number->Caption, "10");
}

TEST_F(SeatsLeaving, UserLeftNamingTheUserEndsQuietly) {
    rig.socket.DeliverPacket(wire::msg::UserLeft("alice", {.FirstByteRaised = true}));
    rig.pump.RunFor(300);
    EXPECT_TRUE(rig.host.ended);
    EXPECT_TRUE(rig.box.shown.empty());
}

// As with leavers, the mask holds the seats that stay. 1 | 2 | 8 leaves out carol, and since the
// user's bit 1 is in it, a line in the message list is enough and the socket stays open.
TEST_F(SeatsLeaving, CoinsInsufficientForAnotherSeatKeepsTheConnection) {
    rig.socket.DeliverPacket(wire::msg::TableStatusCoinsShort(1 | 2 | 8, 0));
    rig.pump.RunFor(300);
    EXPECT_EQ(client().F.Main.Sysmsg[0]->Items, std::vector<std::string>{"玩家金币不够，退出游戏！"});
    EXPECT_EQ(rig.socket.GetState(), Socket::Connected);
}

// Here the user's bit 1 is the one left out, so the connection is closed and the notice window
// tells why.
TEST_F(SeatsLeaving, CoinsInsufficientForTheUserClosesTheTable) {
    rig.socket.DeliverPacket(wire::msg::TableStatusCoinsShort(2 | 4 | 8, 1));
    rig.pump.RunFor(3000);
    EXPECT_EQ(client().F.OtherExit.Label1->Caption, "您的金币不够，请更换房间或充值后继续游戏！");
    EXPECT_EQ(rig.socket.GetState(), Socket::Closed);
    EXPECT_FALSE(client().F.Main.TimerBong.Enabled());
}

// An m code gives its number less one, a w code its number plus nine: "m10" is 9 and "w3" is 12. A
// number that is missing, unreadable or out of range falls back to the first head of its letter,
// so "mx" and "m0" give 0, "w" and "w12" give 10. An empty code gives 0.
TEST(SeatingHelpers, HeadIndexFromCodes) {
    struct Case {
        const char* code;
        int index;
    };
    const Case cases[] = {{"m1", 0}, {"", 0}, {"m10", 9}, {"w12", 10}, {"w3", 12},
                          {"m0", 0}, {"mx", 0}, {"m1234", 0}, {"w", 10}};
    for (const Case& c : cases) EXPECT_EQ(HeadIndex(c.code), c.index) << c.code;
}

// Zero entries are passed over, so {0, 30, 20, 0} gives 20 and not 0; only when all four are zero
// is the result 0. The label shows the smallest amount itself: with 150 and 120 and a multiplier
// of 2 it still reads 120.
TEST(SeatingHelpers, SmallestWealthAndItsLabel) {
    Rig rig;
    rig.Start();
    Seating& s = rig.client->seating;
    rig.client->R.Seating.WealthBySeat = {0, 30, 20, 0};
    EXPECT_EQ(s.SmallestWealth(), 20);
    rig.client->R.Seating.WealthBySeat = {0, 0, 0, 0};
    EXPECT_EQ(s.SmallestWealth(), 0);
    rig.client->R.Seating.WealthBySeat = {150, 0, 120, 0};
    rig.client->R.Seating.WealthMultiplier = 2;
    s.RefreshWealthLabel();
    const Control& label = *rig.client->F.Main.lbwealth;
    EXPECT_EQ(label.Caption, "120");
    EXPECT_FLOAT_EQ(label.FontSize, 13);
    EXPECT_FLOAT_EQ(label.Left, 58);
    EXPECT_TRUE(label.Visible);
}

}  // namespace
}  // namespace tg::test
