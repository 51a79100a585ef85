// Reaching the server through a SOCKS5 proxy, and coming back after the line drops, on virtual
// time: the handshake's steps and refusals, replies split or joined with game bytes, a silent
// proxy, the reconnect run's attempts and its end.

#include <gtest/gtest.h>

#include "fakes.h"
#include "wire/lobby_bus.h"

namespace tg::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Version 5, then two methods offered: 0 for no authentication and 2 for user name and password.
// The proxy's answer picks one of them, or 255 for neither.
const Bytes kGreeting{5, 2, 0, 2};
// The port goes high byte first: 31 * 256 + 65 = 8001. Address and port must match the ones
// ProxyLine puts in the start line, or the handshake comparisons fail.
const Bytes kConnectRequest{5, 1, 0, 1, 10, 1, 2, 3, 31, 65};  // 10.1.2.3:8001
// The second byte, 0, reports success. The reply is ten bytes long, and the tests rely on the
// client consuming exactly these before it reads game data.
const Bytes kTunnelOpen{5, 0, 0, 1, 127, 0, 0, 1, 0x1F, 0x90};

std::string ProxyLine(const std::string& user, const std::string& password) {
    return "alice$key123$10.1.2.3$8001$Room 1$5$127.0.0.1$1080$" + user + "$" + password + "$$$$$$";
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Replies arrive 100 ms apart, each after the client has had time to send what it answers.
void Answer(Rig& rig, const std::vector<Bytes>& replies) {
    // The delay grows before each use: two replies are given 100 and 200, and the pump then runs
    // 700 ms, which leaves 500 ms for the client to react to the last one.
    int64_t at = 0;
    for (const Bytes& r : replies) rig.socket.Deliver(r, at += 100);
    rig.pump.RunFor(at + 500);
}

TEST(ProxyHandshake, StepsFollowTheRepliesToTheTunnelOrARefusal) {
    // The user name and password message: version 1, then each text behind its length byte. Empty
    // credentials therefore shrink to {1, 0, 0}, as the third case below expects.
    const Bytes auth{1, 4, 'U', 'S', 'E', 'R', 4, 'P', 'A', 'S', 'S'};
    struct Case {
        const char* name;
        const char* user;
        const char* password;
        std::vector<Bytes> replies;
        Bytes sent;           // the handshake's bytes, in order
        const char* refusal;  // nullptr: the tunnel opens and the login follows
    };
    // A reply of {5, 2} asks for credentials and {1, 0} accepts them. The split case cuts the
    // ten-byte tunnel reply into 3, 6 and 1 bytes, so the client has to collect a reply before
    // acting on it. In the last case the two bytes {5, 5} are enough for a refusal.
    const Case cases[] = {
        {"no authentication asked", "USER", "PASS", {{5, 0}, kTunnelOpen},
         Join({kGreeting, kConnectRequest}), nullptr},
        {"user name and password", "USER", "PASS", {{5, 2}, {1, 0}, kTunnelOpen},
         Join({kGreeting, auth, kConnectRequest}), nullptr},
        {"empty credentials still answer the method", "", "", {{5, 2}, {1, 0}, kTunnelOpen},
         Join({kGreeting, {1, 0, 0}, kConnectRequest}), nullptr},
        {"every reply split over arrivals", "USER", "PASS",
         {{5}, {2}, {1}, {0}, {5, 0, 0}, {1, 127, 0, 0, 1, 0x1F}, {0x90}},
         Join({kGreeting, auth, kConnectRequest}), nullptr},
        {"no acceptable method", "USER", "PASS", {{5, 255}}, kGreeting, "请求代理失败！"},
        {"wrong password", "USER", "PASS", {{5, 2}, {1, 1}}, Join({kGreeting, auth}),
         "代理服务器用户验证失败！"},
        {"server unreachable from the proxy", "USER", "PASS", {{5, 0}, {5, 5}},
         Join({kGreeting, kConnectRequest}), "通过代理连接主站失败！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.Start(ProxyLine(c.user, c.password));
        Answer(rig, c.replies);
        Client& client = *rig.client;
        EXPECT_EQ(rig.socket.ConnectedHost, "127.0.0.1");
        EXPECT_EQ(rig.socket.ConnectedPort, 1080);
        const Bytes& sent = rig.socket.SentBytes();
        // This has to stop the test when too little was sent, because the next line forms an
        // iterator c.sent.size() bytes into the buffer.
        ASSERT_GE(sent.size(), c.sent.size());
        // Only the front is compared here, since on success the login packet follows the handshake
        // in the same byte stream.
        EXPECT_EQ(Bytes(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(c.sent.size())), c.sent);
        const std::vector<std::string>& line = client.F.Main.Sysmsg[0]->Items;
        if (c.refusal) {
            EXPECT_EQ(sent.size(), c.sent.size());  // no login
            ASSERT_EQ(rig.box.shown.size(), 1u);
            EXPECT_EQ(rig.box.shown[0].first, c.refusal);
            // Comparing the whole list also proves that no other line, such as the success text,
            // was written before the refusal.
            EXPECT_EQ(line, std::vector<std::string>{c.refusal});
            EXPECT_EQ(rig.socket.GetState(), Socket::Closed);
            EXPECT_FALSE(client.R.Settings.LoginInFlight);
            EXPECT_FALSE(client.F.Main.TimerBong.Enabled());
        } else {
            // Exactly one packet may follow the handshake. Without authentication that makes 4 +
            // 10 + kPacketSize bytes, so a login sent twice or too early would show.
            ASSERT_EQ(sent.size(), c.sent.size() + wire::kPacketSize);
            EXPECT_TRUE(std::equal(client.R.Settings.LoginPacket.begin(), client.R.Settings.LoginPacket.end(),
                                   sent.end() - static_cast<std::ptrdiff_t>(wire::kPacketSize)));
            EXPECT_TRUE(rig.box.shown.empty());
            EXPECT_EQ(line, std::vector<std::string>{"连接代理服务器成功！"});
            EXPECT_TRUE(client.Net.TransportReady);
            EXPECT_TRUE(client.F.Main.TimerBong.Enabled());
            EXPECT_EQ(rig.lobby.MessagesTo("可喜棋苑"), std::vector<int>{wire::wm::Clear});
        }
    }
}

TEST(ProxyHandshake, GameBytesThatComeWithTheLastReplyAreTheGamesOwn) {
    Rig rig;
    rig.Start(ProxyLine("", ""));
    const wire::PacketBytes reply = wire::msg::LoginReply(wire::msg::kLoginAccepted, 3, 4, "");
    // The proxy's reply and the server's first packet in one arrival, then nothing more.
    Answer(rig, {{5, 0}, Join({kTunnelOpen, Bytes(reply.begin(), reply.end())})});
    // The login reply arrived behind the tunnel reply and no later arrival prompts another read,
    // so this holds only if the client goes on to parse the bytes left over from the handshake.
    EXPECT_TRUE(rig.client->R.Loop.LoggedIn);
    EXPECT_EQ(rig.client->Net.ReceiveWaiting(), 0);
}

TEST(ProxyHandshake, ASilentOrMissingProxyEndsInAMessageNotAHang) {
    struct Case {
        const char* name;
        bool refuseConnection;
        std::vector<Bytes> replies;
        // quietMs is a length of time run after the start, during which no message may appear;
        // messageByMs is a point on the virtual clock by which it must have. Together they bracket
        // the wait, for example between 9500 and 10500 ms.
        int64_t quietMs, messageByMs;
        const char* message;
    };
    const Case cases[] = {
        {"nobody listens", true, {}, 0, 1000, "连接代理服务器失败！"},
        {"no answer to the greeting", false, {}, 9500, 10500, "代理服务器没有应答！"},
        {"no answer to the connect request", false, {{5, 0}}, 9500, 10700, "代理服务器没有应答！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // This must be set before Start, so that the very first connection already meets the
        // refusal.
        rig.socket.RefuseConnections = c.refuseConnection;
        rig.Start(ProxyLine("", ""));
        int64_t at = 0;
        for (const Bytes& r : c.replies) rig.socket.Deliver(r, at += 100);
        rig.pump.RunFor(c.quietMs);
        EXPECT_TRUE(rig.box.shown.empty());
        rig.pump.RunUntil(c.messageByMs);
        ASSERT_EQ(rig.box.shown.size(), 1u);
        EXPECT_EQ(rig.box.shown[0].first, c.message);
        EXPECT_NE(rig.socket.GetState(), Socket::Connected);
        // Thirty seconds is about three times the wait for an answer, so a timeout left armed
        // would show its message again within it.
        rig.pump.RunFor(30000);
        EXPECT_EQ(rig.box.shown.size(), 1u);  // said once
        EXPECT_FALSE(rig.host.ended);         // the table stays, and its exit button works
    }
}

// A proxy that will not take the table through is no dead end: once the user has read why in
// a box with the table's name on it, the table empties itself, steps aside and brings the lobby
// back, and its log says why; sent again by the lobby, it tries again.
TEST(ProxyHandshake, AFailedAttemptTakesTheTableBackToTheLobby) {
    struct Case {
        const char* name;
        bool refuseConnection;
        std::vector<Bytes> replies;
        int64_t runMs;
        std::string reason;
    };
    const Case cases[] = {
        {"wrong password", false, {{5, 2}, {1, 1}}, 1000, "代理服务器用户验证失败！"},
        {"no acceptable method", false, {{5, 255}}, 1000, "请求代理失败！"},
        {"server unreachable from the proxy", false, {{5, 0}, {5, 5}}, 1000, "通过代理连接主站失败！"},
        {"nobody listens", true, {}, 1000, "连接代理服务器失败！"},
        {"a silent proxy", false, {}, 11000, "代理服务器没有应答！"},
    };
    const auto restores = [](const Rig& rig) {
        int n = 0;
        for (const FakeLobby::Posted& p : rig.lobby.posted)
            n += p.Message == wire::wm::SysCommand && p.WParam == wire::wm::ScRestore;
        return n;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Rig rig;
        rig.socket.RefuseConnections = k.refuseConnection;
        int restoresWhileUp = -1;
        std::string seatWhileUp;
        rig.box.OnShow = [&] {
            restoresWhileUp = restores(rig);
            seatWhileUp = rig.client->R.Table.Seats[0].Name;
        };
        ::testing::internal::CaptureStderr();
        rig.Start(ProxyLine("USER", "PASS"));
        int64_t at = 0;
        for (const Bytes& r : k.replies) rig.socket.Deliver(r, at += 100);
        rig.pump.RunFor(k.runMs);
        const std::string said = ::testing::internal::GetCapturedStderr();
        Client& client = *rig.client;

        ASSERT_EQ(rig.box.shown.size(), 1u);
        EXPECT_EQ(rig.box.shown[0], (std::pair<std::string, std::string>{k.reason, "金鸡报晓局"}));
        // The table is still there while the user reads the box; then it is emptied, the
        // lobby comes back, and the message line keeps the reason.
        EXPECT_EQ(restoresWhileUp, 0);
        EXPECT_EQ(seatWhileUp, "alice");
        EXPECT_EQ(restores(rig), 1);
        EXPECT_EQ(client.F.Main.form.State, WindowState::Minimised);
        EXPECT_TRUE(client.R.Table.Seats[0].Name.empty());
        EXPECT_EQ(client.F.Main.Sysmsg[0]->Items, std::vector<std::string>{k.reason});
        EXPECT_NE(said.find("TableGame: back to the lobby: " + k.reason + "\n"), std::string::npos) << said;
        EXPECT_FALSE(rig.host.ended);

        const int connects = rig.socket.Connects;
        rig.socket.ForgetSent();
        client.OnLobbyMessage(wire::wm::EndSession, 0, 0);
        rig.pump.RunFor(500);
        EXPECT_EQ(rig.socket.Connects, connects + 1);
        EXPECT_EQ(rig.socket.ConnectedPort, 1080);
        if (!k.refuseConnection) {
            EXPECT_EQ(rig.socket.SentBytes(), kGreeting);
        }
    }
}

// The box lets other events run: a join the lobby asks for meanwhile goes on, and the table
// does not go back to the lobby under it.
TEST(ProxyHandshake, AJoinAskedForWhileTheRefusalIsUpGoesOn) {
    Rig rig;
    rig.Start(ProxyLine("USER", "PASS"));
    rig.box.OnShow = [&] {
        rig.box.OnShow = nullptr;
        rig.socket.ForgetSent();
        rig.client->OnLobbyMessage(wire::wm::EndSession, 0, 0);
        rig.pump.RunFor(100);
    };
    Answer(rig, {{5, 2}, {1, 1}});
    ASSERT_EQ(rig.box.shown.size(), 1u);
    EXPECT_EQ(rig.socket.GetState(), Socket::Connected);
    EXPECT_EQ(rig.socket.SentBytes(), kGreeting);
    EXPECT_EQ(rig.client->R.Table.Seats[0].Name, "alice");  // not emptied under the new attempt
    for (const FakeLobby::Posted& p : rig.lobby.posted) EXPECT_NE(p.Message, wire::wm::SysCommand);
}

// A seated table with a hand under way, whose line then drops.
class ReconnectTest : public ::testing::Test {
protected:
    static constexpr uint16_t kSessionKey = 0x4BEE;
    static constexpr uint32_t kReconnectKey = 0x12345680;  // arrives as 80 56 34 12

    // The session key is written into the packet before it is fed, so both keys reach the client
    // the way the server sends them. The assertions stop a test whose table could not reconnect at
    // all, as its later counts would mean nothing.
    void SetUp() override {
        rig.SeatTable(0);
        wire::PacketBytes started = wire::msg::TableStatusStarted(wire::msg::MaskOf(0), kReconnectKey);
        wire::msg::PutSessionKey(started, kSessionKey);
        rig.Feed(started);
        ASSERT_TRUE(c().R.Rejoin.ReconnectAllowed);
        ASSERT_EQ(c().Net.ReconnectKey, kReconnectKey);
    }
    Client& c() { return *rig.client; }
    // Connects also counts the connection that seated the table, so attempts are measured from a
    // value taken just before the drop.
    std::size_t ConnectsSince(int before) const { return static_cast<std::size_t>(rig.socket.Connects - before); }
    // Packets before the given index belong to the time before the drop and are skipped; of the
    // later ones, a single rejoin command is enough.
    bool RejoinSent(std::size_t packetsBefore) const {
        const auto sent = rig.socket.SentPackets();
        for (std::size_t i = packetsBefore; i < sent.size(); ++i)
            if (wire::msg::ReadClient(sent[i]).Command == wire::cmd::Rejoin) return true;
        return false;
    }

    Rig rig;
};

TEST_F(ReconnectTest, TwentyOneAttemptsThreeSecondsApartThenTheTableGivesUp) {
    const int before = rig.socket.Connects;
    rig.socket.RefuseConnections = true;
    const int64_t dropped = rig.pump.NowMs();
    rig.socket.PeerClose();
    // 3300 ms lies after the first attempt, due at about 3000, and before the second at about
    // 6000, so exactly one is expected.
    rig.pump.RunFor(3300);
    ASSERT_EQ(ConnectsSince(before), 1u);
    EXPECT_EQ(c().F.Main.Sysmsg[0]->Items, std::vector<std::string>{"正在重新连接服务器..."});
    EXPECT_FALSE(c().F.Reconnecting.form.Visible);  // the run needs no answer from the user
    // The last of 21 attempts comes at about 3000 + 20 * 3000 = 63000 ms, and the table gives up
    // one interval later, near 66000. The two checks at 65900 and 66300 enclose that moment.
    rig.pump.RunUntil(dropped + 65900);
    EXPECT_TRUE(rig.box.shown.empty());
    rig.pump.RunUntil(dropped + 66300);

    ASSERT_EQ(ConnectsSince(before), 21u);
    const auto& times = rig.socket.ConnectTimes;
    // ConnectTimes holds the earlier connection too, so the run's attempts are its last 21
    // entries.
    const std::size_t first = times.size() - 21;
    EXPECT_GE(times[first] - dropped, 3000);
    EXPECT_LE(times[first] - dropped, 3150);
    for (std::size_t i = first + 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], 3000) << i;
    ASSERT_EQ(rig.box.shown.size(), 1u);
    EXPECT_EQ(rig.box.shown[0].first, "重连失败，请检查您的网络！");
    EXPECT_TRUE(rig.host.ended);
    EXPECT_FALSE(rig.lobby.MessagesTo("可喜棋苑").empty());  // the lobby was brought back
}

TEST_F(ReconnectTest, ARejoinAcceptedOnTheFifthAttemptEndsTheRunWithTheKeysInPlace) {
    // Half a packet was on its way when the line dropped.
    const wire::PacketBytes cut = wire::msg::ReadyMark("bob");
    rig.socket.Deliver(Bytes(cut.begin(), cut.begin() + 100));
    // The 100 bytes must have reached the client before the line closes, otherwise there would be
    // no half packet to discard.
    rig.pump.RunFor(200);
    const int before = rig.socket.Connects;
    const std::size_t packetsBefore = rig.socket.SentPackets().size();
    rig.socket.RefuseConnections = true;
    rig.socket.PeerClose();
    // Small steps stop the loop soon after the fourth refused attempt, well before the fifth is
    // due 3000 ms later. Only then are connections allowed, which makes the fifth the first to
    // succeed.
    for (int i = 0; i < 400 && ConnectsSince(before) < 4; ++i) rig.pump.RunFor(50);
    rig.socket.RefuseConnections = false;
    for (int i = 0; i < 200 && !RejoinSent(packetsBefore); ++i) rig.pump.RunFor(50);
    ASSERT_TRUE(RejoinSent(packetsBefore));
    EXPECT_EQ(ConnectsSince(before), 5u);
    EXPECT_EQ(c().R.Rejoin.ReconnectAttempts, 5);

    // The rejoin packet is the login packet with command 28 and the two keys in their places.
    EXPECT_EQ(rig.socket.SentPackets().back(), wire::msg::Rejoin("alice", "key123", kSessionKey, kReconnectKey));
    const auto fields = wire::msg::ReadLogin(rig.socket.SentPackets().back());
    ASSERT_TRUE(fields);
    EXPECT_TRUE(fields->Rejoin);
    EXPECT_EQ(fields->SessionKey, kSessionKey);
    EXPECT_EQ(fields->ReconnectKey, kReconnectKey);

    // The server's answer is read from its own first byte: the cut packet's half is gone.
    rig.Feed(wire::msg::RejoinReply(true), 3500);
    EXPECT_TRUE(c().R.Loop.LoggedIn);
    EXPECT_EQ(c().F.Main.Sysmsg[0]->Items, std::vector<std::string>{"正在重连服务器，请等待...！"});
    EXPECT_FALSE(c().R.Rejoin.RunActive);
    EXPECT_FALSE(c().F.Reconnecting.TimerCount.Enabled());
    // Twenty seconds would hold six more attempts at 3000 ms each, so an unchanged count shows
    // that the run has really stopped.
    rig.pump.RunFor(20000);
    EXPECT_EQ(ConnectsSince(before), 5u);
    EXPECT_FALSE(rig.host.ended);
}

TEST_F(ReconnectTest, ALineThatComesUpAndDropsAgainKeepsCountingItsAttempts) {
    // Every connection stays up long enough to end a run, and drops before the server has
    // answered the rejoin: the attempts add up across the runs, and the table still gives up.
    const int before = rig.socket.Connects;
    // The capture copies the old handler before the assignment replaces it, and the new one calls
    // it first, so the rig's own reaction to a connection is kept.
    rig.socket.OnConnect = [this, inner = rig.socket.OnConnect] {
        if (inner) inner();
        rig.pump.At(3200, [this] { rig.socket.PeerClose(); });
    };
    rig.socket.PeerClose();
    // A round takes about 3000 ms of waiting and 3200 ms of open line, so 21 rounds need roughly
    // 130 seconds and 160000 ms leaves room for the end.
    rig.pump.RunFor(160000);
    EXPECT_TRUE(rig.host.ended);
    EXPECT_EQ(ConnectsSince(before), 21u);
    ASSERT_FALSE(rig.box.shown.empty());
    EXPECT_EQ(rig.box.shown.back().first, "重连失败，请检查您的网络！");
}

TEST_F(ReconnectTest, LeavingTheTableEndsTheRun) {
    const int before = rig.socket.Connects;
    rig.socket.RefuseConnections = true;
    rig.socket.PeerClose();
    rig.pump.RunFor(7000);
    ASSERT_EQ(ConnectsSince(before), 2u);
    c().session.LeaveDialogLeave();  // the leave dialog's button
    // A full run gives up after about 66 seconds, so 80 more seconds would reveal both a further
    // attempt and the final message if leaving had not cancelled them.
    rig.pump.RunFor(80000);
    EXPECT_EQ(ConnectsSince(before), 2u);
    EXPECT_TRUE(rig.box.shown.empty());
    EXPECT_FALSE(rig.host.ended);  // back in the lobby, the table waits for its next seat
    EXPECT_FALSE(c().R.Rejoin.ReconnectAllowed);
}

// The accepted rejoin answers the login under way: the lobby's 离开 between hands is a leave
// again, and its 进入游戏 after that logs in to a new table, directly and through the proxy alike.
TEST(RejoinAccepted, TheLobbyCanTakeTheTableAwayAndBringItBack) {
    for (bool proxy : {false, true}) {
        SCOPED_TRACE(proxy ? "through the proxy" : "direct");
        Rig rig;
        Client& c = *rig.client;
        const auto accepted = wire::msg::LoginReply(wire::msg::kLoginAccepted, 3, 4, "");
        if (proxy) {
            rig.Start(ProxyLine("", ""));
            Answer(rig, {{5, 0}, kTunnelOpen, Bytes(accepted.begin(), accepted.end())});
        } else {
            rig.Start();
            rig.LogIn();
        }
        ASSERT_TRUE(c.R.Rejoin.ReconnectAllowed);
        c.R.Table.Seats[0].SeatMask = 4;

        rig.socket.PeerClose();
        rig.pump.RunFor(3300);
        if (proxy) Answer(rig, {{5, 0}, kTunnelOpen});
        rig.pump.RunFor(500);
        ASSERT_TRUE(c.R.Settings.LoginInFlight);  // the rejoin is out
        rig.Feed(wire::msg::RejoinReply(true), 1000);
        ASSERT_TRUE(c.R.Loop.LoggedIn);
        EXPECT_FALSE(c.R.Settings.LoginInFlight);

        rig.lobby.posted.clear();
        rig.socket.ForgetSent();
        c.OnLobbyMessage(771, 0, 0);
        EXPECT_EQ(rig.lobby.MessagesTo("可喜棋苑"), std::vector<int>{wire::wm::User});
        auto sent = rig.socket.SentPackets();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), wire::msg::Leave(4));
        EXPECT_EQ(rig.socket.GetState(), Socket::Closed);
        EXPECT_EQ(c.F.Main.form.State, WindowState::Minimised);

        // The seat the rejoin took back is given up: a new table takes a login, not a rejoin.
        rig.socket.ForgetSent();
        c.OnLobbyMessage(22, 0, 0);
        if (proxy) Answer(rig, {{5, 0}, kTunnelOpen});
        rig.pump.RunFor(500);
        const Bytes& bytes = rig.socket.SentBytes();
        ASSERT_GE(bytes.size(), wire::kPacketSize);
        wire::PacketBytes login;
        std::copy(bytes.end() - static_cast<std::ptrdiff_t>(wire::kPacketSize), bytes.end(), login.begin());
        EXPECT_EQ(login, wire::msg::Login("alice", "key123"));
        EXPECT_FALSE(rig.host.ended);
    }
}

