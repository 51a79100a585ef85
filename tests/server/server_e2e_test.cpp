// The real tianjin-server process on loopback, played by a protocol client written here: it
// logs in as a person, passes every offer and throws its drawn tile, and checks every message
// against the layout the table client reads.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include "protocol_client.h"
#include "temp_folder.h"
#include "wire/cp936.h"
#include "rules/tiles.h"

namespace tg::test {
namespace {

namespace msg = wire::msg;
namespace cmd = wire::cmd;

// Plays as one person and records what went wrong, message by message.
class Player {
 public:
    explicit Player(std::string name) : name_(std::move(name)) {}

    bool Login(int port, const std::string& key) {
        if (!client_.Connect(port)) return false;
        client_.Send(msg::Login(name_, key));
        return true;
    }
    WireClient& Client() { return client_; }
    int HandsDone() const { return handsDone_; }
    uint8_t Mask() const { return mask_; }
    const std::vector<std::string>& Faults() const { return faults_; }
    int64_t LastCoins() const { return coins_; }
    uint32_t ReconnectKey() const { return reconnectKey_; }
    uint16_t SessionKey() const { return sessionKey_; }
    int DrawsThisHand() const { return drawsThisHand_; }

    // Answers like the table client's automatic play; plays until `hands` hands are over.
    // Stops early after `stopAfterDraws` own draws in the current hand when that is set.
    bool Play(int hands, int timeoutMs, int stopAfterDraws = -1) {
        const int64_t end = NowMs() + timeoutMs;
        while (handsDone_ < hands && NowMs() < end) {
            auto p = client_.Receive(static_cast<int>(std::max<int64_t>(1, end - NowMs())));
            if (!p) return false;
            Handle(*p);
            if (stopAfterDraws >= 0 && drawsThisHand_ >= stopAfterDraws) return true;
        }
        return handsDone_ >= hands;
    }

    void Handle(const wire::PacketBytes& p) {
        const msg::ServerView v = msg::ReadServer(p);
        ++received_;
        if (p[wire::kCommandHigh] != 0) Fault("byte 2 is not 0");
        if (v.Command != cmd::RejoinReply) sessionKey_ = msg::GetSessionKey(p);
        switch (v.Command) {
            case cmd::LoginReply:
                Expect(v.Values[3] == 1, "login refused");
                stage_ = Stage::Seating;
                break;
            case cmd::SeatName: {
                names_[msg::IndexOfMask(v.Seat) & 3] = wire::ReadOneByteText(p, 16, 16);
                if (wire::ReadOneByteText(p, 16, 16) == name_) mask_ = v.Seat;
                break;
            }
            case cmd::UserInfo:
                if (v.Seat == 15) {
                    Expect(wire::ReadOneByteText(p, 168, 16) == name_, "own profile names someone else");
                    coins_ = static_cast<int64_t>(wire::GetU32LE(p, 96));
                } else {
                    Expect(v.Seat != mask_ && msg::IndexOfMask(v.Seat) >= 0, "profile seat byte");
                }
                break;
            case cmd::TableStatus:
                if (v.Values[3] == 2) {
                    Expect(stage_ == Stage::Seating || stage_ == Stage::Continue, "game start out of order");
                    reconnectKey_ = wire::GetU32LE(p, wire::kReconnectKeyAt);
                    Expect(reconnectKey_ != 0, "no reconnect key");
                    stage_ = Stage::Started;
                    seen_.fill(0);
                    ownTiles_.clear();
                    drawsThisHand_ = 0;
                    tallies_ = records_ = 0;
                    tallySum_ = recordSum_ = 0;
                    revealed_.clear();
                } else if (v.Values[3] == 0) {
                    Expect(stage_ == Stage::Records && records_ == 4, "hand over before the four records");
                    Expect(tallySum_ == 0, "tallies do not sum to zero");
                    Expect(recordSum_ == 0, "coins changes do not sum to zero");
                    ++handsDone_;
                    stage_ = Stage::Continue;
                    client_.Send(msg::ContinueRequest(mask_));
                } else if (v.Values[3] >= 3) {
                    coinsShort_ = true;
                }
                break;
            case cmd::HandStart:
                Expect(stage_ == Stage::Started, "HandStart out of order");
                Expect(msg::IndexOfMask(v.Seat) >= 0, "banker mask");
                for (int d : v.Values) Expect(d >= 1 && d <= 6, "die out of range");
                stage_ = Stage::Pulling;
                break;
            case cmd::BankerPull:
                Expect(stage_ == Stage::Pulling, "banker pulling outside its time");
                if ((v.Values[1] == 1 || v.Values[1] == 5) ) {
                    Expect(v.Seat == mask_, "someone else's pull offer reached us");
                    client_.Send(msg::PullAnswer(mask_, v.Values[1] == 1 ? 2 : 6, false));
                }
                break;
            case cmd::WildcardThrow:
                Expect(stage_ == Stage::Pulling, "WildcardThrow out of order");
                Expect(rules::IsValidCode(static_cast<uint8_t>(v.Values[2])) &&
                           rules::IsValidCode(static_cast<uint8_t>(v.Values[3])), "wildcards");
                See(static_cast<uint8_t>(v.Values[3]));
                stage_ = Stage::Dealing;
                break;
            case cmd::DealTiles:
                Expect(stage_ == Stage::Dealing, "DealTiles out of order");
                Expect(v.Seat == mask_ && v.Values[1] == 12, "DealTiles header");
                for (int i = 0; i < 12; ++i) {
                    const uint16_t t = wire::GetU16LE(p, 16 + 2 * i);
                    Expect(t < 256 && rules::IsValidCode(static_cast<uint8_t>(t)), "dealt tile");
                    ownTiles_.insert(static_cast<uint8_t>(t));
                    See(static_cast<uint8_t>(t));
                }
                stage_ = Stage::Playing;
                break;
            case cmd::DrawTile:
                Expect(stage_ == Stage::Playing, "DrawTile out of order");
                if (v.Seat == mask_) {
                    Expect(rules::IsValidCode(static_cast<uint8_t>(v.Values[3])), "own draw without a tile");
                    lastDrawn_ = static_cast<uint8_t>(v.Values[3]);
                    ownTiles_.insert(lastDrawn_);
                    See(lastDrawn_);
                    ++drawsThisHand_;
                } else {
                    // Another seat's draw: not a bit of the tile may reach us.
                    Expect(wire::GetValueSigned(p, 3) == 0, "another seat's draw carries a tile");
                }
                break;
            case cmd::ClaimOffer:
                Expect(v.Seat == mask_, "someone else's offer reached us");
                Expect(msg::ReadClaimSeconds(p) >= 1, "offer without seconds");
                if (v.Values[0] != 0) client_.Send(msg::Pass(mask_));
                if (ownTiles_.size() % 3 == 2) {
                    // Our turn: throw the drawn tile.
                    uint8_t tile = lastDrawn_;
                    if (!ownTiles_.count(tile)) tile = *ownTiles_.begin();
                    client_.Send(msg::DiscardRequest(mask_, tile, false));
                    ownTiles_.erase(ownTiles_.find(tile));
                }
                break;
            case cmd::Discard:
                Expect(stage_ == Stage::Playing, "Discard out of order");
                if (v.Seat != mask_) See(static_cast<uint8_t>(v.Values[3]));
                break;
            case cmd::MeldNotice:
                Expect(stage_ == Stage::Playing, "MeldNotice out of order");
                if (v.Values[0] == 128) stage_ = Stage::Reveal;
                break;
            case cmd::RevealHands:
                Expect(stage_ == Stage::Playing || stage_ == Stage::Reveal, "reveal during play");
                stage_ = Stage::Reveal;
                Expect(v.Seat != mask_, "our own hand revealed to us");
                for (int i = 0; i < 4; ++i)
                    if (v.Values[i]) revealed_.push_back(static_cast<uint8_t>(v.Values[i]));
                break;
            case cmd::SeatTally: {
                Expect(stage_ == Stage::Playing || stage_ == Stage::Reveal || stage_ == Stage::Tallies,
                       "SeatTally out of order");
                stage_ = Stage::Tallies;
                const int64_t value = msg::ReadSeatTally(p).RoundValue;
                tally_[msg::IndexOfMask(v.Seat) & 3] = value;
                tallySum_ += value;
                ++tallies_;
                break;
            }
            case cmd::SettlementRecord: {
                Expect(stage_ == Stage::Tallies || stage_ == Stage::Records, "record out of order");
                Expect(tallies_ == 4, "record before the four tallies");
                stage_ = Stage::Records;
                const msg::SettlementRecordView record = msg::ReadSettlementRecord(p);
                const int64_t coins = record.CoinsChange;
                Expect(coins == tally_[msg::IndexOfMask(v.Seat) & 3], "record and tally disagree");
                recordSum_ += coins;
                if (v.Seat == mask_) coins_ += coins;
                // The currency item must survive the value pairs, whatever the sign.
                std::array<int16_t, 17> items{};
                msg::ApplySettlementItems(record, items);
                Expect(items[14] == 1, "currency item missing");
                ++records_;
                break;
            }
            case cmd::ReadyMark:
                break;
            case cmd::ChatLine:
                chats_.push_back(p);
                break;
            case cmd::RejoinReply:
                Expect(v.Values[3] == 1, "rejoin refused");
                break;
            case cmd::TableRestore:
            case cmd::SeatRestore:
                break;
            default:
                Fault("unexpected command " + std::to_string(v.Command));
        }
    }

