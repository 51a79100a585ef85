// The end of a hand: tallies and settlement records, the record board, the continue prompt,
// automatic play when time runs out, the leave dialog, and the end of a hand that the table
// missed while its line was down.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fakes.h"
#include "settlement/records.h"
#include "table/general.h"
#include "wire/cp936.h"

namespace tg::test {
namespace {

// Scripts the server's side of a hand's end and checks what the table client makes of it. The
// fixtures seat a client through a Rig, feed it packets while the pump runs its clock, then read
// three things: the client's state, the controls on its forms, and the packets it sent back. Some
// settlement tests skip the packets, set the hand's results directly and call the settlement
// panel. Where sent packets are counted, the count starts from an index taken after the
// preparation, so order matters: prepare, take the index, run the clock, read. Masks are listed by
// table position for a user at seat 0, so position 1 is mask 8.
constexpr uint8_t kMaskAt[4] = {1, 8, 4, 2};
std::size_t At(int i) { return static_cast<std::size_t>(i); }

// Each test starts with the user at position 0 as banker of a freshly started hand, which is why
// the first settlement is filed as hand 1.
class EndTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig.SeatTable(0);
        // The table is cleared before the hand start is fed, and the 3000 ms lets the start play
        // out before a test touches the state.
        c().general.ResetTableState(false);
        rig.Feed(wire::msg::HandStart(kMaskAt[0], {1, 1, 1, 1}, false), 3000);
    }
    Client& c() { return *rig.client; }
    HandState& h() { return c().R.Hand; }
    ScoreView& score() { return c().F.Score; }

    // Gives the same number for both amounts of the tally, so a test that uses it can't tell which
    // of the two reached RoundValue.
    static wire::PacketBytes Tally(int pos, int32_t round) {
        return wire::msg::SeatTally(kMaskAt[pos], {round, round, false, false});
    }
    // The level title goes over the wire in code page 936, so it is converted here; the caption is
    // later compared with the UTF-8 text.
    static wire::PacketBytes Record(int pos, int64_t coins, int32_t units) {
        wire::msg::RecordFields f;
        f.CoinsChange = coins;
        f.WinUnits = units;
        f.BaseStake = 1;
        f.LevelTitle = wire::Utf8ToCp936("雀圣");
        return wire::msg::SettlementRecord(kMaskAt[pos], f);
    }
    Rig rig;
};

TEST_F(EndTest, TalliesAndRecordsFillTheBoardAndFileTheHand) {
    const int32_t rounds[4] = {12, -4, -4, -4};
    // The fourth tally ends the hand and makes the table hold back further incoming messages; the
    // four records that follow release it. The records must therefore come after the tallies.
    for (int p = 0; p < 4; ++p) rig.Feed(Tally(p, rounds[p]), 100);
    EXPECT_TRUE(c().R.Loop.DeferIncoming);
    EXPECT_FALSE(c().R.Loop.HandInProgress);
    EXPECT_EQ(c().R.Table.Seats[1].RoundValue, -4);
    // Win units are signed like the coins: 12 coins go with 3 units, -4 coins with -3. They land
    // in column 2 of the settle table, one row per position.
    for (int p = 0; p < 4; ++p) rig.Feed(Record(p, rounds[p], rounds[p] > 0 ? 3 : -3), 100);
    EXPECT_FALSE(c().R.Loop.DeferIncoming);
    EXPECT_EQ(h().CoinsChange[1], -4);
    EXPECT_EQ(c().R.Settle.SettleTable[0][2], 3);
    EXPECT_EQ(c().R.Settle.SettleTable[1][2], -3);
    EXPECT_EQ(c().F.Main.Level[2]->Caption, "雀圣");
    EXPECT_TRUE(score().form.Visible);
    const auto& mine = score().State[0]->Items;
    ASSERT_FALSE(mine.empty());
    EXPECT_EQ(mine.front(), "初始：1000金币");
    EXPECT_EQ(mine.back(), "最终分：12金币");
    // The fifth list holds just the closing line of the user's own result, not a copy of the whole
    // record.
    EXPECT_EQ(score().State[4]->Items, std::vector<std::string>{"最终分：12金币"});
    // The opening 1000 coins plus the 12 won; the settlement updates the cash caption as well as
    // the board.
    EXPECT_EQ(c().F.Main.Cash[0]->Caption, "1012金币");
    EXPECT_EQ(c().F.Hero.Num->Items, std::vector<std::string>{"           1"});
    EXPECT_EQ(c().F.Hero.Grade[1]->Items, std::vector<std::string>{"       -4金币"});
    EXPECT_EQ(c().F.Hero.sumScore[0]->Caption, "12金币");
    // The board is filed under the hand's number and reads back the same.
    const auto saved = score().State[0]->Items;
    // The list is emptied first, so whatever it holds after the load can only have come from the
    // file.
    score().State[0]->Clear();
    c().records.LoadHandRecord(1);
    ASSERT_EQ(score().State[0]->Items.size(), saved.size());
    EXPECT_EQ(score().State[0]->Items[2], "-------------------");  // the file trims the blanks
    EXPECT_EQ(score().State[0]->Items.back(), saved.back());
}

