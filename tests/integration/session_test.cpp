// The login reply and the conversation with the lobby window.

#include <gtest/gtest.h>

#include "fakes.h"

namespace tg::test {
namespace {

constexpr const char* kLobby = "可喜棋苑";

// The reply's 3 becomes the timeout limit and its 4 the turn time of 8 seconds. The byte is then
// overwritten with 0x34, whose low nibble is still 4; doubling the whole byte would give 104.
TEST(LoginReply, AcceptedLoginFillsTheWelcomeAndTiming) {
    Rig rig;
    rig.Start();
    rig.RunToLogin();
    const std::string ad = "http://ad.example/p";
    auto reply = wire::msg::LoginReply(wire::msg::kLoginAccepted, 3, 4, ad);  // 4 -> 8 seconds
    wire::PutValue(reply, 1, 0x34);  // only the low nibble counts
    rig.socket.DeliverPacket(reply);
    rig.pump.RunFor(200);
    Client& c = *rig.client;
    EXPECT_TRUE(c.R.Loop.LoggedIn);
    EXPECT_FALSE(c.R.Settings.LoginInFlight);
    EXPECT_EQ(c.R.Auto.TimeoutLimit, 3);
    EXPECT_EQ(c.R.Table.TurnSeconds, 8);
    EXPECT_TRUE(c.R.Rejoin.ReconnectAllowed);
    EXPECT_TRUE(c.F.Main.TimerKeepAlive.Enabled());
    EXPECT_EQ(c.F.Main.Sysmsg[0]->Items, std::vector<std::string>{"连接服务器成功！"});
    ASSERT_EQ(c.F.Main.Sysmsg[1]->Items.size(), 1u);
    EXPECT_EQ(c.F.Main.Sysmsg[1]->Items[0].rfind("欢迎进入可喜游戏中心 ", 0), 0u);
    EXPECT_TRUE(c.F.Main.WebBrowser1->Visible);
    EXPECT_EQ(rig.web1.navigated, std::vector<std::string>{ad});
    // The shuffle advertisement has no field of its own in the reply; its address is the login
    // advertisement's with a suffix added.
    EXPECT_EQ(c.R.Seating.ShuffleAdUrl, ad + ".gamead");
    // The page loads: the panel comes up beside the mascot. A failure keeps it hidden for the
    // rest of the run, even when a later page loads.
    rig.web1.OnDocumentComplete("Ad");
    EXPECT_TRUE(c.F.Main.WebBrowser1->Visible);
    EXPECT_FLOAT_EQ(c.F.Main.WebBrowser1->Left, c.F.Main.Bird->Left + 2);
    rig.web1.OnNavigateError();
    EXPECT_FALSE(c.F.Main.WebBrowser1->Visible);
    rig.web1.OnDocumentComplete("Ad");
    EXPECT_FALSE(c.F.Main.WebBrowser1->Visible);
    // The list is compared whole, so an extra message to the lobby or a changed order fails too.
    EXPECT_EQ(rig.lobby.MessagesTo(kLobby), (std::vector<int>{22, 771}));
}

// Result 2 has a text of its own; 0 and 7 share the general one, 7 standing for codes without
// special handling. Each refusal ends the program, hence a fresh rig per case.
TEST(LoginReply, RefusalsTellTheLobbyAndEnd) {
    struct Case {
        int16_t result;
        std::string text;
    };
    const Case cases[] = {{2, "启动游戏失败，请重新在大厅就座后进入游戏！"},
                          {0, "验证错误，请重新登陆游戏！"},
                          {7, "验证错误，请重新登陆游戏！"}};
    for (const Case& k : cases) {
        Rig rig;
        rig.Start();
        rig.RunToLogin();
        rig.socket.DeliverPacket(wire::msg::LoginReply(k.result, 0, 0, ""));
        rig.pump.RunFor(200);
        EXPECT_TRUE(rig.host.ended) << k.result;
        EXPECT_EQ(rig.client->F.Main.Sysmsg[0]->Items, std::vector<std::string>{k.text});
        const auto messages = rig.lobby.MessagesTo(kLobby);
        ASSERT_EQ(messages.size(), 3u);
        // The message at index 0 is left unchecked. The two after it have to come in this order:
        // 22 first, then the system command that brings the lobby's window back.
        EXPECT_EQ(messages[1], 22);
        EXPECT_EQ(messages[2], 274);  // restored
        EXPECT_FALSE(rig.client->R.Loop.LoggedIn);
    }
}

// The key's four bytes all differ, so a copy that was cut short or had its bytes swapped would not
// match.
TEST(GameStarted, RestoresTheTableAndKeepsTheReconnectKey) {
    Rig rig;
    rig.Start();
    rig.LogIn();
    rig.socket.DeliverPacket(wire::msg::TableStatusStarted(8, 0x12345680u));
    rig.pump.RunFor(200);
    Client& c = *rig.client;
    EXPECT_EQ(c.F.Main.form.State, WindowState::Normal);
    EXPECT_EQ(c.Net.ReconnectKey, 0x12345680u);
    EXPECT_EQ(c.F.Main.Zhuang->Caption, "东");
    const auto& last = rig.lobby.posted.back();
    EXPECT_EQ(last.Message, 274);
    // 274 is WM_SYSCOMMAND and 61472 is SC_MINIMIZE. Reading the last message posted also fixes
    // the order: nothing may be sent to the lobby after it.
    EXPECT_EQ(last.WParam, 61472);  // the lobby is minimised
}

// The user is logged in but no table is seated. SetUp writes seat mask 4 by hand, which the leave
// packet has to carry, and clears the posted messages so that LastReply sees only answers to the
// test's own messages.
class LobbyMessages : public ::testing::Test {
protected:
    void SetUp() override {
        rig.Start();
        rig.LogIn();
        client().R.Table.Seats[0].SeatMask = 4;
        rig.lobby.posted.clear();
    }
    Client& client() { return *rig.client; }
    // -1 means that nothing has been posted since the list was last cleared.
    int LastReply() { return rig.lobby.posted.empty() ? -1 : rig.lobby.posted.back().Message; }
    // A leave is a TableStatus packet from seat 4 whose fourth value is 0. The search covers
    // everything sent since the last ForgetSent, so an old leave packet would still count.
    bool LeavePacketSent() {
        for (const auto& p : rig.socket.SentPackets()) {
            const auto v = wire::msg::ReadClient(p);
            if (v.Command == wire::cmd::TableStatus && v.Seat == 4 && v.Values[3] == 0) return true;
        }
        return false;
    }