    const std::vector<wire::PacketBytes>& Chats() const { return chats_; }
    bool CoinsShort() const { return coinsShort_; }

 private:
    enum class Stage { Login, Seating, Started, Pulling, Dealing, Playing, Reveal, Tallies, Records, Continue };

    void Fault(const std::string& what) {
        if (faults_.size() < 20) faults_.push_back("hand " + std::to_string(handsDone_ + 1) + ": " + what);
    }
    void Expect(bool ok, const std::string& what) {
        if (!ok) Fault(what);
    }
    // No kind may be seen more than four times in a hand.
    void See(uint8_t tile) {
        const int kind = rules::KindOf(tile);
        if (kind < 0) return Fault("invalid tile code " + std::to_string(tile));
        if (++seen_[kind] > 4) Fault("tile " + rules::TileName(tile) + " seen five times");
    }

    std::string name_;
    WireClient client_;
    Stage stage_ = Stage::Login;
    uint8_t mask_ = 0;
    std::array<std::string, 4> names_;
    std::multiset<uint8_t> ownTiles_;
    uint8_t lastDrawn_ = 0;
    std::array<int, rules::KindCount> seen_{};
    std::array<int64_t, 4> tally_{};
    int tallies_ = 0, records_ = 0;
    int64_t tallySum_ = 0, recordSum_ = 0;
    int handsDone_ = 0;
    int received_ = 0;
    int drawsThisHand_ = 0;
    int64_t coins_ = 0;
    uint32_t reconnectKey_ = 0;
    uint16_t sessionKey_ = 0;
    bool coinsShort_ = false;
    std::vector<uint8_t> revealed_;
    std::vector<wire::PacketBytes> chats_;
    std::vector<std::string> faults_;
};

std::string Faults(const Player& p) {
    std::string out;
    for (const auto& f : p.Faults()) out += f + "\n";
    return out;
}

// Rows of the hands table and the balance of one account, read straight from the file.
struct Ledger {
    int64_t Coins = -1, Wins = 0, Losses = 0, HandRows = 0, DeltaSum = 0;
};
Ledger ReadLedger(const std::string& stateDir, const std::string& name) {
    Ledger l;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((stateDir + "/accounts.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return l;
    // Both readings in one transaction: a hand stored between them would show in the one and
    // not in the other.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT coins, wins, losses FROM accounts WHERE name = ?1", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s) == SQLITE_ROW) {
        l.Coins = sqlite3_column_int64(s, 0);
        l.Wins = sqlite3_column_int64(s, 1);
        l.Losses = sqlite3_column_int64(s, 2);
    }
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db,
                       "SELECT COUNT(*), COALESCE(SUM(CASE WHEN seat0 = ?1 THEN coins0 WHEN seat1 = ?1 THEN coins1 "
                       "WHEN seat2 = ?1 THEN coins2 WHEN seat3 = ?1 THEN coins3 END), 0) FROM hands WHERE "
                       "?1 IN (seat0, seat1, seat2, seat3)",
                       -1, &s, nullptr);
    sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s) == SQLITE_ROW) {
        l.HandRows = sqlite3_column_int64(s, 0);
        l.DeltaSum = sqlite3_column_int64(s, 1);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return l;
}

bool LogShows(const ServerProcess& server, const std::string& text, int timeoutMs = 10000) {
    for (const int64_t end = NowMs() + timeoutMs; NowMs() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(20)))
        if (server.Log().find(text) != std::string::npos) return true;
    return server.Log().find(text) != std::string::npos;
}

