// Spectators on the real server process: a spectator's key is minted for one player and is
// checked; the spectator joins the running hand with the player's profile and a restore, then
// follows the player's seat without ever being sent one of the player's concealed tiles; what
// it sends changes nothing; and when the player leaves, it is told so and let go.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "protocol_client.h"
#include "temp_folder.h"
#include "wire/cp936.h"

namespace tg::test {
namespace {

namespace msg = wire::msg;
namespace cmd = wire::cmd;

std::string SpectatorKey(const std::string& name, uint64_t watched) {
    return wire::FreshSpectatorKey(ServerProcess::kSecret, name, watched);
}

// The player: logs in, declines the banker-pulling offers at once (so that the hand reaches
// its deal at the table's pace), then answers nothing (the table plays for it after its first
// time-out, at its first turn) and reads its own stream, keeping its mask and user number.
struct Watched {
    WireClient client;
    uint8_t mask = 0;
    uint64_t userKey = 0;
    bool dealt = false;
    std::vector<std::string> chat;

    void Pump(int ms) {
        for (const int64_t end = NowMs() + ms; NowMs() < end;) {
            auto p = client.Receive(static_cast<int>(std::max<int64_t>(1, end - NowMs())));
            if (!p) return;
            const msg::ServerView v = msg::ReadServer(*p);
            if (v.Command == cmd::UserInfo && v.Seat == 15) userKey = msg::ReadUserInfo(*p).UserKey;
            if (v.Command == cmd::SeatName && msg::ReadAccount(*p) == "alice") mask = v.Seat;
            if (v.Command == cmd::DealTiles) dealt = true;
            if (v.Command == cmd::BankerPull && mask != 0 && v.Seat == mask && (v.Values[1] == 1 || v.Values[1] == 5))
                client.Send(msg::PullAnswer(mask, v.Values[1], false));
            if (v.Command == cmd::ChatLine) chat.push_back(msg::ReadChatText(*p));
        }
    }
};

// What one spectator was sent, command by command.
struct Seen {
    std::vector<wire::PacketBytes> packets;
    bool closed = false;