// Drives the panel directly with chosen results. A change of 0 with round value 0 counts as a
// loss, with round value 5 as a win, so the round value decides when no coins move. Points stop at
// 1 and coins at 0: 10 - 13 would be -3, and the expected values are 1 and 0. A gain of 7 takes
// both from 10 to 17.
TEST_F(EndTest, WinsLossesPointsAndCoinsAfterTheHand) {
    struct Case {
        double change;
        int32_t round;
        double points, coins;
        int wins, losses;
        double pointsAfter, coinsAfter;
    };
    const Case cases[] = {
        {0, 0, 10, 10, 0, 1, 10, 10},
        {0, 5, 10, 10, 1, 0, 10, 10},
        {-13, -1, 10, 10, 0, 1, 1, 0},
        {7, 7, 10, 10, 1, 0, 17, 17},
    };
    for (const Case& k : cases) {
        PlayerInfo& info = c().R.Seating.Players[0];
        // The panel adds to these totals at each call, so every case sets them afresh; otherwise
        // one case's win or loss would carry into the next.
        info.Points = k.points, info.Coins = k.coins, info.Wins = info.Losses = 0;
        for (int p = 0; p < 4; ++p) h().CoinsChange[At(p)] = 0;
        h().CoinsChange[0] = k.change;
        c().R.Table.Seats[0].RoundValue = k.round;
        c().settlementBoard.ShowSettlementPanel();
        EXPECT_EQ(info.Wins, static_cast<uint32_t>(k.wins)) << k.change << " " << k.round;
        EXPECT_EQ(info.Losses, static_cast<uint32_t>(k.losses));
        EXPECT_EQ(info.Points, k.pointsAfter);
        EXPECT_EQ(info.Coins, k.coinsAfter);
    }
}

// Lists of unequal length are padded with blanks until their separators stand on the same row. The
// longest list, nine lines, still gets one blank, which puts the separator at index 9 + 1 = 10 in
// all four.
TEST_F(EndTest, SeparatorsLineUpAcrossTheFourLists) {
    const int lines[4] = {7, 9, 9, 8};
    for (int p = 0; p < 4; ++p) {
        score().State[At(p)]->Clear();
        for (int i = 0; i < lines[p]; ++i) score().State[At(p)]->AddItem("x");
    }
    c().settlementBoard.ShowSettlementPanel();
    for (int p = 0; p < 4; ++p) {
        const auto& items = score().State[At(p)]->Items;
        // A list without a separator would give its own size here, so the comparison with 10 also
        // checks that the separator was found.
        const auto at = std::find(items.begin(), items.end(), "========================") - items.begin();
        EXPECT_EQ(at, 10) << p;  // 3, 1, 1 and 2 blank lines put in
        EXPECT_EQ(std::count(items.begin(), items.begin() + at, ""), 10 - lines[p]) << p;
    }
}

// The hand number is padded to 12 characters and the amount to 9, with the unit after it: seven
// blanks before -4 in the first test, four before -1500 here.
TEST_F(EndTest, HistoryRowsAreRightAligned) {
    c().R.Hand.HandsPlayed = 7;
    h().CoinsChange = {-1500, 1250, 250, 0};
    c().settlementBoard.ShowSettlementPanel();
    EXPECT_EQ(c().F.Hero.Num->Items.back(), "           7");
    EXPECT_EQ(c().F.Hero.Grade[0]->Items.back(), "    -1500金条");
    EXPECT_EQ(c().F.Hero.Grade[1]->Items.back(), "     1250金条");
}