constexpr int64_t kDefaultCoins = 10000;

TEST(ServerEndToEnd, FiftyHandsFollowTheDocumentedLayout) {
    TempFolder state("tg-server-fifty");
    ServerProcess server(state.Path());
    ASSERT_TRUE(server.Start({"--fast", "--seed", "7"}));
    // A fixed seed is for repeatable runs like this one, and the log says what it costs.
    EXPECT_TRUE(LogShows(server, "--seed 7: every table's banker, dice and wall follow from it")) << server.Log();
    Player alice("alice");
    ASSERT_TRUE(alice.Login(server.Port(), ServerProcess::KeyFor("alice")));
    const bool done = alice.Play(50, 90000);
    EXPECT_TRUE(done) << "hands done: " << alice.HandsDone() << "\n" << server.Log();
    EXPECT_TRUE(alice.Faults().empty()) << Faults(alice);
    EXPECT_EQ(alice.Mask(), 1);

    // The store saw every hand, in one piece each.
    const Ledger l = ReadLedger(server.StateDir(), "alice");
    EXPECT_GE(l.HandRows, 50);
    EXPECT_EQ(l.Coins, kDefaultCoins + l.DeltaSum);
    EXPECT_EQ(l.Wins + l.Losses, l.HandRows);
    EXPECT_EQ(server.Log().find(ServerProcess::kSecret), std::string::npos) << "the secret was logged";
}

TEST(ServerEndToEnd, LoginKeysAreChecked) {
    TempFolder state("tg-server-keys");
    ServerProcess server(state.Path());
    ASSERT_TRUE(server.Start({"--fast"}));
    struct Case {
        const char* name;
        std::string key;
        int reply;  // LoginReply Values(3)
    };
    const std::string good = ServerProcess::KeyFor("bob");
    std::string flipped = good;
    flipped[31] = flipped[31] == '0' ? '1' : '0';
    const std::vector<Case> cases = {
        {"bob", good, 1},
        {"carol", good, 3},                      // another user's key
        {"dave", flipped, 3},
        {"erin", "", 3},
        {"frank", ServerProcess::KeyFor("frank").substr(0, 31), 3},
        {"#bot1", ServerProcess::KeyFor("#bot1"), 3},  // the bots' names are not for people
    };
    for (const Case& c : cases) {
        WireClient client;
        ASSERT_TRUE(client.Connect(server.Port()));
        client.Send(msg::Login(c.name, c.key));
        auto reply = client.Receive(5000);
        ASSERT_TRUE(reply) << c.name;
        const auto v = msg::ReadServer(*reply);
        EXPECT_EQ(v.Command, cmd::LoginReply) << c.name;
        EXPECT_EQ(v.Values[3], c.reply) << c.name;
        if (c.reply != 1) {
            EXPECT_TRUE(client.ServerClosed(5000)) << c.name;
        }
    }
}

// Keys expire: one seen on a command line an hour ago is worth nothing now, nor is one that
// claims to last far longer than the server's lifetime for keys (--key-lifetime).
TEST(ServerEndToEnd, LoginKeysExpire) {
    TempFolder state("tg-server-expiry");
    ServerProcess server(state.Path());
    ASSERT_TRUE(server.Start({"--fast", "--key-lifetime", "120"}));
    const int64_t now = wire::UnixNow();
    const std::vector<std::tuple<std::string, std::string, int>> cases = {
        {"gina", ServerProcess::KeyExpiringAt("gina", now + 100), msg::kLoginAccepted},
        {"hank", ServerProcess::KeyExpiringAt("hank", now - 3600), msg::kLoginRefused},
        {"ivan", ServerProcess::KeyExpiringAt("ivan", now + 600), msg::kLoginRefused},  // beyond 120 s + skew
        {"judy", wire::LoginKeyFor("not the secret", "judy", now + 60), msg::kLoginRefused},
    };
    // Each from an address of its own: the log tells of one refused login per address a minute.
    int from = 10;
    for (const auto& [name, key, result] : cases) {
        WireClient client;
        ASSERT_TRUE(client.ConnectFrom(server.Port(), ("127.0.0." + std::to_string(from++)).c_str()));
        client.Send(msg::Login(name, key));
        const auto reply = client.Receive(5000);
        ASSERT_TRUE(reply) << name;
        EXPECT_EQ(msg::ReadServer(*reply).Command, cmd::LoginReply) << name;
        EXPECT_EQ(msg::ReadServer(*reply).Values[3], result) << name;
    }
    // The log says why, and holds neither key nor secret.
    const std::string log = server.Log();
    EXPECT_NE(log.find("login refused (key expired)"), std::string::npos) << log;
    EXPECT_NE(log.find("login refused (key expires too far ahead)"), std::string::npos) << log;
    EXPECT_EQ(log.find(ServerProcess::kSecret), std::string::npos);
    for (const auto& [name, key, result] : cases) EXPECT_EQ(log.find(key.substr(8)), std::string::npos) << name;
}

