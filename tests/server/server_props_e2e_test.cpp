// Props on the real tianjin-server process: props records between two people at one table, with
// each receiver's own session key and a flood bound, and a props table's notice and bonuses as a
// client receives them and as the database keeps them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <set>

#include "protocol_client.h"
#include "temp_folder.h"

namespace tg::test {
namespace {

namespace msg = wire::msg;
namespace cmd = wire::cmd;

// The same formula as the server's (docs/server.md, Props), written out again: the test holds
// the server to what the document promises, not to its own code.
int32_t DocumentedBonus(uint64_t seed, int hand, int seat) {
    if ((seed + hand + seat) % 2 != 0) return 0;
    return static_cast<int32_t>(100 * (1 + (seed + 3 * hand + 7 * seat) % 5));
}

// A person's connection that answers like a table client in automatic play (no pull, pass,
// throw the drawn tile, continue) and keeps what the props side needs.
class Seat {
 public:
    explicit Seat(std::string name) : name_(std::move(name)) {}

    bool Login(int port) {
        if (!client_.Connect(port)) return false;
        return client_.Send(msg::Login(name_, ServerProcess::KeyFor(name_)));
    }
    WireClient& Client() { return client_; }
    uint8_t Mask() const { return mask_; }
    uint16_t SessionKey() const { return sessionKey_; }
    int ProfilesSeen() const { return profiles_; }
    int Received() const { return received_; }
    // After this many hands the seat no longer presses continue (the table then waits).
    std::size_t ContinueHands = 1000;

    // Reads (and answers) until `done` or the time is up; false on a time-out or a closed line.
    template <typename Done>
    bool Until(Done done, int timeoutMs) {
        const int64_t end = NowMs() + timeoutMs;
        while (!done()) {
            if (NowMs() >= end) return false;
            auto p = client_.Receive(static_cast<int>(end - NowMs()));
            if (!p) return false;
            Handle(*p);
        }
        return true;
    }

    struct Hand {
        std::vector<msg::PropsNoticeFields> Notices;
        bool NoticeAfterPlay = true, NoticeBeforeTallies = true;
        int64_t OwnChange = 0;
        bool Settled = false;
    };
    const std::vector<Hand>& Hands() const { return hands_; }
    std::vector<wire::PacketBytes> Records;  // props records that reached this seat
    std::set<bool> PropsForbiddenFlags;       // byte 255 of every profile received

 private:
    void Handle(const wire::PacketBytes& p) {
        const msg::ServerView v = msg::ReadServer(p);
        ++received_;
        if (v.Command != cmd::RejoinReply) sessionKey_ = msg::GetSessionKey(p);
        Hand* h = hands_.empty() ? nullptr : &hands_.back();
        switch (v.Command) {
            case cmd::SeatName:
                if (msg::ReadAccount(p) == name_) mask_ = v.Seat;
                break;
            case cmd::UserInfo:
                ++profiles_;
                PropsForbiddenFlags.insert(msg::ReadUserInfo(p).PropsForbidden);
                break;
            case cmd::TableStatus:
                if (v.Values[3] == 2) {
                    hands_.emplace_back();
                    tallied_ = false;
                } else if (v.Values[3] == 0 && h) {
                    h->Settled = true;
                    if (hands_.size() < ContinueHands) client_.Send(msg::ContinueRequest(mask_));
                }
                break;
            case cmd::DealTiles:
                tiles_.clear();
                for (int16_t t : msg::ReadDealTiles(p)) tiles_.insert(static_cast<uint8_t>(t));
                break;
            case cmd::DrawTile:
            case cmd::Discard:
            case cmd::MeldNotice:
                if (h && !h->Notices.empty()) h->NoticeAfterPlay = false;
                if (v.Command == cmd::DrawTile && v.Seat == mask_)
                    tiles_.insert(drawn_ = static_cast<uint8_t>(v.Values[3]));
                break;
            case cmd::ClaimOffer:
                if (v.Values[0] != 0) client_.Send(msg::Pass(mask_));
                if (tiles_.size() % 3 == 2) {
                    const uint8_t tile = tiles_.count(drawn_) ? drawn_ : *tiles_.begin();
                    tiles_.erase(tiles_.find(tile));
                    client_.Send(msg::DiscardRequest(mask_, tile, tile != drawn_));
                }
                break;
            case cmd::BankerPull:
                if (v.Seat == mask_ && (v.Values[1] == 1 || v.Values[1] == 5))
                    client_.Send(msg::PullAnswer(mask_, v.Values[1] == 1 ? 2 : 6, false));
                break;
            case cmd::PropsNotice:
                if (h) {
                    h->Notices.push_back(msg::ReadPropsNotice(p));
                    if (tallied_) h->NoticeBeforeTallies = false;
                }
                break;
            case cmd::SeatTally: tallied_ = true; break;
            case cmd::SettlementRecord:
                tallied_ = true;
                if (h && v.Seat == mask_) h->OwnChange = msg::ReadSettlementRecord(p).CoinsChange;
                break;
            case cmd::ChatLine:
                if (msg::ReadChatLine(p).PropsRecord) Records.push_back(p);
                break;
            default: break;
        }
    }