TEST_F(EndTest, PropsResultItemsCarryTheirColour) {
    // Items are split at the bar, and the eight digits closing an item are its colour, not text to
    // show. An item without digits, like the second, is shown as it stands.
    h().PropsResultText[1] = "宝箱奖励00000255|谢谢";
    h().PropsBonus[1] = 5;
    h().CoinsChange = {0, 10, 0, 0};
    c().settlementBoard.ShowSettlementPanel();
    const auto& items = score().State[1]->Items;
    EXPECT_NE(std::find(items.begin(), items.end(), "宝箱奖励"), items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), "谢谢"), items.end());
    EXPECT_EQ(score().State[1]->ForeColor, 0xFF0000u);  // 255 is red in the stored colour order
    // The bonus is added to the hand's change, 10 + 5. The result text is emptied once shown, so a
    // later call of the panel has nothing left to list again.
    EXPECT_EQ(h().CoinsChange[1], 15);
    EXPECT_TRUE(h().PropsResultText[1].empty());
}

TEST_F(EndTest, HandOverOpensTheContinueCountdown) {
    c().R.Hand.ContinueDue = true;
    rig.Feed(wire::msg::TableStatusHandOver(true, 0), 100);
    EXPECT_EQ(c().F.Main.Sysmsg[0]->Items, std::vector<std::string>{"请点击【继续】按钮继续游戏！"});
    EXPECT_EQ(c().F.Main.Sysmsg[1]->Items, std::vector<std::string>{"游戏将在15秒内开始"});
    EXPECT_TRUE(c().R.Loop.ContinueCountdownOn);
    EXPECT_EQ(c().R.Buttons.ButtonLocked[2], 0);
    EXPECT_TRUE(c().R.Seating.RoundComplete);
    // Untouched, the table asks to continue after twelve seconds.
    const std::size_t before = rig.socket.SentPackets().size();
    // Fourteen seconds is past the automatic continue at twelve but short of the fifteen named in
    // the prompt.
    rig.pump.RunFor(14000);
    int continues = 0;
    const auto sent = rig.socket.SentPackets();
    for (std::size_t i = before; i < sent.size(); ++i) {
        const auto v = wire::msg::ReadClient(sent[i]);
        // A table status counts as a continue only when its value 3 is 1; other statuses are left
        // out of the count.
        continues += v.Command == wire::cmd::TableStatus && v.Values[3] == 1;
    }
    EXPECT_EQ(continues, 1);
}

// Adds a way to put any hand in front of the user with an offer on it, and a view of what the
// client answered since that offer.
class AutoPlayTest : public EndTest {
protected:
    // Writes the tiles straight into the user's slots, replacing the previous hand, so a test can
    // make several offers in a row. A tile in slot s gets image 100 - s, which lets a test tell
    // afterwards which slot a discard came from. The index is taken after the offer is fed, so
    // Sent() covers the answers to the latest offer alone.
    void Offer(std::vector<int16_t> codes, uint8_t bits) {
        SeatHand& me = c().R.Table.Seats[0];
        me.HandCount = 0;
        for (int16_t code : codes) {
            const int s = me.HandStart + me.HandCount;
            me.Slots[At(s)] = TileSlot{1, code, static_cast<int16_t>(100 - s)};
            ++me.HandCount;
        }
        rig.Feed(wire::msg::ClaimOffer(kMaskAt[0], bits, 5), 100);
        mark = rig.socket.SentPackets().size();
    }
    // Reduces each packet to command, value 0 and value 3. Keep-alives are dropped because they
    // depend on how long the clock ran, not on the offer.
    std::vector<std::array<int, 3>> Sent() {
        std::vector<std::array<int, 3>> out;
        const auto all = rig.socket.SentPackets();
        for (std::size_t i = mark; i < all.size(); ++i) {
            const auto v = wire::msg::ReadClient(all[i]);
            if (v.Command != wire::cmd::KeepAlive) out.push_back({v.Command, v.Values[0], v.Values[3]});
        }
        return out;
    }
    std::size_t mark = 0;
};

const std::vector<int16_t> kThirteen = {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x41, 0x42, 0x43, 0x21, 0x22, 0x23, 0x15};