// A name's bytes are its one spelling. Bytes that are no CP936 would all read as U+FFFD, and a
// two-byte character is more than the table carries, so all of them are refused, even with a
// key minted for what they would read as.
TEST(ServerEndToEnd, NamesThatAreNotPlainTextAreRefused) {
    TempFolder state("tg-server-names");
    ServerProcess server(state.Path());
    ASSERT_TRUE(server.Start({"--fast"}));
    const std::string names[] = {"a\xFF", "a\xFE", "a\x81\x7F", "\xB0\xA1", "#bot1", "a$b"};
    int from = 20;
    for (const std::string& name : names) {
        const std::string key = ServerProcess::KeyFor(wire::Cp936ToUtf8(name));
        EXPECT_EQ(LoginFrom(server.Port(), ("127.0.0." + std::to_string(from++)).c_str(), name, key), 3)
            << testing::PrintToString(name);
    }
    EXPECT_EQ(LoginFrom(server.Port(), "127.0.0.30", "plain", ServerProcess::KeyFor("plain")), 1);
}

// The secret and the accounts are the server's user's alone: a secret file or a state folder
// that others may read or write stops the server before it listens; a folder it makes itself
// is 0700, and the database in it 0600.
TEST(ServerEndToEnd, SecretsOpenToOthersStopTheServer) {
    namespace fs = std::filesystem;
    TempFolder state("tg-server-private");
    const fs::perms folder = fs::perms::owner_all, file = fs::perms::owner_read | fs::perms::owner_write;
    struct Case {
        const char* What;
        fs::perms Folder, Secret;
        const char* Says;
    };
    const Case cases[] = {
        {"a secret others may read", folder, file | fs::perms::others_read, "the secret file"},
        {"a secret its group may write", folder, file | fs::perms::group_write, "the secret file"},
        {"a state folder others may enter", folder | fs::perms::group_read | fs::perms::group_exec |
                                                fs::perms::others_read | fs::perms::others_exec,
         file, "the state folder"},
    };
    for (const Case& c : cases) {
        ServerProcess server(state.Path());
        fs::permissions(state.Path(), c.Folder);
        fs::permissions(state.Path() + "/secret", c.Secret);
        EXPECT_FALSE(server.Start({"--fast"})) << c.What;
        EXPECT_NE(server.Log().find(c.Says), std::string::npos) << c.What << ": " << server.Log();
        EXPECT_NE(server.Log().find("is open to other users"), std::string::npos) << c.What << ": " << server.Log();
    }

    // A state folder the server makes for itself.
    ServerProcess server(state.Path());
    const std::string fresh = state.Path() + "/fresh";
    ASSERT_TRUE(server.Start({"--fast", "--state-dir", fresh}));
    EXPECT_TRUE(LogShows(server, "made the state folder " + fresh + " (mode 0700)")) << server.Log();
    EXPECT_EQ(fs::status(fresh).permissions(), folder);
    EXPECT_EQ(fs::status(fresh + "/accounts.sqlite").permissions(), file);
}

TEST(ServerEndToEnd, DisconnectedSeatIsPlayedToTheEndOfTheHand) {
    TempFolder state("tg-server-drop");
    ServerProcess server(state.Path());
    ASSERT_TRUE(server.Start({"--fast", "--seed", "11"}));
    {
        Player gone("gone");
        ASSERT_TRUE(gone.Login(server.Port(), ServerProcess::KeyFor("gone")));
        ASSERT_TRUE(gone.Play(1, 20000, 2));  // two own draws into the hand
        EXPECT_TRUE(gone.Faults().empty()) << Faults(gone);
        gone.Client().Close();
    }
    // The hand is finished for the seat and stored; the table then closes.
    Ledger l;
    for (int64_t end = NowMs() + 20000; NowMs() < end; std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
        l = ReadLedger(server.StateDir(), "gone");
        if (l.HandRows >= 1) break;
    }
    EXPECT_EQ(l.HandRows, 1) << server.Log();
    EXPECT_EQ(l.Coins, kDefaultCoins + l.DeltaSum);
    // And the server goes on serving.
    Player next("next");
    ASSERT_TRUE(next.Login(server.Port(), ServerProcess::KeyFor("next")));
    EXPECT_TRUE(next.Play(2, 30000));
    EXPECT_TRUE(next.Faults().empty()) << Faults(next);
}

// Rejoin: a seat whose connection dropped keeps its hand, and its client may take it back within
// the rejoin window; later, or once the seat was let go, the rejoin is refused.

// Waits until a line of the server's log holds `text`.
// The server's "restore seat S: melds ... discards N concealed M tiles ..." lines, by seat.
struct RestoreLine {
    std::vector<uint8_t> Melds, Tiles;  // "-": none
    int Discards = -1, Concealed = -1;
};
std::map<int, RestoreLine> RestoreLines(const std::string& log) {
    const auto codes = [](const std::string& list) {
        std::vector<uint8_t> out;
        if (list == "-") return out;
        std::stringstream in(list);
        for (std::string code; std::getline(in, code, ',');)
            out.push_back(static_cast<uint8_t>(std::stoi(code, nullptr, 16)));
        return out;
    };
    static const std::regex line(
        R"(restore seat ([0-3]): melds (\S+) discards (\d+) concealed (\d+) tiles (\S+))");
    std::map<int, RestoreLine> out;
    for (std::sregex_iterator m(log.begin(), log.end(), line), e; m != e; ++m) {
        RestoreLine& r = out[std::stoi((*m)[1])];
        r.Melds = codes((*m)[2]);
        r.Discards = std::stoi((*m)[3]);
        r.Concealed = std::stoi((*m)[4]);
        r.Tiles = codes((*m)[5]);
    }
    return out;
}