    std::string name_;
    WireClient client_;
    uint8_t mask_ = 0;
    uint16_t sessionKey_ = 0;
    int profiles_ = 0;
    int received_ = 0;
    std::multiset<uint8_t> tiles_;
    uint8_t drawn_ = 0;
    bool tallied_ = false;
    std::vector<Hand> hands_;
};

// A record as a props component hands it to its table, which writes its session key into
// 260..261 before it goes out; every other byte patterned, so that a rebuilt packet shows.
wire::PacketBytes ComponentRecord(uint32_t selector, uint16_t sessionKey) {
    std::vector<uint8_t> body(200);
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(0xA1 + i % 90);
    wire::PacketBytes p = msg::PropsRecord(0, body);
    for (std::size_t i = 8; i < 16; ++i) p[i] = static_cast<uint8_t>(0x70 + i);
    for (std::size_t i = 216; i < 272; ++i) p[i] = static_cast<uint8_t>(i * 7);
    wire::PutU32BE(p, 236, selector);
    msg::PutSessionKey(p, sessionKey);
    return p;
}

struct TwoAtOneTable {
    TempFolder State;
    ServerProcess Server;
    Seat Alice{"alice"}, Bob{"bob"};
    explicit TwoAtOneTable(const std::string& name) : State("tg-server-props-" + name), Server(State.Path()) {}
    void Start() {
        ASSERT_TRUE(Server.Start({"--fast", "--bots", "2", "--seed", "4"}));
        ASSERT_TRUE(Alice.Login(Server.Port()));
        // Alice first, so that she takes seat 0.
        ASSERT_TRUE(Alice.Until([&] { return Alice.Received() >= 1; }, 10000));
        ASSERT_TRUE(Bob.Login(Server.Port()));
        // Both seated: each has its four profiles.
        ASSERT_TRUE(Alice.Until([&] { return Alice.ProfilesSeen() >= 4; }, 10000)) << Server.Log();
        ASSERT_TRUE(Bob.Until([&] { return Bob.ProfilesSeen() >= 4; }, 10000)) << Server.Log();
    }
};

TEST(ServerProps, ARecordReachesEverySeatWithTheReceiversOwnSessionKey) {
    TwoAtOneTable t("relay");
    ASSERT_NO_FATAL_FAILURE(t.Start());
    ASSERT_NE(t.Alice.SessionKey(), t.Bob.SessionKey()) << "the test cannot tell the keys apart";
    int round = 0;
    for (const uint32_t selector : {272u, 260u}) {
        SCOPED_TRACE("selector " + std::to_string(selector));
        ++round;
        const wire::PacketBytes sent = ComponentRecord(selector, t.Alice.SessionKey());
        ASSERT_TRUE(t.Alice.Client().Send(sent));
        for (Seat* s : {&t.Alice, &t.Bob}) {
            ASSERT_TRUE(s->Until([&] { return static_cast<int>(s->Records.size()) >= round; }, 10000))
                << t.Server.Log();
            wire::PacketBytes expected = sent;
            expected[6] = t.Alice.Mask();
            msg::PutSessionKey(expected, s->SessionKey());
            EXPECT_EQ(s->Records.back(), expected) << (s == &t.Bob ? "bob" : "alice");
        }
    }
}

TEST(ServerProps, AFloodOfRecordsIsBoundedAndClosesTheSender) {
    TwoAtOneTable t("flood");
    ASSERT_NO_FATAL_FAILURE(t.Start());
    const wire::PacketBytes record = ComponentRecord(272, t.Alice.SessionKey());
    for (int i = 0; i < 300; ++i) t.Alice.Client().Send(record);
    EXPECT_TRUE(t.Alice.Client().ServerClosed(10000)) << t.Server.Log();
    // Bob keeps playing; what reached him of the flood is the one burst the limit lets through.
    t.Bob.Until([] { return false; }, 3000);
    EXPECT_EQ(t.Bob.Records.size(), 16u);
    EXPECT_NE(t.Server.Log().find("sends props records too fast"), std::string::npos);
    EXPECT_NE(t.Server.Log().find("(alice) closed: flooding"), std::string::npos);
    EXPECT_TRUE(t.Server.Alive());
}

struct Balance {
    int64_t Coins = -1, Points = -1;
    std::vector<std::pair<int64_t, int64_t>> Bonuses;  // (hand number, bonus) of props_bonuses
};
Balance ReadBalance(const std::string& stateDir, const std::string& name) {
    Balance b;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((stateDir + "/accounts.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return b;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT coins, points FROM accounts WHERE name = ?1", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s) == SQLITE_ROW) {
        b.Coins = sqlite3_column_int64(s, 0);
        b.Points = sqlite3_column_int64(s, 1);
    }
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db,
                       "SELECT h.hand_no, b.bonus FROM props_bonuses b JOIN hands h ON h.id = b.hand_id "
                       "WHERE b.name = ?1 ORDER BY h.hand_no",
                       -1, &s, nullptr);
    sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(s) == SQLITE_ROW) b.Bonuses.emplace_back(sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return b;
}

TEST(ServerProps, APropsTableNoticesEachHandBeforeItsTalliesAndStoresTheBonus) {
    TempFolder state("tg-server-props-notice");
    ServerProcess server(state.Path());
    ASSERT_TRUE(server.Start({"--fast", "--props", "--props-seed", "1", "--props-forbidden", "carol,zed"}));
    constexpr int kHands = 3;
    struct Case {
        const char* Name;
        bool Forbidden;
    };
    for (const Case& c : {Case{"dave", false}, Case{"carol", true}}) {
        SCOPED_TRACE(c.Name);
        Seat seat(c.Name);
        seat.ContinueHands = kHands;
        ASSERT_TRUE(seat.Login(server.Port()));
        ASSERT_TRUE(seat.Until(
            [&] { return static_cast<int>(seat.Hands().size()) >= kHands && seat.Hands()[kHands - 1].Settled; },
            60000))
            << server.Log();
        EXPECT_EQ(seat.PropsForbiddenFlags, std::set<bool>{c.Forbidden}) << "byte 255 of the profiles";
        const int own = msg::IndexOfMask(seat.Mask());
        ASSERT_GE(own, 0);
        int64_t changes = 0;
        std::vector<std::pair<int64_t, int64_t>> bonuses;
        for (int n = 1; n <= kHands; ++n) {
            SCOPED_TRACE("hand " + std::to_string(n));
            const Seat::Hand& h = seat.Hands()[n - 1];
            ASSERT_EQ(h.Notices.size(), 1u);
            EXPECT_TRUE(h.NoticeAfterPlay);
            EXPECT_TRUE(h.NoticeBeforeTallies);
            EXPECT_EQ(h.Notices[0].HandNumber, static_cast<uint32_t>(n));
            for (int s = 0; s < 4; ++s)
                EXPECT_EQ(h.Notices[0].Bonus[s], s == own && c.Forbidden ? 0 : DocumentedBonus(1, n, s)) << s;
            changes += h.OwnChange;
            if (h.Notices[0].Bonus[own]) bonuses.emplace_back(n, h.Notices[0].Bonus[own]);
        }
        EXPECT_TRUE(c.Forbidden || !bonuses.empty()) << "no bonus in three hands: the test proves little";
        seat.Client().Close();
        // What the client's panel adds up (the balance it was sent, each hand's change and its
        // bonus) is what the database holds once the hand is stored.
        const Balance b = ReadBalance(server.StateDir(), c.Name);
        int64_t stored = 0;
        for (const auto& [hand, bonus] : bonuses) stored += bonus;
        EXPECT_EQ(b.Coins, 10000 + changes + stored);
        EXPECT_EQ(b.Bonuses, bonuses);
    }
}

}  // namespace
}  // namespace tg::test