TEST_F(AutoPlayTest, AClaimOfferThatTimesOutSendsOnePass) {
    Offer(kThirteen, 0x09);
    // Ten seconds outlasts the countdown even if the client raises the offered five seconds, as
    // the hand flow tests show it doing for an offer of two, which starts at eight.
    rig.pump.RunFor(10000);
    EXPECT_EQ(Sent(), (std::vector<std::array<int, 3>>{{7, 1, 0}}));
    EXPECT_EQ(c().R.Table.ActionLock, 3);
}

// With fourteen tiles the pass alone isn't enough, since the user still has to discard. The order
// counts: first the pass, then the discard, whose value 0x4017 carries tile 0x17 in its low byte.
TEST_F(AutoPlayTest, AnOwnTurnThatTimesOutPassesAndDiscardsTheDrawnTile) {
    auto fourteen = kThirteen;
    fourteen.push_back(0x17);
    Offer(fourteen, 0x20);
    rig.pump.RunFor(10000);
    EXPECT_EQ(Sent(), (std::vector<std::array<int, 3>>{{7, 1, 0}, {2, 0, 0x4017}}));
    EXPECT_EQ(c().R.Table.Seats[0].HandCount, 13);
    // Hands start at slot 4, so the fourteenth tile lies in slot 17 and has image 83. This shows
    // that the drawn tile itself left, not another one.
    EXPECT_EQ(c().R.Table.LastDiscardImage, 100 - (4 + 13));
}

// The limit is on timeouts in a row. Two pass without effect, a click clears the count, two more
// pass again, and only the next one, the fifth in all but the third since the click, turns the
// mode on.
TEST_F(AutoPlayTest, TheThirdTimeOutInARowSwitchesTheModeOn) {
    ASSERT_EQ(c().R.Auto.TimeoutLimit, 3);
    for (int i = 0; i < 2; ++i) {
        Offer(kThirteen, 0x09);
        rig.pump.RunFor(10000);
    }
    EXPECT_FALSE(c().R.Auto.AutoPlayMode);
    // A click in between starts the count again.
    Offer(kThirteen, 0x09);
    InputEvent click;
    click.Kind = InputEvent::Type::Click;
    click.OnForm = &c().F.Main.form;
    click.Target = c().F.Main.Operation[4];
    c().OnInput(click);
    EXPECT_EQ(c().R.Auto.TimeoutCount, 0);
    for (int i = 0; i < 2; ++i) {
        Offer(kThirteen, 0x09);
        rig.pump.RunFor(10000);
    }
    EXPECT_FALSE(c().R.Auto.AutoPlayMode);
    Offer(kThirteen, 0x09);
    rig.pump.RunFor(10000);
    EXPECT_TRUE(c().R.Auto.AutoPlayMode);
    EXPECT_EQ(c().F.Main.form.State, WindowState::Minimised);
    EXPECT_EQ(c().R.Table.TurnSeconds, 0);
    EXPECT_EQ(rig.lobby.posted.back().WParam, 61472);
    // In the mode every offer is answered after one second.
    Offer(kThirteen, 0x09);
    // The run is shorter than the five seconds offered, so the one answer can't be an ordinary
    // timeout.
    rig.pump.RunFor(2500);
    EXPECT_EQ(Sent().size(), 1u);
}

// Buttons 5 and 6 each toggle their own board, and at most one of the two is open.
TEST_F(EndTest, RecordBoardsTakeTurns) {
    InputEvent click;
    click.Kind = InputEvent::Type::Click;
    click.OnForm = &c().F.Main.form;
    const auto press = [&](int button) {
        click.Target = c().F.Main.AnNiu[At(button)];
        c().OnInput(click);
    };
    press(5);
    EXPECT_TRUE(score().form.Visible);
    press(6);  // the history board takes the record board's place
    EXPECT_FALSE(score().form.Visible);
    EXPECT_TRUE(c().F.Hero.form.Visible);
    press(6);
    EXPECT_FALSE(c().F.Hero.form.Visible);
    press(5);
    // Two presses open and close the board again. That they end with it closed also shows that
    // closing the history board did not bring the record board back.
    press(5);
    EXPECT_FALSE(score().form.Visible);
}