// Sends a rejoin on a new connection and returns the server's first answer; the login key is
// a fresh one unless given.
std::optional<wire::PacketBytes> Rejoin(WireClient& client, int port, const std::string& name,
                                        uint16_t session, uint32_t reconnectKey, std::string key = {},
                                        const char* from = nullptr) {
    if (!(from ? client.ConnectFrom(port, from) : client.Connect(port))) return std::nullopt;
    client.Send(msg::Rejoin(name, key.empty() ? ServerProcess::KeyFor(name) : key, session, reconnectKey));
    return client.Receive(5000);
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

bool Accepted(const std::optional<wire::PacketBytes>& reply) {
    return reply && msg::ReadServer(*reply).Command == cmd::RejoinReply && msg::ReadServer(*reply).Values[3] == 1;
}
bool Refused(const std::optional<wire::PacketBytes>& reply) {
    return reply && msg::ReadServer(*reply).Command == cmd::RejoinReply && msg::ReadServer(*reply).Values[3] != 1;
}

TEST(ServerEndToEnd, RejoinWithinTheWindowRestoresTheSeatAndLogsWhatItRestored) {
    TempFolder state("tg-server-rejoin");
    ServerProcess server(state.Path());
    // Paced, so that the hand is still running when the client comes back; the default window.
    // With this seed a bot has made a meld by the third own draw.
    ASSERT_TRUE(server.Start({"--pace-ms", "300", "--seed", "1"}));
    Player p("rita");
    ASSERT_TRUE(p.Login(server.Port(), ServerProcess::KeyFor("rita")));
    ASSERT_TRUE(p.Play(1, 60000, 3)) << server.Log();
    const uint32_t key = p.ReconnectKey();
    const uint16_t session = p.SessionKey();
    p.Client().Close();
    ASSERT_TRUE(LogShows(server, "lost its connection")) << server.Log();

    // A wrong reconnect key is refused, the right one gets the seat back with its tiles. The
    // login key's time does not count for a rejoin (a hand outlasts it), but the key must be
    // genuine: an expired key replayed as a rejoin without the seat's keys gets nothing.
    const std::string expired = ServerProcess::KeyExpiringAt("rita", wire::UnixNow() - 3600);
    for (const auto& [what, reconnect, session_, loginKey] :
         {std::tuple{"wrong reconnect key", key ^ 1, session, std::string()},
          std::tuple{"expired key, wrong reconnect key", key ^ 1, session, expired},
          std::tuple{"forged key", key, session, wire::LoginKeyFor("not the secret", "rita", wire::UnixNow() + 60)}}) {
        WireClient wrong;
        EXPECT_TRUE(Refused(Rejoin(wrong, server.Port(), "rita", session_, reconnect, loginKey))) << what << server.Log();
    }
    WireClient back;
    const auto reply = Rejoin(back, server.Port(), "rita", session, key, expired);
    ASSERT_TRUE(Accepted(reply)) << server.Log();
    std::vector<wire::PacketBytes> got;
    for (int i = 0; i < 5; ++i) {
        auto q = back.Receive(10000);
        ASSERT_TRUE(q) << server.Log();
        got.push_back(*q);
    }
    EXPECT_EQ(msg::ReadServer(got[0]).Command, cmd::TableRestore);

    // Each seat's log line says what its SeatRestore carried.
    ASSERT_TRUE(LogShows(server, "restore seat 3:")) << server.Log();
    const auto lines = RestoreLines(server.Log());
    ASSERT_EQ(lines.size(), 4u) << server.Log();
    int ownConcealed = 0, melds = 0;
    for (int i = 1; i < 5; ++i) {
        const auto v = msg::ReadServer(got[i]);
        ASSERT_EQ(v.Command, cmd::SeatRestore);
        const int seat = msg::IndexOfMask(v.Seat);
        ASSERT_TRUE(lines.count(seat)) << seat;
        const RestoreLine& line = lines.at(seat);
        const msg::SeatRestoreView restore = msg::ReadSeatRestore(got[i]);
        std::vector<uint8_t> shown, concealed;
        for (const msg::RestoreTile& t : restore.Tiles) {
            if (t.Marker == msg::kRestoreShown) shown.push_back(t.Tile);
            if (t.Marker != msg::kRestoreConcealed) continue;
            concealed.push_back(t.Tile);
            if (v.Seat == p.Mask()) {
                EXPECT_TRUE(rules::IsValidCode(t.Tile));
            } else {
                EXPECT_EQ(t.Tile, 0) << "another seat's concealed tile in a restore";
            }
        }
        EXPECT_EQ(line.Melds, shown) << "seat " << seat;
        melds += !shown.empty();
        EXPECT_EQ(line.Discards, restore.DiscardCount) << "seat " << seat;
        EXPECT_EQ(line.Concealed, static_cast<int>(concealed.size())) << "seat " << seat;
        if (v.Seat == p.Mask()) {
            EXPECT_EQ(line.Tiles, concealed) << "the rejoining seat's own tiles";
            ownConcealed = static_cast<int>(concealed.size());
        } else {
            EXPECT_TRUE(line.Tiles.empty()) << "seat " << seat << ": another seat's tiles in the log";
        }
    }
    EXPECT_GE(ownConcealed, 13);
    EXPECT_GT(melds, 0) << "no meld to restore: the test no longer covers them";
}

TEST(ServerEndToEnd, RejoinLaterThanTheWindowIsRefused) {
    TempFolder state("tg-server-rejoin-late");
    ServerProcess server(state.Path());
    // The hand runs far longer than the window at this pace.
    ASSERT_TRUE(server.Start({"--pace-ms", "300", "--seed", "5", "--rejoin-window-ms", "300"}));
    Player p("lena");
    ASSERT_TRUE(p.Login(server.Port(), ServerProcess::KeyFor("lena")));
    ASSERT_TRUE(p.Play(1, 60000, 1)) << server.Log();
    p.Client().Close();
    ASSERT_TRUE(LogShows(server, "lost its connection")) << server.Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));

    WireClient late;
    EXPECT_TRUE(Refused(Rejoin(late, server.Port(), "lena", p.SessionKey(), p.ReconnectKey()))) << server.Log();
    EXPECT_TRUE(late.ServerClosed(5000));
    const std::string log = server.Log();
    EXPECT_NE(log.find("rejoin of lena refused: table 1 seat " + std::to_string(msg::IndexOfMask(p.Mask())) +
                       " came back"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("later than 300 ms"), std::string::npos) << log;
    EXPECT_EQ(log.find("rejoined"), std::string::npos) << log;
    EXPECT_EQ(log.find(" over:"), std::string::npos) << "the hand ended before the rejoin; the test proves nothing";
}

