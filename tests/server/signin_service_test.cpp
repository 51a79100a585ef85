// The sign-in service's answers, apart from HTTP: requests as the network delivers them (path,
// body, address) on a SQLite store in a folder of the test's own, on a clock of the test's own.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "server/store/account_store.h"
#include "signin/passwords.h"
#include "signin/signin_service.h"
#include "temp_folder.h"
#include "wire/hmac.h"

namespace tg::signin {
namespace {

using nlohmann::json;

constexpr const char* kSecret = "the-test-secret";
constexpr int64_t kStart = int64_t{1800000000} * 1000;

class SigninServiceTest : public ::testing::Test {
 protected:
    void SetUp() override {
        ASSERT_TRUE(StartSodium());
        ASSERT_FALSE(dir_.Path().empty());
        server::StoreOptions o;
        o.Location = dir_.Path() + "/accounts.sqlite";
        o.DefaultCoins = 1000;
        std::string why;
        store_ = server::OpenAccountStore(o, &why);
        ASSERT_TRUE(store_) << why;
        service_ = MakeService(HashCost::Minimum());
        ASSERT_EQ(Post("/register", R"({"name":"alice","password":"correct horse","nickname":"爱丽丝"})").Status, 201);
    }

    std::unique_ptr<SigninService> MakeService(HashCost cost) {
        SigninSettings s;
        s.Secret = kSecret;
        s.Cost = cost;
        s.NowMs = [this] { return now_; };
        s.Log = [this](const std::string& line) { log_ += line + "\n"; };
        s.PickGameServer = [](std::string*) { return std::optional<std::string>("10.0.0.7:8123"); };
        return std::make_unique<SigninService>(*store_, std::move(s));
    }

    Answer Post(const std::string& path, const std::string& body, const std::string& from = "10.0.0.1") {
        return service_->Handle(path, body, from);
    }

    static json Body(const Answer& a) { return json::parse(a.Body); }