TEST(ReconnectThroughProxy, EveryAttemptShakesHandsWithTheProxyAgain) {
    Rig rig;
    rig.Start(ProxyLine("", ""));
    const wire::PacketBytes accepted = wire::msg::LoginReply(wire::msg::kLoginAccepted, 3, 4, "");
    Answer(rig, {{5, 0}, kTunnelOpen, Bytes(accepted.begin(), accepted.end())});
    Client& c = *rig.client;
    ASSERT_TRUE(c.R.Loop.LoggedIn);
    ASSERT_TRUE(c.R.Rejoin.ReconnectAllowed);

    const int before = rig.socket.Connects;
    // The first login's bytes are dropped here, so that what SentBytes returns below starts with
    // the second connection's greeting.
    rig.socket.ForgetSent();
    rig.socket.PeerClose();
    rig.pump.RunFor(3300);
    ASSERT_EQ(rig.socket.Connects - before, 1);
    EXPECT_EQ(rig.socket.ConnectedHost, "127.0.0.1");
    EXPECT_EQ(rig.socket.ConnectedPort, 1080);
    // Just the greeting may be out at this point: the connect request has to wait for the proxy's
    // choice of method, on a reconnect as on the first connection.
    EXPECT_EQ(rig.socket.SentBytes(), kGreeting);
    Answer(rig, {{5, 0}, kTunnelOpen});
    const Bytes& sent = rig.socket.SentBytes();
    // The handshake's 4 + 10 bytes and one packet. The size is asserted before the packet is
    // copied from the tail, which needs at least kPacketSize bytes.
    ASSERT_EQ(sent.size(), kGreeting.size() + kConnectRequest.size() + wire::kPacketSize);
    wire::PacketBytes rejoin;
    std::copy(sent.end() - static_cast<std::ptrdiff_t>(wire::kPacketSize), sent.end(), rejoin.begin());
    EXPECT_EQ(wire::msg::ReadClient(rejoin).Command, wire::cmd::Rejoin);
    EXPECT_TRUE(rig.box.shown.empty());

    rig.Feed(wire::msg::RejoinReply(true), 3500);
    EXPECT_TRUE(c.R.Loop.LoggedIn);
    EXPECT_FALSE(c.R.Rejoin.RunActive);
    rig.pump.RunFor(10000);
    EXPECT_EQ(rig.socket.Connects - before, 1);
}

}  // namespace
}  // namespace tg::test