TEST(ServerEndToEnd, RejoinAfterTheSeatWasLetGoIsRefused) {
    TempFolder state("tg-server-rejoin-freed");
    ServerProcess server(state.Path());
    // A short window: the seat is held for its person until it is over.
    ASSERT_TRUE(server.Start({"--fast", "--bots", "2", "--seed", "17", "--rejoin-window-ms", "1000"}));
    Player stay("stan"), gone("gwen");
    ASSERT_TRUE(stay.Login(server.Port(), ServerProcess::KeyFor("stan")));
    ASSERT_TRUE(gone.Login(server.Port(), ServerProcess::KeyFor("gwen")));
    // Gone drops as soon as the hand has started and it holds the hand's reconnect key.
    for (int i = 0; i < 40 && gone.ReconnectKey() == 0; ++i) {
        auto q = gone.Client().Receive(5000);
        ASSERT_TRUE(q) << server.Log();
        gone.Handle(*q);
    }
    ASSERT_NE(gone.ReconnectKey(), 0u);
    gone.Client().Close();

    // The hand is played out for the dropped seat; between hands, once the window is over, the
    // seat goes to a bot.
    ASSERT_TRUE(stay.Play(1, 60000)) << server.Log();
    ASSERT_TRUE(LogShows(server, "(gwen) left; a bot takes it")) << server.Log();

    WireClient late;
    EXPECT_TRUE(Refused(Rejoin(late, server.Port(), "gwen", gone.SessionKey(), gone.ReconnectKey())))
        << server.Log();
    EXPECT_TRUE(late.ServerClosed(5000));
    EXPECT_TRUE(LogShows(server, "rejoin of gwen refused: no seat to return to")) << server.Log();
    // The table goes on for the one who stayed.
    EXPECT_TRUE(stay.Play(2, 60000)) << server.Log();
}

// Someone with the person's login key guesses the seat's keys from the person's own address,
// while the person plays, and fills the address's hold-backs with wrong logins too. No guess
// lands, the guesses' answers slow down, the log does not grow a line a guess, and the person's
// own rejoin with both keys lands at once all the same.
TEST(ServerEndToEnd, WrongRejoinsNeverLandAndNeverKeepTheRightOneOut) {
    TempFolder state("tg-server-rejoin-guess");
    ServerProcess server(state.Path());
    ASSERT_TRUE(server.Start({"--pace-ms", "300", "--seed", "1"}));
    Player p("rita");
    ASSERT_TRUE(p.Login(server.Port(), ServerProcess::KeyFor("rita")));
    ASSERT_TRUE(p.Play(1, 60000, 1)) << server.Log();
    const uint32_t key = p.ReconnectKey();
    const uint16_t session = p.SessionKey();

    for (int i = 0; i < 6; ++i) EXPECT_EQ(LoginFrom(server.Port(), "127.0.0.1", "rita", std::string(32, 'f')), 3);
    struct Guess {
        uint16_t Session;
        uint32_t Reconnect;
    };
    const Guess guesses[] = {{session, key ^ 1}, {static_cast<uint16_t>(session ^ 1), key}, {0, 0},
                             {session, key + 1}, {static_cast<uint16_t>(~session), ~key},
                             // Past the five free ones: each answer waits out a hold of 1 s, then 2 s.
                             {session, key ^ 2}, {session, key ^ 4}};
    int64_t heldMs = 0;
    for (const Guess& g : guesses) {
        WireClient guesser;
        const int64_t asked = NowMs();
        EXPECT_TRUE(Refused(Rejoin(guesser, server.Port(), "rita", g.Session, g.Reconnect, {}, "127.0.0.1")))
            << server.Log();
        heldMs += NowMs() - asked;
        p.Play(1, 10);  // the person reads on meanwhile
    }
    EXPECT_GE(heldMs, 2500) << "wrong rejoins past the free ones were answered without waiting";
    // Thirteen refusals from the address: the first is in the log, the others wait for the
    // address's line of the minute.
    EXPECT_EQ(Occurrences(server.Log(), "(from 127.0.0.1)"), 1u) << server.Log();
    EXPECT_EQ(Occurrences(server.Log(), " refused"), 1u) << server.Log();

    // The person's line is still there, and the right keys take the seat over from it at once.
    EXPECT_FALSE(p.Client().ServerClosed(100));
    WireClient back;
    const int64_t asked = NowMs();
    EXPECT_TRUE(Accepted(Rejoin(back, server.Port(), "rita", session, key, {}, "127.0.0.1"))) << server.Log();
    EXPECT_LT(NowMs() - asked, 1000);
    EXPECT_TRUE(p.Client().ServerClosed(10000)) << "the replaced line stays open";
}

// A new login of an account ends its earlier session: the older line is closed and the keys
// its client holds no longer take the seat back.
TEST(ServerEndToEnd, ASecondLoginEndsTheFirstSessionAndItsKeys) {
    TempFolder state("tg-server-second-login");
    ServerProcess server(state.Path());
    ASSERT_TRUE(server.Start({"--pace-ms", "300", "--seed", "1"}));
    Player first("otto");
    ASSERT_TRUE(first.Login(server.Port(), ServerProcess::KeyFor("otto")));
    ASSERT_TRUE(first.Play(1, 60000, 1)) << server.Log();
    ASSERT_NE(first.ReconnectKey(), 0u);

    Player second("otto");
    ASSERT_TRUE(second.Login(server.Port(), ServerProcess::KeyFor("otto")));
    ASSERT_TRUE(LogShows(server, "otto has logged in again; the seat's keys are void")) << server.Log();
    EXPECT_TRUE(first.Client().ServerClosed(10000));

    WireClient old;
    EXPECT_TRUE(Refused(Rejoin(old, server.Port(), "otto", first.SessionKey(), first.ReconnectKey()))) << server.Log();
    EXPECT_EQ(server.Log().find("rejoined"), std::string::npos) << server.Log();
    // The new session plays on.
    EXPECT_TRUE(second.Play(1, 60000, 1)) << server.Log();
}