    Rig rig;
};

// The query is answered with its own number, 1125, while a hand runs and with 1024 when the table
// is free.
TEST_F(LobbyMessages, HandQueryAnswersWhetherAHandRuns) {
    client().R.Loop.HandInProgress = true;
    client().OnLobbyMessage(1125, 0, 0);
    EXPECT_EQ(LastReply(), 1125);
    client().R.Loop.HandInProgress = false;
    client().OnLobbyMessage(1125, 0, 0);
    EXPECT_EQ(LastReply(), 1024);
}

// Two states block the leave, each with its own answer: 1126 for a login in flight, 1125 for a
// running hand. The login flag is cleared before the second half so that the hand alone decides
// there.
TEST_F(LobbyMessages, ClearDuringLoginOrHandStays) {
    client().R.Settings.LoginInFlight = true;
    client().OnLobbyMessage(771, 0, 0);
    EXPECT_EQ(LastReply(), 1126);
    client().R.Settings.LoginInFlight = false;
    client().R.Loop.HandInProgress = true;
    client().OnLobbyMessage(771, 0, 0);
    EXPECT_EQ(LastReply(), 1125);
    EXPECT_FALSE(LeavePacketSent());
    EXPECT_EQ(rig.socket.GetState(), Socket::Connected);
}

// The answer 1024 tells the lobby that the table is free. The program itself keeps running,
// minimised and with its timers stopped, so that a later 22 can join again.
TEST_F(LobbyMessages, ClearBetweenHandsLeavesAndAnswers) {
    client().OnLobbyMessage(771, 0, 0);
    EXPECT_TRUE(LeavePacketSent());
    EXPECT_EQ(LastReply(), 1024);
    EXPECT_EQ(rig.socket.GetState(), Socket::Closed);
    EXPECT_EQ(client().F.Main.form.State, WindowState::Minimised);
    EXPECT_FALSE(client().F.Main.TimerBong.Enabled());
    EXPECT_FALSE(client().F.Main.TimerKeepAlive.Enabled());
    EXPECT_EQ(client().R.Table.Seats[0].SeatMask, 0);
    EXPECT_FALSE(rig.host.ended);
}

// The same number 1024 means something else on the way in: it asks the table to leave, and no
// answer is posted. Reconnecting is switched off, so the closed line is not taken for a lost one.
TEST_F(LobbyMessages, UserMessageLeavesWithoutAnswering) {
    client().OnLobbyMessage(1024, 0, 0);
    EXPECT_TRUE(LeavePacketSent());
    EXPECT_EQ(LastReply(), -1);
    EXPECT_FALSE(client().R.Rejoin.ReconnectAllowed);
}

TEST_F(LobbyMessages, EndSessionJoinsAgainWithoutRestarting) {
    client().OnLobbyMessage(1024, 0, 0);
    // The count is taken after the leave packet has gone, so the entry at this index is the first
    // packet of the new connection, and it has to be the login.
    const std::size_t before = rig.socket.SentPackets().size();
    client().OnLobbyMessage(22, 0, 0);
    EXPECT_TRUE(client().R.Settings.LoginInFlight);
    rig.pump.RunFor(500);
    const auto sent = rig.socket.SentPackets();
    ASSERT_GT(sent.size(), before);
    EXPECT_EQ(sent[before], client().R.Settings.LoginPacket);
    // The first connection was made by LogIn in SetUp, the second by the join.
    EXPECT_EQ(rig.socket.Connects, 2);
    // Equal positions mean that the send queue has been emptied, with nothing of the old session
    // left to go out.
    EXPECT_EQ(client().Net.SendReadPos, client().Net.SendWritePos);
}

// The leave waits for its packet to go out, and the lobby's messages come in meanwhile: a
// join asked for then (the lobby's 进入游戏 pressed at once) goes on once the leave is done,
// on a line of its own, instead of the leave closing the line the join has just opened.
TEST_F(LobbyMessages, AJoinAskedForDuringTheLeaveFollowsIt) {
    for (const int leave : {1024, 771}) {
        SCOPED_TRACE(leave);
        // The join has to be scheduled before the leave is called: that call runs the event loop
        // while it waits for its packet, and the join arrives inside it.
        rig.pump.At(100, [&] { client().OnLobbyMessage(22, 0, 0); });
        // The count is taken anew in each pass, because the second one starts with the connection
        // the first has opened.
        const int connects = rig.socket.Connects;
        client().OnLobbyMessage(leave, 0, 0);
        EXPECT_TRUE(LeavePacketSent());
        rig.pump.RunFor(500);
        EXPECT_EQ(rig.socket.Connects, connects + 1);
        EXPECT_EQ(rig.socket.GetState(), Socket::Connected);
        // The login being the last packet shows that it went out after the leave packet, not
        // before it.
        EXPECT_EQ(rig.socket.SentPackets().back(), client().R.Settings.LoginPacket);
        EXPECT_TRUE(client().R.Settings.LoginInFlight);
        // Seated again, for the next round.
        rig.socket.DeliverPacket(wire::msg::LoginReply(wire::msg::kLoginAccepted, 3, 4, ""));
        rig.pump.RunFor(200);
        client().R.Table.Seats[0].SeatMask = 4;
        // Without this, LeavePacketSent in the second pass would be satisfied by the first pass's
        // packet.
        rig.socket.ForgetSent();
    }
}

TEST_F(LobbyMessages, UnknownMessagesChangeNothing) {
    client().OnLobbyMessage(4242, 1, 2);
    EXPECT_EQ(LastReply(), -1);
    EXPECT_EQ(rig.socket.GetState(), Socket::Connected);
}

// The cases share one rig and their order matters: command 29 brings 0x44, but the key has to stay
// at the 0x33 left by command 200. Only the low byte of the stored key is compared.
TEST(Dispatch, SessionKeyComesFromEveryCommandButTheRejoinReply) {
    Rig rig;
    rig.Start();
    rig.LogIn();
    struct Case {
        int command;
        uint8_t key;
        uint8_t expected;
    };
    const Case cases[] = {{23, 0x11, 0x11}, {45, 0x22, 0x22}, {200, 0x33, 0x33}, {29, 0x44, 0x33}};
    for (const Case& k : cases) {
        auto p = ServerPacket(k.command, 0, {0, 0, 0, k.command == 29 ? int16_t(1) : int16_t(0)});
        wire::msg::PutSessionKey(p, k.key);
        rig.socket.DeliverPacket(p);
        rig.pump.RunFor(200);
        EXPECT_EQ(rig.client->Net.SessionKey & 0xFF, k.expected) << k.command;
    }
    EXPECT_FALSE(rig.host.ended);
}

}  // namespace
}  // namespace tg::test