    test::TempFolder dir_{"tg-signin"};
    std::unique_ptr<server::AccountStore> store_;
    std::unique_ptr<SigninService> service_;
    int64_t now_ = kStart;
    std::string log_;
};

// Every malformed request is answered with its reason before anything is hashed or looked up,
// and no answer quotes what was sent.
TEST_F(SigninServiceTest, RequestsAndTheirAnswers) {
    struct Case {
        const char* What;
        std::string Path;
        std::string Body;
        int Status;
        std::string Error;   // the answer's "error"
        std::string Reason;  // a part of its "reason", empty for none checked
    };
    const std::string big = R"({"name":"alice","password":")" + std::string(5000, 'x') + R"("})";
    const Case cases[] = {
        {"no such endpoint", "/admin", "{}", 404, "no such request", ""},
        {"not JSON", "/signin", "{\"name\":", 400, "malformed request", "not JSON"},
        {"not an object", "/signin", R"(["alice","correct horse"])", 400, "malformed request", "not a JSON object"},
        {"a bare string", "/signin", R"("alice")", 400, "malformed request", "not a JSON object"},
        {"a number for the name", "/signin", R"({"name":7,"password":"correct horse"})", 400, "malformed request",
         "\"name\" is not a string"},
        {"null for the password", "/signin", R"({"name":"alice","password":null})", 400, "malformed request",
         "\"password\" is not a string"},
        {"a missing field", "/signin", R"({"name":"alice"})", 400, "malformed request", "\"password\" is missing"},
        {"a field too many", "/signin", R"({"name":"alice","password":"correct horse","admin":"yes"})", 400,
         "malformed request", "fields this request does not take"},
        {"a body past the cap", "/signin", big, 413, "the body is larger than 4096 bytes", ""},
        {"a bot's name", "/signin", R"({"name":"#bot","password":"correct horse"})", 400, "bad name", "#"},
        {"an empty name", "/signin", R"({"name":"","password":"correct horse"})", 400, "bad name", "empty"},
        {"a name too long", "/register", R"({"name":"abcdefghijklmnopq","password":"correct horse","nickname":"n"})",
         400, "bad name", "longer than 16"},
        {"a name with a dollar", "/signin", R"({"name":"a$b","password":"correct horse"})", 400, "bad name", ""},
        {"a Chinese name", "/register", R"({"name":"张三","password":"correct horse","nickname":"n"})", 400,
         "bad name", ""},
        {"a control character in the name", "/signin", R"({"name":"al\u0000ice","password":"correct horse"})", 400,
         "bad name", ""},
        {"a password too short", "/register", R"({"name":"bob","password":"short","nickname":"b"})", 400,
         "bad password", "shorter than 8"},
        {"a password too long", "/signin", R"({"name":"alice","password":")" + std::string(129, 'p') + R"("})", 400,
         "bad password", "longer than 128"},
        {"a control character in the password", "/signin", R"({"name":"alice","password":"correct\thorse"})", 400,
         "bad password", "control characters"},
        {"a lone surrogate in the password", "/signin", R"({"name":"alice","password":"correct\ud800horse"})", 400,
         "malformed request", "not JSON"},
        {"a new password too short", "/password",
         R"({"name":"alice","old_password":"correct horse","new_password":"1234567"})", 400, "bad password",
         "the new password is shorter"},
        {"an empty nickname", "/register", R"({"name":"bob","password":"correct horse","nickname":""})", 400,
         "bad nickname", "empty"},
        {"a nickname past 32 CP936 bytes", "/register",
         R"({"name":"bob","password":"correct horse","nickname":"一二三四五六七八九十一二三四五六七"})", 400, "bad nickname",
         "longer than 32"},
        {"a nickname CP936 does not have", "/register", R"({"name":"bob","password":"correct horse","nickname":"😀"})",
         400, "bad nickname", "CP936"},
        {"a taken name", "/register", R"({"name":"alice","password":"another one","nickname":"A"})", 409,
         "the name is taken", ""},
        {"a wrong password", "/signin", R"({"name":"alice","password":"wrong horse"})", 401, "wrong name or password",
         ""},
        {"an unknown name", "/signin", R"({"name":"nobody","password":"wrong horse"})", 401, "wrong name or password",
         ""},
        {"a wrong old password", "/password",
         R"({"name":"alice","old_password":"wrong horse","new_password":"brand new horse"})", 401,
         "wrong name or password", ""},
        {"figures with a forged token", "/figures", R"({"name":"alice","token":"f00000000000000000000000000000000"})",
         401, "the token is not valid (expired, or the password changed); sign in again", ""},
        {"figures with no token at all", "/figures", R"({"name":"alice","token":""})", 401,
         "the token is not valid (expired, or the password changed); sign in again", ""},
    };
    for (const Case& c : cases) {
        const Answer a = Post(c.Path, c.Body);
        EXPECT_EQ(a.Status, c.Status) << c.What << ": " << a.Body;
        ASSERT_TRUE(json::accept(a.Body)) << c.What;
        const json j = Body(a);
        EXPECT_EQ(j.value("error", ""), c.Error) << c.What;
        if (!c.Reason.empty()) {
            EXPECT_NE(j.value("reason", "").find(c.Reason), std::string::npos) << c.What << ": " << a.Body;
        }
        for (const char* secret : {"correct horse", "wrong horse", "xxxxxxxx", "brand new"})
            EXPECT_EQ(a.Body.find(secret), std::string::npos) << c.What;
        EXPECT_FALSE(store_->Find("bob")) << c.What;  // no case may make an account
    }
    for (const char* secret : {"correct horse", "wrong horse", "another one", "brand new horse", "xxxxxxxx"})
        EXPECT_EQ(log_.find(secret), std::string::npos) << log_;
}

// A sign-in hands out a key the game server takes for alice alone, within its window, a token
// for her figures, the game server and her profile; the password is stored as Argon2id.
TEST_F(SigninServiceTest, ASignInHandsOutAKeyForThatNameAlone) {
    bool failed = true;
    const auto stored = store_->PasswordHash("alice", &failed);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->rfind("$argon2id$", 0), 0u) << *stored;

    const Answer a = Post("/signin", R"({"name":"alice","password":"correct horse"})");
    ASSERT_EQ(a.Status, 200) << a.Body;
    const json j = Body(a);
    const std::string key = j.at("key");
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(j.at("key_expires_at"), kStart / 1000 + wire::kDefaultKeyLifetimeSeconds);
    EXPECT_EQ(key, wire::LoginKeyFor(kSecret, "alice", kStart / 1000 + 600));  // as the lobby mints it
    EXPECT_EQ(j.at("server"), "10.0.0.7:8123");
    EXPECT_EQ(j.at("profile").at("nickname"), "爱丽丝");
    EXPECT_EQ(j.at("profile").at("coins"), 1000);
    struct Check {
        const char* What;
        const char* Name;
        int64_t Now;
        wire::KeyVerdict Verdict;
    };
    const Check checks[] = {
        {"alice, now", "alice", kStart / 1000, wire::KeyVerdict::Accepted},
        {"bob with alice's key", "bob", kStart / 1000, wire::KeyVerdict::Forged},
        {"alice after the window", "alice", kStart / 1000 + 600 + 61, wire::KeyVerdict::Expired},
    };
    for (const Check& c : checks) {
        wire::KeyWindow w;
        w.Now = c.Now;
        EXPECT_EQ(wire::CheckLoginKey(kSecret, c.Name, key, w), c.Verdict) << c.What;
    }
    EXPECT_EQ(log_.find(key), std::string::npos) << log_;
    EXPECT_EQ(log_.find(j.at("token").get<std::string>()), std::string::npos) << log_;
}

// A props table's bonus stands beside each hand's change in the figures, each seat's its own;
// a hand without props has none.
TEST_F(SigninServiceTest, TheFiguresShowEachHandsPropsBonusBesideItsChange) {
    ASSERT_TRUE(store_->LoginOrCreate("bob"));
    server::HandRow plain;
    plain.TableId = 2;
    plain.HandNumber = 1;
    plain.Winner = 0;
    plain.Seats = {server::SeatResult{"alice", 40, 40, 0}, server::SeatResult{"bob", -40, -40, 0},
                   server::SeatResult{}, server::SeatResult{}};
    ASSERT_TRUE(store_->RecordHand(plain));
    server::HandRow props = plain;
    props.HandNumber = 2;
    props.Winner = 1;
    props.Seats = {server::SeatResult{"alice", -30, -30, 500}, server::SeatResult{"bob", 30, 30, 0},
                   server::SeatResult{}, server::SeatResult{}};
    ASSERT_TRUE(store_->RecordHand(props));
    const json signedIn = Body(Post("/signin", R"({"name":"alice","password":"correct horse"})"));
    const Answer a = Post("/figures", json({{"name", "alice"}, {"token", signedIn.at("token")}}).dump());
    ASSERT_EQ(a.Status, 200) << a.Body;
    const json j = Body(a);
    struct Row {
        int64_t Hand, Change, Bonus;
    };
    const Row want[] = {{2, -30, 500}, {1, 40, 0}};  // the latest first
    ASSERT_EQ(j.at("last_hands").size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        const json& h = j.at("last_hands")[i];
        EXPECT_EQ(h.at("hand"), want[i].Hand) << i;
        EXPECT_EQ(h.at("change"), want[i].Change) << i;
        EXPECT_EQ(h.at("props_bonus"), want[i].Bonus) << i;
    }
    EXPECT_EQ(j.at("balance"), 1000 + 40 - 30 + 500);
}

// The figures: balance, hands played, wins and the last hands, for the holder of a token.
TEST_F(SigninServiceTest, TheFiguresNeedAFreshTokenOfTheCurrentPassword) {
    ASSERT_TRUE(store_->LoginOrCreate("bob"));
    server::HandRow row;
    row.TableId = 4;
    row.HandNumber = 9;
    row.Winner = 1;
    row.Seats = {server::SeatResult{"bob", -120, -120, 0}, server::SeatResult{"alice", 120, 120, 0},
                 server::SeatResult{}, server::SeatResult{}};
    ASSERT_TRUE(store_->RecordHand(row));
    const json signedIn = Body(Post("/signin", R"({"name":"alice","password":"correct horse"})"));
    const std::string token = signedIn.at("token");
    const auto figures = [&](const std::string& name, const std::string& t) {
        return Post("/figures", json({{"name", name}, {"token", t}}).dump());
    };
    const Answer a = figures("alice", token);
    ASSERT_EQ(a.Status, 200) << a.Body;
    const json j = Body(a);
    EXPECT_EQ(j.at("balance"), 1120);
    EXPECT_EQ(j.at("hands_played"), 1);
    EXPECT_EQ(j.at("wins"), 1);
    ASSERT_EQ(j.at("last_hands").size(), 1u);
    EXPECT_EQ(j.at("last_hands")[0].at("change"), 120);
    EXPECT_EQ(j.at("last_hands")[0].at("seat"), 1);
    EXPECT_EQ(j.at("last_hands")[0].at("won"), true);
    EXPECT_EQ(figures("bob", token).Status, 401);  // alice's token is hers alone
    now_ += (kTokenLifetimeSeconds + 1) * 1000;
    EXPECT_EQ(figures("alice", token).Status, 401);  // expired
    now_ = kStart;
    // A changed password voids the tokens handed out before it, and only the new one signs in.
    ASSERT_EQ(Post("/password", R"({"name":"alice","old_password":"correct horse","new_password":"brand new horse"})")
                  .Status,
              200);
    EXPECT_EQ(figures("alice", token).Status, 401);
    EXPECT_EQ(Post("/signin", R"({"name":"alice","password":"correct horse"})").Status, 401);
    EXPECT_EQ(Post("/signin", R"({"name":"alice","password":"brand new horse"})").Status, 200);
}

// A spectator key for the holder of a sign-in token, minted for that watcher and the named
// player's user number alone, as the game server checks spectators' keys.
TEST_F(SigninServiceTest, AWatchKeyIsForTheTokensHolderAndTheNamedPlayer) {
    ASSERT_EQ(Post("/register", R"({"name":"bob","password":"bob's password","nickname":"Bob"})").Status, 201);
    const auto bob = store_->Find("bob");
    ASSERT_TRUE(bob);
    const json signedIn = Body(Post("/signin", R"({"name":"alice","password":"correct horse"})"));
    const std::string token = signedIn.at("token");
    const auto watch = [&](const std::string& name, const std::string& t, const std::string& player) {
        return Post("/watch", json({{"name", name}, {"token", t}, {"player", player}}).dump());
    };
    const Answer a = watch("alice", token, "bob");
    ASSERT_EQ(a.Status, 200) << a.Body;
    const json j = Body(a);
    const std::string key = j.at("key");
    EXPECT_EQ(j.at("user_number"), bob->UserKey);
    EXPECT_EQ(j.at("server"), "10.0.0.7:8123");
    wire::KeyWindow now;
    now.Now = kStart / 1000;
    EXPECT_EQ(wire::WatchedUserOfKey(key), static_cast<uint64_t>(bob->UserKey));
    EXPECT_EQ(wire::CheckSpectatorKey(kSecret, "alice", key, now), wire::KeyVerdict::Accepted);
    EXPECT_EQ(wire::CheckSpectatorKey(kSecret, "bob", key, now), wire::KeyVerdict::Forged);
    EXPECT_EQ(wire::CheckLoginKey(kSecret, "alice", key, now), wire::KeyVerdict::Forged);  // no seat with it
    EXPECT_EQ(log_.find(key), std::string::npos) << log_;

    struct Case {
        const char* What;
        std::string Name, Token, Player;
        int Status;
    };
    const Case refused[] = {
        {"another name with alice's token", "bob", token, "alice", 401},
        {"a forged token", "alice", "f" + std::string(40, '0'), "bob", 401},
        {"nobody of that name to watch", "alice", token, "carol", 404},
        {"a player name no account may have", "alice", token, "#bot", 400},
        {"one's own seat", "alice", token, "alice", 400},
    };
    for (const Case& c : refused) {
        const Answer r = watch(c.Name, c.Token, c.Player);
        EXPECT_EQ(r.Status, c.Status) << c.What << ": " << r.Body;
        EXPECT_EQ(Body(r).count("key"), 0u) << c.What;
    }
    now_ += (kTokenLifetimeSeconds + 1) * 1000;
    EXPECT_EQ(watch("alice", token, "bob").Status, 401) << "an expired token";
}

// Wrong attempts are held back by address and by name; an unknown name fares exactly as a
// known one with a wrong password, and a held attempt is refused unchecked.
TEST_F(SigninServiceTest, WrongAttemptsAreHeldBackByAddressAndByName) {
    const std::string wrong = R"({"name":"alice","password":"wrong horse"})";
    const std::string right = R"({"name":"alice","password":"correct horse"})";
    const std::string unknown = R"({"name":"nobody","password":"wrong horse"})";
    struct Step {
        const char* What;
        std::string Body;
        std::string From;
        int64_t Advance;  // ms before the request
        int Status;
        int64_t HoldMs;
    };
    const std::vector<Step> steps = {
        {"1st wrong", wrong, "10.0.0.1", 0, 401, 0},
        {"2nd wrong", wrong, "10.0.0.1", 0, 401, 0},
        {"3rd wrong", wrong, "10.0.0.1", 0, 401, 0},
        {"4th wrong", wrong, "10.0.0.1", 0, 401, 0},
        {"5th wrong", wrong, "10.0.0.1", 0, 401, 0},
        {"the 6th wrong one waits a second", wrong, "10.0.0.1", 0, 401, 1000},
        {"the right one while held is refused unchecked", right, "10.0.0.1", 10, 429, 0},
        {"and from elsewhere too: the name is held", right, "10.0.0.2", 0, 429, 0},
        {"another name from elsewhere is not held", unknown, "10.0.0.2", 0, 401, 0},
        {"the 7th wrong one, once the hold is over, waits two", wrong, "10.0.0.1", 1000, 401, 2000},
        {"the right one after the hold, from elsewhere", right, "10.0.0.2", 2000, 200, 0},
        {"the name's count starts again after a sign-in", wrong, "10.0.0.3", 0, 401, 0},
        {"the address's count goes on", unknown, "10.0.0.1", 0, 401, 4000},
    };
    for (const Step& s : steps) {
        now_ += s.Advance;
        const Answer a = Post("/signin", s.Body, s.From);
        EXPECT_EQ(a.Status, s.Status) << s.What << ": " << a.Body;
        EXPECT_EQ(a.HoldMs, s.HoldMs) << s.What;
        if (s.Status == 429) {
            EXPECT_GT(a.RetryAfterMs, 0) << s.What;
            EXPECT_EQ(Body(a).at("retry_after_ms"), a.RetryAfterMs) << s.What;
        }
    }
    // A second service on the same store sees the same holds: they are the store's.
    auto other = MakeService(HashCost::Minimum());
    EXPECT_EQ(other->Handle("/signin", right, "10.0.0.1").Status, 429);
    EXPECT_EQ(log_.find("wrong horse"), std::string::npos);
}

// A name without an account is checked against a hash all the same: its answer takes as long
// as a wrong password's (measured at a cost where a skipped hash would show).
TEST_F(SigninServiceTest, AnUnknownNameTakesAsLongAsAWrongPassword) {
    service_ = MakeService(HashCost{2, 16u << 20});
    ASSERT_EQ(Post("/register", R"({"name":"carol","password":"correct horse","nickname":"C"})").Status, 201);
    const auto median = [&](const std::string& name) {
        std::vector<double> ms;
        for (int i = 0; i < 5; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            // Each from an address of its own, so that no hold comes into it.
            const Answer a = Post("/signin", json({{"name", name}, {"password", "wrong horse"}}).dump(),
                                  "10.1." + name + "." + std::to_string(i));
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            EXPECT_EQ(a.Status, 401);
            EXPECT_EQ(a.Body, R"({"error":"wrong name or password"})");
        }
        std::sort(ms.begin(), ms.end());
        return ms[2];
    };
    const double known = median("carol"), unknown = median("nobody");
    EXPECT_GT(unknown, known / 3) << "unknown " << unknown << " ms, known " << known << " ms";
    EXPECT_LT(unknown, known * 3) << "unknown " << unknown << " ms, known " << known << " ms";
}

}  // namespace
}  // namespace tg::signin