TEST(ServerEndToEnd, HostileClientsDoNotStopTheTables) {
    TempFolder state("tg-server-hostile");
    ServerProcess server(state.Path());
    ASSERT_TRUE(server.Start({"--fast", "--seed", "3"}));

    // Many idle connections.
    std::vector<std::unique_ptr<WireClient>> idle;
    for (int i = 0; i < 300; ++i) {
        idle.push_back(std::make_unique<WireClient>());
        ASSERT_TRUE(idle.back()->Connect(server.Port())) << i;
    }
    // Garbage, a short packet, a packet that is not a login.
    WireClient garbage, shortOne, notLogin;
    ASSERT_TRUE(garbage.Connect(server.Port()));
    std::mt19937 rng(1);
    std::vector<uint8_t> junk(1000);
    for (auto& b : junk) b = static_cast<uint8_t>(rng());
    junk[3] = 77;
    garbage.SendBytes(junk.data(), junk.size());
    ASSERT_TRUE(shortOne.Connect(server.Port()));
    shortOne.SendBytes(junk.data(), 100);
    ASSERT_TRUE(notLogin.Connect(server.Port()));
    notLogin.Send(msg::Discard(1, 0x11, false, false));

    // A seated flooder.
    WireClient flooder;
    ASSERT_TRUE(flooder.Connect(server.Port()));
    flooder.Send(msg::Login("flood", ServerProcess::KeyFor("flood")));
    for (int i = 0; i < 400; ++i) flooder.Send(msg::KeepAlive(1));

    // A person who also sends moves out of turn and tiles it does not hold.
    Player player("steady");
    ASSERT_TRUE(player.Login(server.Port(), ServerProcess::KeyFor("steady")));
    for (int i = 0; i < 5; ++i) {
        player.Client().Send(msg::DiscardRequest(1, 0x11, true));
        player.Client().Send(msg::Claim(1, 128, 0));
        player.Client().Send(msg::Claim(1, 32, 0x31));
        player.Client().Send(msg::PullAnswer(1, 2, true));
        player.Client().Send(msg::ClientMessage(99, 1, {1, 2, 3, 4}));
    }
    EXPECT_TRUE(player.Play(5, 60000)) << server.Log();
    EXPECT_TRUE(player.Faults().empty()) << Faults(player);

    EXPECT_TRUE(garbage.ServerClosed(5000));
    EXPECT_TRUE(notLogin.ServerClosed(5000));
    EXPECT_TRUE(flooder.ServerClosed(5000));
    EXPECT_TRUE(server.Alive());
    // The idle ones are still served: one of them can still log in and play.
    idle[150]->Send(msg::Login("late", ServerProcess::KeyFor("late")));
    auto reply = idle[150]->Receive(5000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(msg::ReadServer(*reply).Values[3], 1);
}

// Chat: two people at one table with two bots (--fast: the bots never chat), each line read
// back whole by both of them.
class ChatTable {
 public:
    explicit ChatTable(const std::string& name) : state_("tg-server-" + name), server_(state_.Path()) {}

    void Seat() {
        ASSERT_TRUE(server_.Start({"--fast", "--bots", "2", "--seed", "9"}));
        ASSERT_TRUE(ann_.Login(server_.Port(), ServerProcess::KeyFor("ann")));
        ASSERT_TRUE(ben_.Login(server_.Port(), ServerProcess::KeyFor("ben")));
        Pump([&] { return ann_.Mask() != 0 && ben_.Mask() != 0; }, 10000);
        ASSERT_NE(ann_.Mask(), 0);
        ASSERT_NE(ben_.Mask(), 0);
        ASSERT_NE(ann_.Mask(), ben_.Mask());
    }

    // Plays both seats until `done` holds or the time is up.
    template <class Done>
    bool Pump(Done done, int timeoutMs) {
        for (const int64_t end = NowMs() + timeoutMs; NowMs() < end;) {
            if (done()) return true;
            for (Player* p : {&ann_, &ben_})
                if (auto q = p->Client().Receive(5)) p->Handle(*q);
        }
        return done();
    }
    // Waits until both have heard `count` lines in all, then a little longer for any extra.
    void Hear(std::size_t count, int settleMs = 0) {
        Pump([&] { return ann_.Chats().size() >= count && ben_.Chats().size() >= count; }, 10000);
        if (settleMs) Pump([] { return false; }, settleMs);
    }

    ServerProcess& Server() { return server_; }
    Player& Ann() { return ann_; }
    Player& Ben() { return ben_; }

 private:
    TempFolder state_;
    ServerProcess server_;
    Player ann_{"ann"}, ben_{"ben"};
};

// A chat packet from ann: values, a seat byte of her choosing, and text bytes from 16 on (they
// may run past the 200-byte field).
wire::PacketBytes ChatPacket(uint8_t seatByte, const msg::ChatFields& f, const std::string& bytes) {
    wire::PacketBytes p = msg::Chat(seatByte, f, "");
    for (std::size_t i = 0; i < bytes.size() && 16 + i < wire::kSessionKeyAt; ++i)
        p[16 + i] = static_cast<uint8_t>(bytes[i]);
    return p;
}

TEST(ServerEndToEnd, ChatLinesAreRelayedAsSentButForWhatTheTableCorrects) {
    ChatTable table("chat");
    table.Seat();
    if (HasFatalFailure()) return;
    const uint8_t ann = table.Ann().Mask(), ben = table.Ben().Mask();
    const std::string wide = "\xD6\xD0";  // 中
    struct Case {
        const char* what;
        uint8_t seatByte;
        msg::ChatFields sent;
        std::string bytes;
        msg::ChatFields relayed;
        std::string text;  // what both hear
    };
    const std::string said = wire::Utf8ToCp936("ann说道： 快点!");
    const std::vector<Case> cases = {
        {"typed, to the table", ann, {0, 0, 0, 0}, said, {0, 0, 0, 0}, said},
        {"own phrase row 3, to ben", ann, {1, ben, 0, 3}, "row 3", {1, ben, 0, 3}, "row 3"},
        {"built-in phrase 5", ann, {2, 0, 97, 5}, said, {2, 0, 97, 5}, said},
        {"seat byte forged as ben's", ben, {0, 0, 0, 0}, "forged", {0, 0, 0, 0}, "forged"},
        {"addressee of two seats", ann, {0, 3, 0, 0}, "two seats", {0, 0, 0, 0}, "two seats"},
        {"addressee beyond the seats", ann, {0, 16, 0, 0}, "sixteen", {0, 0, 0, 0}, "sixteen"},
        {"addressee in the high byte", ann, {0, 0x104, 0, 0}, "high", {0, 0, 0, 0}, "high"},
        {"negative addressee", ann, {0, -1, 0, 0}, "minus", {0, 0, 0, 0}, "minus"},
        {"unknown kind: plain text", ann, {3, ben, 0, 7}, "kind 3", {0, ben, 0, 0}, "kind 3"},
        {"unknown mark: plain text", ann, {2, 0, 98, 5}, "mark 98", {0, 0, 0, 0}, "mark 98"},
        {"text past its field", ann, {0, 0, 0, 0}, std::string(244, 'x'), {0, 0, 0, 0}, std::string(200, 'x')},
        {"a character across the field's end", ann, {0, 0, 0, 0}, std::string(199, 'y') + wide + "zz",
         {0, 0, 0, 0}, std::string(199, 'y')},
    };
    std::size_t heard = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty line is dropped: the next line heard is the case's own.
        if (heard == 0) table.Ann().Client().Send(msg::Chat(ann, 0, ""));
        table.Ann().Client().Send(ChatPacket(c.seatByte, c.sent, c.bytes));
        table.Hear(++heard);
        for (Player* p : {&table.Ann(), &table.Ben()}) {
            ASSERT_EQ(p->Chats().size(), heard) << table.Server().Log();
            const wire::PacketBytes& line = p->Chats().back();
            EXPECT_EQ(msg::ReadServer(line).Seat, ann);
            EXPECT_EQ(msg::ReadChatFields(line), c.relayed);
            EXPECT_EQ(msg::ReadChatText(line), c.text);
        }
        // Well inside the flood limit.
        std::this_thread::sleep_for(std::chrono::milliseconds(550));
    }
}