    void Read(WireClient& c, int ms, const std::function<bool(const wire::PacketBytes&)>& until = {}) {
        for (const int64_t end = NowMs() + ms; NowMs() < end;) {
            auto p = c.Receive(static_cast<int>(std::max<int64_t>(1, end - NowMs())));
            if (!p) {
                closed = c.ServerClosed(0);
                return;
            }
            packets.push_back(*p);
            if (until && until(*p)) return;
        }
    }
    std::vector<wire::PacketBytes> Of(int command) const {
        std::vector<wire::PacketBytes> out;
        for (const auto& p : packets)
            if (msg::ReadServer(p).Command == command) out.push_back(p);
        return out;
    }
};

int LoginResult(WireClient& c) {
    for (int i = 0; i < 5; ++i) {
        auto p = c.Receive(5000);
        if (!p) return -1;
        const msg::ServerView v = msg::ReadServer(*p);
        if (v.Command == cmd::LoginReply) return v.Values[3];
    }
    return -1;
}

class SpectatorServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start({"--fast", "--seed", "21", "--turn-seconds", "3", "--claim-seconds", "1",
                                  "--timeout-limit", "1"}));
        ASSERT_TRUE(alice.client.Connect(server.Port()));
        alice.client.Send(msg::Login("alice", ServerProcess::KeyFor("alice")));
        for (int64_t end = NowMs() + 20000; !alice.dealt && NowMs() < end;) alice.Pump(100);
        ASSERT_TRUE(alice.dealt);
        ASSERT_NE(alice.userKey, 0u);
        ASSERT_NE(alice.mask, 0);
    }
    bool Arrive(WireClient& c, const std::string& name, const std::string& key, const char* from = "127.0.0.1") {
        return c.ConnectFrom(server.Port(), from) && c.Send(msg::Login(name, key));
    }

    TempFolder state{std::string("tg-spectator-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    ServerProcess server{state.Path()};
    Watched alice;
};

TEST_F(SpectatorServer, KeysAreMintedForOnePlayerAndChecked) {
    struct Case {
        const char* what;
        std::string name, key;
        int result;
    };
    const Case cases[] = {
        {"a key minted for someone else", "mallory", SpectatorKey("eve", alice.userKey), msg::kLoginRefused},
        {"a key minted for another player", "eve", "w" + std::to_string(alice.userKey) + "." +
                                                         SpectatorKey("eve", alice.userKey + 1).substr(
                                                             SpectatorKey("eve", alice.userKey + 1).find('.') + 1),
         msg::kLoginRefused},
        {"an ordinary key in the spectator's form", "eve", "w" + std::to_string(alice.userKey) + "." +
                                                               ServerProcess::KeyFor("eve"),
         msg::kLoginRefused},
        {"a player who sits nowhere", "eve", SpectatorKey("eve", alice.userKey + 7), msg::kLoginStartFailed},
        {"a spectator's key that has expired", "eve",
         wire::SpectatorKeyFor(ServerProcess::kSecret, "eve", alice.userKey, wire::UnixNow() - 3600), msg::kLoginRefused},
    };
    // Each from an address of its own: the log tells of one refused login per address a minute.
    int from = 10;
    for (const Case& k : cases) {
        WireClient c;
        ASSERT_TRUE(Arrive(c, k.name, k.key, ("127.0.0." + std::to_string(from++)).c_str())) << k.what;
        EXPECT_EQ(LoginResult(c), k.result) << k.what;
        EXPECT_TRUE(c.ServerClosed(5000)) << k.what;
        alice.Pump(50);
    }
    EXPECT_NE(server.Log().find("spectator eve refused: user"), std::string::npos) << server.Log();
}

TEST_F(SpectatorServer, SpectatorsFollowTheSeatWithItsTilesMaskedAndLeaveWithThePlayer) {
    WireClient eve, frank;
    ASSERT_TRUE(Arrive(eve, "eve", SpectatorKey("eve", alice.userKey)));
    ASSERT_TRUE(Arrive(frank, "frank", SpectatorKey("frank", alice.userKey)));
    Seen seenEve, seenFrank;
    const auto restored = [](const wire::PacketBytes& p) { return msg::ReadServer(p).Command == cmd::SeatRestore; };
    int restores = 0;
    seenEve.Read(eve, 10000, [&](const wire::PacketBytes& p) { return restored(p) && ++restores == 4; });
    ASSERT_EQ(restores, 4) << server.Log();

    // Arrival: accepted, the restore's table part first, then the four profiles (alice's with
    // her seat byte and user number), the four names, the game's start, and the four seats with
    // nothing concealed shown.
    std::vector<int> order;
    for (const auto& p : seenEve.packets) order.push_back(msg::ReadServer(p).Command);
    ASSERT_GE(order.size(), 15u);
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 15),
              (std::vector<int>{cmd::LoginReply, cmd::TableRestore, cmd::UserInfo, cmd::UserInfo, cmd::UserInfo,
                                cmd::UserInfo, cmd::SeatName, cmd::SeatName, cmd::SeatName, cmd::SeatName,
                                cmd::TableStatus, cmd::SeatRestore, cmd::SeatRestore, cmd::SeatRestore,
                                cmd::SeatRestore}));
    int aliceProfiles = 0;
    for (const auto& p : seenEve.Of(cmd::UserInfo)) {
        const msg::UserProfile u = msg::ReadUserInfo(p);
        if (u.UserKey == alice.userKey) {
            ++aliceProfiles;
            EXPECT_EQ(msg::ReadServer(p).Seat, alice.mask);
            EXPECT_EQ(u.AccountId, "alice");
        }
    }
    EXPECT_EQ(aliceProfiles, 1);
    for (const auto& p : seenEve.Of(cmd::SeatRestore))
        for (const msg::RestoreTile& t : msg::ReadSeatRestore(p).Tiles)
            if (t.Marker == msg::kRestoreConcealed) {
                EXPECT_EQ(t.Tile, 0) << "a concealed tile was shown";
            }

    // What the spectator sends changes nothing: a discard, a claim and a chat line.
    eve.Send(msg::DiscardRequest(alice.mask, 0x11, false));
    eve.Send(msg::Claim(alice.mask, 8, 0x11));
    eve.Send(msg::Chat(alice.mask, 15, "spectator says hi"));

    // The stream that follows, up to the end of the hand: alice's draws come without their
    // tiles, and none of her offers or other seats' private messages come at all.
    seenEve.Read(eve, 30000, [](const wire::PacketBytes& p) { return msg::ReadServer(p).Command == cmd::RevealHands; });
    seenFrank.Read(frank, 30000, [](const wire::PacketBytes& p) { return msg::ReadServer(p).Command == cmd::RevealHands; });
    alice.Pump(200);
    bool revealed = false;
    int aliceDraws = 0;
    for (const auto& p : seenEve.packets) {
        const msg::ServerView v = msg::ReadServer(p);
        if (v.Command == cmd::RevealHands) revealed = true;
        if (revealed) break;
        EXPECT_NE(v.Command, cmd::ClaimOffer);
        EXPECT_NE(v.Command, cmd::RejoinReply);
        if (v.Command == cmd::DrawTile) {
            EXPECT_EQ(v.Values[3], 0) << "a drawn tile was shown";
            if (v.Seat == alice.mask) ++aliceDraws;
        }
        if (v.Command == cmd::DealTiles) {
            for (int16_t t : msg::ReadDealTiles(p)) EXPECT_EQ(t, 0);
        }
        if (v.Command == cmd::BankerPull) {
            EXPECT_TRUE(v.Values[1] != 1 && v.Values[1] != 5);
        }
        if (v.Command == cmd::TableStatus && v.Values[3] == 2) {
            EXPECT_EQ(msg::ReadReconnectKey(p), 0u);
        }
    }
    EXPECT_TRUE(revealed) << server.Log();
    EXPECT_GT(aliceDraws, 0);
    // Both spectators saw the same stream.
    EXPECT_EQ(seenFrank.Of(cmd::Discard).size(), seenEve.Of(cmd::Discard).size());
    for (const std::string& line : alice.chat) EXPECT_EQ(line.find("spectator says"), std::string::npos);

    // alice leaves: each spectator is told she left and is let go. Her table stays open a
    // moment after the leave, as the table client does, so that the leave is read before her
    // line goes (a dropped line would hold her seat for its rejoin).
    alice.client.Send(msg::Leave(alice.mask));
    alice.Pump(300);
    alice.client.Close();
    for (auto pair : {std::pair{&eve, &seenEve}, std::pair{&frank, &seenFrank}}) {
        Seen& seen = *pair.second;
        seen.Read(*pair.first, 60000, [](const wire::PacketBytes& p) { return msg::ReadServer(p).Command == cmd::UserLeft; });
        const auto left = seen.Of(cmd::UserLeft);
        ASSERT_FALSE(left.empty()) << server.Log();
        EXPECT_EQ(msg::ReadUserLeft(left.back()), "alice");
        EXPECT_TRUE(pair.first->ServerClosed(10000));
    }
    const std::string log = server.Log();
    EXPECT_TRUE(log.find("left during a hand") != std::string::npos || log.find("leaves between hands") != std::string::npos)
        << "alice's leave was never read\n" << log;
    EXPECT_NE(server.Log().find("spectator eve watches alice"), std::string::npos);
    EXPECT_NE(server.Log().find("alice has left; the watch ends"), std::string::npos);
}

}  // namespace
}  // namespace tg::test