TEST_F(EndTest, TheLeaveDialogLeavesOrStays) {
    InputEvent esc;
    esc.Kind = InputEvent::Type::KeyDown;
    esc.OnForm = &c().F.Main.form;
    esc.KeyCode = 27;
    c().OnInput(esc);
    ASSERT_TRUE(c().F.Exit.form.Visible);
    EXPECT_TRUE(c().F.Exit.Label2->Visible);  // a hand is on
    InputEvent click;
    click.Kind = InputEvent::Type::Click;
    click.OnForm = &c().F.Exit.form;
    click.Target = c().F.Exit.pbCancel;
    c().OnInput(click);
    EXPECT_FALSE(c().F.Exit.form.Visible);
    c().OnInput(esc);
    click.Target = c().F.Exit.pbCloseMe;
    // Taken after the dialog is opened for the second time, so the packet found below was sent by
    // the leave button.
    const std::size_t before = rig.socket.SentPackets().size();
    c().OnInput(click);
    const auto sent = rig.socket.SentPackets();
    ASSERT_GT(sent.size(), before);
    // The table status must be the last packet out, before the socket closes.
    EXPECT_EQ(wire::msg::ReadClient(sent.back()).Command, wire::cmd::TableStatus);
    EXPECT_EQ(rig.socket.GetState(), Socket::Closed);
    EXPECT_EQ(rig.lobby.posted.back().WParam, 61728);  // the lobby comes back
    EXPECT_FALSE(rig.host.ended);
    EXPECT_FALSE(std::filesystem::exists(c().records.FilePath()));
}


// The line dropped while the user was deciding on an own turn, and the table came back once the
// hand had ended without it: the offer of the hand that is over is answered by nobody, whatever
// the server sends next.
class RejoinAfterTheHand : public ::testing::Test {
protected:
    void SetUp() override {
        rig.SeatTable(0);
        rig.PlayOpeningTurns();
        // The offer gives eight seconds and only two are run, so the countdown is still going when
        // the line drops. That leaves an unanswered offer which a later timeout could wrongly
        // answer.
        rig.Feed(wire::msg::ClaimOffer(kMaskAt[0], 0x20, 8), 2000);
        ASSERT_TRUE(c().R.Loop.TurnCountdownOn);
        // In automatic play the client would have answered the offer by itself, and the tests
        // would start from a different situation.
        ASSERT_FALSE(c().R.Auto.AutoPlayMode);
        rig.socket.PeerClose();
        const auto rejoinSent = [&] {
            for (const auto& p : rig.socket.SentPackets())
                if (wire::msg::ReadClient(p).Command == wire::cmd::Rejoin) return true;
            return false;
        };
        // The client rejoins on its own; this waits up to 200 × 50 ms, ten seconds, for the
        // packet. A fatal failure here keeps the test body from running.
        for (int i = 0; i < 200 && !rejoinSent(); ++i) rig.pump.RunFor(50);
        ASSERT_TRUE(rejoinSent());
        // Taken after the rejoin request, so that request is not among the packets the tests
        // judge.
        mark = rig.socket.SentPackets().size();
        rig.Feed(wire::msg::RejoinReply(true), 100);
    }
    Client& c() { return *rig.client; }
    // What the table sent since its rejoin, as command × 10 + value 3, keep-alives aside.
    std::vector<int> SentSinceTheRejoin() const {
        std::vector<int> out;
        const auto all = rig.socket.SentPackets();
        for (std::size_t i = mark; i < all.size(); ++i) {
            const auto v = wire::msg::ReadClient(all[i]);
            if (v.Command != wire::cmd::KeepAlive) out.push_back(v.Command * 10 + v.Values[3]);
        }
        return out;
    }
    // Steps the clock until the receive queue is empty, for ten seconds at most, so a queue that
    // never drains fails the test instead of hanging it.
    void TakeEverything() {
        for (int i = 0; i < 100 && c().Net.ReceiveWaiting() > 0; ++i) rig.pump.RunFor(100);
        ASSERT_EQ(c().Net.ReceiveWaiting(), 0);
    }
    Rig rig;
    std::size_t mark = 0;
};