TEST(ServerEndToEnd, ChatFloodIsCutDownButPeopleTalkingAreNot) {
    ChatTable table("chat-flood");
    table.Seat();
    if (HasFatalFailure()) return;
    const uint8_t ann = table.Ann().Mask();
    const auto texts = [](const Player& p) {
        std::vector<std::string> out;
        for (const auto& line : p.Chats()) out.push_back(msg::ReadChatText(line));
        return out;
    };
    // Two lines 300 ms apart.
    table.Ann().Client().Send(msg::Chat(ann, 0, "one"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    table.Ann().Client().Send(msg::Chat(ann, 0, "two"));
    table.Hear(2);
    EXPECT_EQ(texts(table.Ben()), (std::vector<std::string>{"one", "two"}));

    // Then twenty at once: with the two above, eight in 4 s get through.
    std::vector<std::string> expected = {"one", "two"};
    for (int i = 0; i < 20; ++i) {
        table.Ann().Client().Send(msg::Chat(ann, 0, "burst " + std::to_string(i)));
        if (i < 6) expected.push_back("burst " + std::to_string(i));
    }
    table.Hear(8, 1000);
    EXPECT_EQ(texts(table.Ann()), expected);
    EXPECT_EQ(texts(table.Ben()), expected);

    // Once the window has passed, a line gets through again.
    std::this_thread::sleep_for(std::chrono::milliseconds(4100));
    table.Ann().Client().Send(msg::Chat(ann, 0, "after"));
    expected.push_back("after");
    table.Hear(9, 300);
    EXPECT_EQ(texts(table.Ben()), expected);

    // One log line for the burst.
    const std::string log = table.Server().Log();
    std::size_t lines = 0;
    for (std::size_t at = log.find("chat lines too fast"); at != std::string::npos;
         at = log.find("chat lines too fast", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << log;
    EXPECT_TRUE(table.Server().Alive());
}

TEST(ServerEndToEnd, KillDuringAHandKeepsBalancesWhole) {
    const TempFolder state("tg-server-kill");
    const std::string& dir = state.Path();
    int64_t coinsBefore = 0;
    {
        ServerProcess server(dir);
        ASSERT_TRUE(server.Start({"--fast", "--seed", "13"}));
        Player p("kim");
        ASSERT_TRUE(p.Login(server.Port(), ServerProcess::KeyFor("kim")));
        ASSERT_TRUE(p.Play(3, 30000));
        ASSERT_TRUE(p.Play(4, 30000, 3));  // into the fourth hand
        server.Kill(SIGKILL);
    }
    const Ledger l = ReadLedger(dir, "kim");
    EXPECT_GE(l.HandRows, 3);
    EXPECT_EQ(l.Coins, kDefaultCoins + l.DeltaSum);
    EXPECT_EQ(l.Wins + l.Losses, l.HandRows);
    coinsBefore = l.Coins;

    ServerProcess again(dir);
    ASSERT_TRUE(again.Start({"--fast"}));
    Player p("kim");
    ASSERT_TRUE(p.Login(again.Port(), ServerProcess::KeyFor("kim")));
    for (int i = 0; i < 20 && p.LastCoins() == 0; ++i) {
        auto q = p.Client().Receive(5000);
        ASSERT_TRUE(q);
        p.Handle(*q);
    }
    EXPECT_EQ(p.LastCoins(), coinsBefore) << "the profile shows the stored balance";
}

}  // namespace
}  // namespace tg::test