namespace tg::test {
namespace {

// LogIn has already set LoggedIn, so the first half clears it by hand; otherwise the check could
// not show that the accepted reply sets it. A refused reply ends the program, so each half has its
// own rig.
TEST(Dispatch, RejoinReplyAcceptedOrRefused) {
    {
        Rig rig;
        rig.Start();
        rig.LogIn();
        rig.client->R.Loop.LoggedIn = false;
        rig.socket.DeliverPacket(wire::msg::RejoinReply(true));
        rig.pump.RunFor(200);
        EXPECT_TRUE(rig.client->R.Loop.LoggedIn);
        EXPECT_TRUE(rig.client->R.Hand.Rejoined);
        EXPECT_EQ(rig.client->F.Main.Sysmsg[0]->Items,
                  std::vector<std::string>{"正在重连服务器，请等待...！"});
    }
    {
        Rig rig;
        rig.Start();
        rig.LogIn();
        rig.socket.DeliverPacket(wire::msg::RejoinReply(false));
        rig.pump.RunFor(200);
        ASSERT_EQ(rig.box.shown.size(), 1u);
        EXPECT_EQ(rig.box.shown[0].first, "重连服务器失败，退出后请重新入座！");
        EXPECT_TRUE(rig.host.ended);
        // 61728 is SC_RESTORE: the last thing sent before the end brings the lobby's window back
        // for the user to take a seat again.
        EXPECT_EQ(rig.lobby.posted.back().WParam, 61728);
    }
}

// The packets go one after another to the same table, so a trace left by one of them is still seen
// by the checks at the end.
TEST(Dispatch, PropsTrafficWithoutAPlugInChangesNothing) {
    Rig rig;
    rig.Start();
    rig.LogIn();
    for (int command : {44, 45, 46, 99}) {
        rig.socket.DeliverPacket(ServerPacket(command, 1, {1, 2, 3, 4}));
        rig.pump.RunFor(200);
    }
    EXPECT_FALSE(rig.client->R.Props.NoticeSeen);
    EXPECT_FALSE(rig.host.ended);
    EXPECT_TRUE(rig.box.shown.empty());
}

}  // namespace
}  // namespace tg::test