// Between hands the server sends the hand as it ended, then its end and the ready marks: the
// table settles the hand once and counts its continue down, once a second, to one continue.
TEST_F(RejoinAfterTheHand, BetweenHandsTheSettlementAndTheContinueCountdownCome) {
    namespace msg = wire::msg;
    // The user kept thirteen tiles (the server threw the drawn one); the others hold thirteen
    // each, which the end then lays open four at a time.
    rig.Feed(msg::TableRestore(kMaskAt[0], 3, 7, 0x15, 0x44), 100);
    const std::vector<uint8_t> own = {0x81, 0x81, 0x81, 0x81, 0x25, 0x25, 0x25, 0x41, 0x42, 0x43, 0x16, 0x16, 0x17};
    const std::vector<uint8_t> theirs = {0x21, 0x22, 0x23, 0x24, 0x26, 0x27, 0x28, 0x29, 0x11, 0x11, 0x11, 0x12, 0x12};
    for (int pos = 0; pos < 4; ++pos) {
        std::vector<msg::RestoreTile> tiles;
        // The user's tiles carry their codes; for the other seats the loop gives only the number
        // of tiles, each with code 0.
        for (uint8_t t : own) tiles.push_back({msg::kRestoreConcealed, static_cast<uint8_t>(pos == 0 ? t : 0)});
        rig.Feed(msg::SeatRestore(kMaskAt[pos], 6, 60, 120, tiles), 100);
    }
    for (int pos = 1; pos < 4; ++pos)
        for (std::size_t at = 0; at < theirs.size(); at += 4)
            rig.Feed(msg::RevealHands(kMaskAt[pos], std::span(theirs).subspan(at, std::min<std::size_t>(4, theirs.size() - at))), 50);
    const int32_t rounds[4] = {-4, 12, -4, -4};
    for (int pos = 0; pos < 4; ++pos) rig.Feed(msg::SeatTally(kMaskAt[pos], {rounds[pos], rounds[pos], false, false}), 50);
    for (int pos = 0; pos < 4; ++pos) {
        msg::RecordFields f;
        f.CoinsChange = rounds[pos];
        f.BaseStake = 1;
        rig.Feed(msg::SettlementRecord(kMaskAt[pos], f), 50);
    }
    rig.Feed(msg::TableStatusHandOver(false, 0), 50);
    for (int seat = 1; seat < 4; ++seat) rig.Feed(msg::ReadyMark(Rig::Account(seat)), 50);
    TakeEverything();

    // One history row is filed per settlement, so a count of one rules out both a missed and a
    // repeated settlement.
    EXPECT_EQ(c().F.Hero.Num->Items.size(), 1u) << "the hand settled more than once, or not at all";
    EXPECT_EQ(c().F.Score.State[4]->Items.back(), "最终分：-4金币");
    EXPECT_EQ(c().F.Main.Sysmsg[0]->Items, std::vector<std::string>{"请点击【继续】按钮继续游戏！"});
    ASSERT_TRUE(c().R.Loop.ContinueCountdownOn);
    rig.pump.RunFor(6000);
    EXPECT_TRUE(c().F.Main.Number->Visible);
    // Counting once a second takes about six off in this time, while two counters running at once
    // would take about twelve.
    EXPECT_GE(c().R.Table.TurnCountdown, 5) << "the continue counts down faster than once a second";
    // Together with the six seconds before, this passes the twelve after which an untouched prompt
    // continues by itself.
    rig.pump.RunFor(8000);
    EXPECT_EQ(SentSinceTheRejoin(), std::vector<int>{wire::cmd::TableStatus * 10 + 1}) << "only the continue goes out";
}

// At the start of a hand the line missed, before its deal, the server sends the game's start
// and the hand's: the table starts the hand, and sends nothing for the one that is over.
TEST_F(RejoinAfterTheHand, AtTheNextHandsStartTheHandStarts) {
    rig.Feed(wire::msg::TableStatusStarted(kMaskAt[1], 0x12345680), 100);
    rig.Feed(wire::msg::HandStart(kMaskAt[1], {2, 3, 4, 5}, false), 3000);
    TakeEverything();
    // The hand played before the line dropped was the first, so the new start makes two even
    // though the old hand was never settled here.
    EXPECT_EQ(c().R.Hand.HandsPlayed, 2);
    EXPECT_TRUE(c().R.Loop.HandInProgress);
    // Fifteen seconds is well past the old offer's eight, so a countdown still alive from it would
    // have sent its pass by now.
    rig.pump.RunFor(15000);
    EXPECT_EQ(SentSinceTheRejoin(), std::vector<int>{}) << "the old offer was answered";
}

}  // namespace
}  // namespace tg::test
