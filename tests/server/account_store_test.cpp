// The account store's behaviour, the same cases on both back ends: the SQLite file and a
// PostgreSQL of the test's own (started in a temporary folder, see tests/support/temp_postgres.h).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/store/account_store.h"
#include "server/store/pg_connect.h"
#include "temp_folder.h"
#include "temp_postgres.h"

namespace tg::server {
namespace {

enum class Backend { Sqlite, Postgres };

class AccountStoreTest : public ::testing::TestWithParam<Backend> {
 protected:
    static void SetUpTestSuite() {
        pg_ = new testing::TempPostgres;
        if (!pg_->Start(&pgError_)) {
            delete pg_;
            pg_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete pg_;
        pg_ = nullptr;
    }

    void SetUp() override {
        static int serial = 0;
        ++serial;
        if (GetParam() == Backend::Postgres) {
            if (!pg_) {
                // No PostgreSQL on this machine: nothing to test. Installed but failing: a fault.
                if (pgError_.find("not installed") != std::string::npos) GTEST_SKIP() << pgError_;
                FAIL() << pgError_;
            }
            database_ = "t" + std::to_string(serial);
            location_ = pg_->CreateDatabase(database_);
            ASSERT_FALSE(location_.empty()) << pg_->Log();
        } else {
            dir_.emplace("tg-store");
            ASSERT_FALSE(dir_->Path().empty());
            location_ = dir_->Path() + "/accounts.sqlite";
        }
    }

    // A store as one server sees it: its own connection, its own server id and lease.
    std::unique_ptr<AccountStore> Open(const std::string& serverId = "a", int leaseSeconds = 60) {
        StoreOptions o;
        o.Location = location_;
        o.PasswordFile = GetParam() == Backend::Postgres ? pg_->PasswordFile() : "";
        o.DefaultCoins = 1000;
        o.ServerId = serverId;
        o.LeaseSeconds = leaseSeconds;
        std::string error;
        auto store = OpenAccountStore(o, &error);
        EXPECT_TRUE(store) << error;
        return store;
    }

    // One number from the database, read behind the store's back.
    int64_t Scalar(const std::string& sql) {
        if (GetParam() == Backend::Postgres) {
            std::string out;
            if (!pg_->Sql(sql, &out, database_)) return -1;
            return std::strtoll(out.c_str(), nullptr, 10);
        }
        sqlite3* db = nullptr;
        int64_t n = -1;
        if (sqlite3_open_v2(location_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
                n = sqlite3_column_int64(s, 0);
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        return n;
    }

    static testing::TempPostgres* pg_;
    static std::string pgError_;
    std::string location_;
    std::string database_;  // PostgreSQL: the test's own database
    std::optional<test::TempFolder> dir_;
};

testing::TempPostgres* AccountStoreTest::pg_ = nullptr;
std::string AccountStoreTest::pgError_;

HandRow Hand(std::array<SeatResult, 4> seats, std::optional<int64_t> floor = std::nullopt) {
    HandRow row;
    row.TableId = 3;
    row.HandNumber = 1;
    row.Seats = std::move(seats);
    row.BalanceFloor = floor;
    return row;
}

TEST_P(AccountStoreTest, LoginCreatesTheAccountWithTheDefaultCoinsAndCountsLogins) {
    auto store = Open();
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->Find("ann"));
    const auto first = store->LoginOrCreate("ann");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Name, "ann");
    EXPECT_EQ(first->Nickname, "ann");
    EXPECT_EQ(first->Coins, 1000);
    EXPECT_EQ(first->Logins, 1);
    EXPECT_EQ(first->Credit, 100);
    EXPECT_EQ(first->Location, "天津");
    EXPECT_EQ(first->LevelTitle, "新手");
    EXPECT_GT(first->UserKey, 0);
    // Again: the same account, one more login; a disconnect is counted.
    store->CountDisconnect("ann");
    const auto second = store->LoginOrCreate("ann");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Logins, 2);
    EXPECT_EQ(second->Disconnects, 1);
    EXPECT_EQ(second->UserKey, first->UserKey);
    EXPECT_EQ(second->Coins, 1000);
    // A name in Chinese is kept as it came.
    const auto zhang = store->LoginOrCreate("张三");
    ASSERT_TRUE(zhang);
    EXPECT_EQ(store->Find("张三")->Name, "张三");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM accounts"), 2);
    // A second server opening the same database sees the same accounts.
    auto other = Open("b");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->Find("ann")->Logins, 2);
}

TEST_P(AccountStoreTest, AHandAppliesEveryStoredSeatInOneRow) {
    auto store = Open();
    ASSERT_TRUE(store);
    for (const char* n : {"ann", "bob", "cid", "dan"}) ASSERT_TRUE(store->LoginOrCreate(n));
    struct Seat {
        SeatResult In;
        int64_t Coins, Points, Wins, Losses;
    };
    const Seat seats[4] = {
        {{"ann", 300, 300, 0}, 1300, 300, 1, 0},
        {{"bob", -100, -100, 0}, 900, 1, 0, 1},  // points never below 1
        {{"cid", 0, 2, 0}, 1000, 1, 1, 0},       // 0 with a positive total: a win
        {{"dan", -200, -200, 50}, 850, 1, 0, 1}, // the props bonus is balance only
    };
    ASSERT_TRUE(store->RecordHand(Hand({seats[0].In, seats[1].In, seats[2].In, seats[3].In})));
    for (const Seat& s : seats) {
        SCOPED_TRACE(s.In.Name);
        const auto a = store->Find(s.In.Name);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->Coins, s.Coins);
        EXPECT_EQ(a->Points, s.Points);
        EXPECT_EQ(a->Wins, s.Wins);
        EXPECT_EQ(a->Losses, s.Losses);
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM hands"), 1);
    EXPECT_EQ(Scalar("SELECT coins1 FROM hands"), -100);
    EXPECT_EQ(Scalar("SELECT bonus FROM props_bonuses WHERE name = 'dan' AND seat = 3"), 50);
    // A bot's seat is not stored: the hand goes in with the three others.
    ASSERT_TRUE(store->RecordHand(Hand({SeatResult{"ann", 10, 10, 0}, SeatResult{"", -10, -10, 500},
                                        SeatResult{"cid", 0, 0, 0}, SeatResult{"dan", 0, 0, 0}})));
    EXPECT_EQ(store->Find("ann")->Coins, 1310);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM hands WHERE seat1 IS NULL"), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM props_bonuses"), 1);
}

TEST_P(AccountStoreTest, ASeatThatCannotBeAppliedRollsTheWholeHandBack) {
    auto store = Open();
    ASSERT_TRUE(store);
    struct Case {
        const char* what;
        int64_t annChange, bobChange, bobBonus;
        const char* bob;  // the second seat's account
        std::optional<int64_t> floor;
        bool stored;
        int64_t bobAfter;
    };
    const Case cases[] = {
        {"an unknown account", 100, -100, 0, "zed", std::nullopt, false, 0},
        {"below the floor", 1001, -1001, 0, "bob", 0, false, 1000},
        {"exactly at the floor", 1000, -1000, 0, "bob", 0, true, 0},
        {"the bonus counts toward the floor", 1000, -1000, 10, "bob", 10, true, 10},
        {"the last seat below the floor", 100, 100, 0, "bob", 1001, false, 1000},
        // Without a floor a loss larger than the balance is stored, and the balance stops at 0
        // as the table shows it.
        {"no floor", 1500, -1500, 0, "bob", std::nullopt, true, 0},
    };
    int n = 0;
    int64_t hands = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ++n;
        const std::string ann = "ann" + std::to_string(n), bob = k.bob + std::to_string(n);
        const std::string cid = "cid" + std::to_string(n);
        ASSERT_TRUE(store->LoginOrCreate(ann));
        ASSERT_TRUE(store->LoginOrCreate(cid));
        if (std::string(k.bob) != "zed") {
            ASSERT_TRUE(store->LoginOrCreate(bob));
        }
        // The failing seat comes after a seat that applied, and before one that would.
        const HandRow row = Hand({SeatResult{ann, k.annChange, k.annChange, 0}, SeatResult{bob, k.bobChange, k.bobChange, k.bobBonus},
                                  SeatResult{cid, 0, 0, 0}, SeatResult{"", 0, 0, 0}},
                                 k.floor);
        EXPECT_EQ(store->RecordHand(row), k.stored);
        if (k.stored) ++hands;
        EXPECT_EQ(store->Find(ann)->Coins, k.stored ? 1000 + k.annChange : 1000);
        EXPECT_EQ(store->Find(ann)->Wins, k.stored ? 1 : 0);
        EXPECT_EQ(store->Find(cid)->Losses, k.stored ? 1 : 0);
        if (const auto b = store->Find(bob)) {
            EXPECT_EQ(b->Coins, k.bobAfter);
        }
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM hands"), hands);
    }
}

TEST_P(AccountStoreTest, ThePenaltyComesOffTheBalanceDownToNothing) {
    auto store = Open();
    ASSERT_TRUE(store);
    struct Case {
        const char* name;
        bool known;
        int64_t penalty;
        bool charged;
        int64_t balance;
    };
    const Case cases[] = {
        {"ann", true, 300, true, 700},
        {"bob", true, 1500, true, 0},
        {"cid", true, 0, true, 1000},
        {"dan", false, 300, false, 0},
        {"", false, 300, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.known) {
            ASSERT_TRUE(store->LoginOrCreate(k.name));
        }
        EXPECT_EQ(store->ChargePenalty({k.name, 7, 3, k.penalty}), k.charged);
        if (k.known) {
            EXPECT_EQ(store->Find(k.name)->Coins, k.balance);
        }
        EXPECT_EQ(Scalar(std::string("SELECT COUNT(*) FROM penalties WHERE name = '") + k.name + "'"), k.charged ? 1 : 0);
    }
    EXPECT_FALSE(store->ChargePenalty({"ann", 7, 3, -5}));  // a negative penalty would be a gift
    EXPECT_EQ(store->Find("ann")->Coins, 700);
}

// Two servers record hands of the same four people at once, the seats in opposite orders and
// with a floor that refuses some of them: nothing is lost or counted twice, no balance goes
// below the floor, and each balance is the sum of the hands that were stored.
TEST_P(AccountStoreTest, HandsFromTwoServersAtOnceKeepTheSums) {
    const std::array<std::string, 4> names = {"ann", "bob", "cid", "dan"};
    {
        auto setup = Open();
        ASSERT_TRUE(setup);
        for (const std::string& n : names) ASSERT_TRUE(setup->LoginOrCreate(n));
    }
    constexpr int kHands = 120;
    struct Result {
        std::map<std::string, int64_t> change;
        int stored = 0;
    };
    std::array<Result, 2> results;
    std::array<std::unique_ptr<AccountStore>, 2> stores = {Open("a"), Open("b")};
    ASSERT_TRUE(stores[0] && stores[1]);
    const auto play = [&](int server) {
        std::mt19937 rng(static_cast<unsigned>(server + 1));
        for (int h = 0; h < kHands; ++h) {
            // A zero-sum hand: a winner takes from the other three.
            const int winner = static_cast<int>(rng() % 4);
            std::array<SeatResult, 4> seats;
            for (int s = 0; s < 4; ++s) {
                const int who = server == 0 ? s : 3 - s;
                const int64_t loss = 50 + static_cast<int64_t>(rng() % 300);
                seats[s] = {names[who], who == winner ? 0 : -loss, 0, 0};
            }
            int64_t won = 0;
            for (const SeatResult& s : seats) won -= s.CoinsChange;
            for (SeatResult& s : seats)
                if (s.Name == names[winner]) s.CoinsChange = won;
            HandRow row = Hand(seats, 0);
            row.HandNumber = h;
            if (stores[server]->RecordHand(row)) {
                ++results[server].stored;
                for (const SeatResult& s : seats) results[server].change[s.Name] += s.CoinsChange;
            }
        }
    };
    std::thread a(play, 0), b(play, 1);
    a.join();
    b.join();
    int64_t total = 0;
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        const auto acc = stores[0]->Find(n);
        ASSERT_TRUE(acc);
        EXPECT_GE(acc->Coins, 0);
        EXPECT_EQ(acc->Coins, 1000 + results[0].change[n] + results[1].change[n]);
        EXPECT_EQ(acc->Wins + acc->Losses, results[0].stored + results[1].stored);
        total += acc->Coins;
    }
    EXPECT_EQ(total, 4000);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM hands"), results[0].stored + results[1].stored);
    EXPECT_GT(results[0].stored + results[1].stored, 0);
    EXPECT_LT(results[0].stored + results[1].stored, 2 * kHands);  // the floor did refuse some
}

TEST_P(AccountStoreTest, ANameIsLoggedInAtOneServerAtATime) {
    auto a = Open("a");
    auto b = Open("b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->ClaimSession("ann"), SessionClaim::Granted);
    EXPECT_EQ(b->ClaimSession("ann"), SessionClaim::HeldElsewhere);
    EXPECT_EQ(b->ClaimSession("bob"), SessionClaim::Granted);
    EXPECT_EQ(a->ClaimSession("ann"), SessionClaim::Granted);  // its own again: a renewal
    EXPECT_TRUE(a->RenewSessions());
    EXPECT_EQ(b->ClaimSession("ann"), SessionClaim::HeldElsewhere);
    b->ReleaseSession("ann");  // not b's to give up: nothing happens
    EXPECT_EQ(b->ClaimSession("ann"), SessionClaim::HeldElsewhere);
    a->ReleaseSession("ann");  // logged out at a
    EXPECT_EQ(b->ClaimSession("ann"), SessionClaim::Granted);
    EXPECT_EQ(a->ClaimSession("ann"), SessionClaim::HeldElsewhere);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sessions"), 2);
}

TEST_P(AccountStoreTest, ALeaseThatRanOutIsTakenOver) {
    // Server a's lease is over as soon as it is written: as if a had crashed long ago.
    auto a = Open("a", 0);
    auto b = Open("b", 60);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->ClaimSession("ann"), SessionClaim::Granted);
    EXPECT_EQ(b->ClaimSession("ann"), SessionClaim::Granted);
    // b's lease runs: a cannot take the name back, and its late release leaves b's claim alone.
    EXPECT_EQ(a->ClaimSession("ann"), SessionClaim::HeldElsewhere);
    a->ReleaseSession("ann");
    auto c = Open("c", 60);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->ClaimSession("ann"), SessionClaim::HeldElsewhere);
}

// The sign-in service's operations, one step after another on one store: accounts with a
// password, the password's replacement, a name's last hands, and the counts of wrong attempts.
TEST_P(AccountStoreTest, SignInOperationsOnePerStep) {
    auto store = Open();
    ASSERT_TRUE(store);
    auto other = Open("b");  // a second service on the same database
    ASSERT_TRUE(other);
    const auto made = [](NewAccount a) {
        return a == NewAccount::Created ? "created" : a == NewAccount::NameTaken ? "taken" : "failed";
    };
    const auto hashOf = [](AccountStore& s, const std::string& name) -> std::string {
        bool failed = true;
        const auto h = s.PasswordHash(name, &failed);
        return failed ? "failed" : h ? *h : "none";
    };
    const auto hands = [](AccountStore& s, const std::string& name, int n) {
        const auto list = s.LastHands(name, n);
        if (!list) return std::string("failed");
        std::string out;
        for (const HandSummary& h : *list)
            out += "t" + std::to_string(h.TableId) + "h" + std::to_string(h.HandNumber) + " s" +
                   std::to_string(h.Seat) + " " + std::to_string(h.CoinsChange) + (h.Won ? " won" : "") +
                   (h.Drawn ? " drawn" : "") + "; ";
        return out;
    };
    const auto failures = [](std::optional<SigninFailures> f) {
        return f ? std::to_string(f->Count) + " held " + std::to_string(f->HeldUntilMs) : std::string("failed");
    };
    const auto held = [](std::optional<int64_t> t) { return t ? std::to_string(*t) : std::string("failed"); };
    const auto hand = [](int64_t number, int winner, bool drawn, std::array<SeatResult, 4> seats) {
        HandRow row = Hand(std::move(seats));
        row.HandNumber = number;
        row.Winner = winner;
        row.Drawn = drawn;
        return row;
    };
    constexpr int64_t kForget = 600000;
    constexpr int64_t kHold = 5 * kForget;  // still on when the steps below look
    struct Step {
        const char* What;
        std::function<std::string()> Do;
        std::string Expect;
    };
    const Step steps[] = {
        {"a new name", [&] { return made(store->CreateAccount("ann", "安妮", "$argon2id$one")); }, "created"},
        {"the same name again", [&] { return made(other->CreateAccount("ann", "x", "$argon2id$two")); }, "taken"},
        {"a name a game login made, without a password",
         [&] {
             store->LoginOrCreate("old");
             return made(store->CreateAccount("old", "old", "$argon2id$mine"));
         },
         "taken"},
        {"the new account as the game sees it",
         [&] {
             const auto a = store->Find("ann");
             return a ? a->Nickname + " " + std::to_string(a->Coins) + " " + std::to_string(a->Logins) +
                            (a->UserKey > 0 ? " numbered" : "")
                      : "none";
         },
         "安妮 1000 0 numbered"},
        {"its hash", [&] { return hashOf(*other, "ann"); }, "$argon2id$one"},
        {"no hash for an account without a password", [&] { return hashOf(*store, "old"); }, "none"},
        {"no hash for an unknown name", [&] { return hashOf(*store, "zed"); }, "none"},
        {"a replacement from the wrong hash",
         [&] {
             const bool replaced = store->ReplacePasswordHash("ann", "$argon2id$two", "$argon2id$three");
             return std::to_string(replaced) + " " + hashOf(*store, "ann");
         },
         "0 $argon2id$one"},
        {"a replacement from the stored hash",
         [&] {
             const bool replaced = store->ReplacePasswordHash("ann", "$argon2id$one", "$argon2id$three");
             return std::to_string(replaced) + " " + hashOf(*other, "ann");
         },
         "1 $argon2id$three"},
        {"the first of two changes at once lands, the second finds the hash gone",
         [&] { return std::to_string(other->ReplacePasswordHash("ann", "$argon2id$one", "$argon2id$four")); }, "0"},
        {"no replacement for an account without a password",
         [&] { return std::to_string(store->ReplacePasswordHash("old", "", "$argon2id$x")); }, "0"},
        {"no hands yet", [&] { return hands(*store, "ann", 10); }, ""},
        {"the last hands, the latest first, the seat and change each",
         [&] {
             store->LoginOrCreate("bob");
             store->RecordHand(hand(1, 2, false, {SeatResult{"bob", -300, -300, 0}, SeatResult{"", 0, 0, 0},
                                                  SeatResult{"ann", 300, 300, 0}, SeatResult{"", 0, 0, 0}}));
             store->RecordHand(hand(2, 1, true, {SeatResult{"", 0, 0, 0}, SeatResult{"bob", 0, 0, 0},
                                                 SeatResult{"", 0, 0, 0}, SeatResult{"", 0, 0, 0}}));
             store->RecordHand(hand(3, 0, false, {SeatResult{"bob", 40, 40, 0}, SeatResult{"", 0, 0, 0},
                                                  SeatResult{"", 0, 0, 0}, SeatResult{"ann", -40, -40, 0}}));
             const std::string ann = hands(*other, "ann", 10);
             return ann + "| " + hands(*other, "bob", 10);
         },
         "t3h3 s3 -40; t3h1 s2 300 won; | t3h3 s0 40 won; t3h2 s1 0 drawn; t3h1 s0 -300; "},
        {"no more hands than asked for", [&] { return hands(*store, "bob", 1); }, "t3h3 s0 40 won; "},
        {"a name's first wrong attempt", [&] { return failures(store->NoteSigninFailure("n:ann", 1000, kForget)); },
         "1 held 0"},
        {"the second, counted by another service",
         [&] { return failures(other->NoteSigninFailure("n:ann", 2000, kForget)); }, "2 held 0"},
        {"an address counts apart", [&] { return failures(store->NoteSigninFailure("a:10.0.0.1", 2000, kForget)); },
         "1 held 0"},
        {"a hold, seen by the other service",
         [&] {
             const bool ok = store->HoldSignin("n:ann", kHold);
             return std::to_string(ok) + " " + held(other->SigninHeldUntil("n:ann"));
         },
         "1 " + std::to_string(kHold)},
        {"a shorter hold does not shorten it",
         [&] {
             const bool ok = other->HoldSignin("n:ann", 5000);
             return std::to_string(ok) + " " + held(store->SigninHeldUntil("n:ann"));
         },
         "1 " + std::to_string(kHold)},
        {"no hold on a name never counted", [&] { return held(store->SigninHeldUntil("n:zed")); }, "0"},
        {"a failure long after the last one, while the hold is on, counts on",
         [&] { return failures(store->NoteSigninFailure("n:ann", 2000 + kForget + 1, kForget)); }, "3 held " + std::to_string(kHold)},
        {"pruning keeps counts that are recent or held",
         [&] {
             store->PruneSigninFailures(2000 + kForget, kForget);
             const std::string hold = held(store->SigninHeldUntil("n:ann"));
             return hold + " " + failures(store->NoteSigninFailure("a:10.0.0.1", 2000 + kForget, kForget));
         },
         std::to_string(kHold) + " 2 held 0"},
        {"pruning forgets counts that are old and not held",
         [&] {
             store->PruneSigninFailures(2000 + 3 * kForget, kForget);
             return failures(store->NoteSigninFailure("a:10.0.0.1", 2000 + 3 * kForget, kForget));
         },
         "1 held 0"},
        {"a failure long after the last one, with no hold on, starts again",
         [&] {
             store->HoldSignin("n:bob", 0);
             store->NoteSigninFailure("n:bob", 0, kForget);
             store->NoteSigninFailure("n:bob", 1, kForget);
             return failures(store->NoteSigninFailure("n:bob", 2 + kForget, kForget));
         },
         "1 held 0"},
        {"clearing forgets the count and the hold",
         [&] {
             other->ClearSigninFailures("n:ann");
             const std::string hold = held(store->SigninHeldUntil("n:ann"));
             return hold + " " + failures(store->NoteSigninFailure("n:ann", 3000, kForget));
         },
         "0 1 held 0"},
    };
    for (const Step& step : steps) EXPECT_EQ(step.Do(), step.Expect) << step.What;
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM passwords"), 1);
}

// A database made before passwords were stored gains their table when a store opens it, and
// keeps its accounts; an account it had cannot be claimed by registering its name.
TEST_P(AccountStoreTest, ADatabaseFromBeforeGainsThePasswordTable) {
    const std::string oldSchema =
        "CREATE TABLE accounts (name TEXT PRIMARY KEY, nickname TEXT NOT NULL, sex INTEGER NOT NULL DEFAULT 1, "
        "head TEXT NOT NULL DEFAULT 'm1', location TEXT NOT NULL DEFAULT '', points BIGINT NOT NULL DEFAULT 0, "
        "credit BIGINT NOT NULL DEFAULT 100, coins BIGINT NOT NULL, level TEXT NOT NULL DEFAULT '', "
        "logins BIGINT NOT NULL DEFAULT 0, disconnects BIGINT NOT NULL DEFAULT 0, wins BIGINT NOT NULL DEFAULT 0, "
        "losses BIGINT NOT NULL DEFAULT 0, badge TEXT NOT NULL DEFAULT '', user_key BIGINT NOT NULL);"
        "INSERT INTO accounts (name, nickname, coins, user_key) VALUES ('veteran', 'veteran', 777, 5);";
    if (GetParam() == Backend::Postgres) {
        ASSERT_TRUE(pg_->Sql(oldSchema, nullptr, database_));
    } else {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(location_.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, oldSchema.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM accounts"), 1);
    auto store = Open();
    ASSERT_TRUE(store);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM passwords"), 0);
    EXPECT_EQ(store->Find("veteran")->Coins, 777);
    EXPECT_EQ(store->CreateAccount("veteran", "me", "$argon2id$x"), NewAccount::NameTaken);
    EXPECT_EQ(store->CreateAccount("newcomer", "me", "$argon2id$x"), NewAccount::Created);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM passwords"), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, AccountStoreTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const ::testing::TestParamInfo<Backend>& i) {
                             return i.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

// What --store accepts: a postgresql:// URI without a password; the reason never repeats one.
TEST(PostgresUri, APasswordInTheUriIsRefusedWithoutRepeatingIt) {
    struct Case {
        const char* uri;
        bool ok;
        const char* reason;  // a part of the reason
    };
    const Case cases[] = {
        {"postgresql://tg@/tianjin?host=/tmp/x", true, ""},
        {"postgres://tg@db.example:5433/tianjin", true, ""},
        {"postgresql://tg:s3cret@db.example/tianjin", false, "contains a password"},
        {"postgresql://tg@db.example/tianjin?password=s3cret", false, "contains a password"},
        {"postgresql://tg:s3cret@[::1/tianjin", false, "cannot be read"},
        {"mysql://tg@db.example/tianjin", false, "not a postgresql"},
        {"/var/lib/tianjin/accounts.sqlite", false, "not a postgresql"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.uri);
        std::string why;
        EXPECT_EQ(CheckPostgresUri(k.uri, &why), k.ok);
        EXPECT_NE(why.find(k.reason), std::string::npos) << why;
        EXPECT_EQ(why.find("s3cret"), std::string::npos) << why;
    }
}

// The password comes from the file (its first line) or from PGPASSWORD; a wrong one fails with
// a message that does not show it.
TEST(PostgresUri, ThePasswordComesFromTheFileOrTheEnvironment) {
    testing::TempPostgres pg;
    std::string why;
    if (!pg.Start(&why)) {
        if (why.find("not installed") != std::string::npos) GTEST_SKIP() << why;
        FAIL() << why;
    }
    const std::string wrongFile = pg.Dir() + "-wrong";
    std::ofstream(wrongFile) << "not-the-password\r\n";
    StoreOptions o;
    o.Location = pg.Uri();
    unsetenv("PGPASSWORD");
    o.PasswordFile = pg.PasswordFile();
    EXPECT_TRUE(OpenAccountStore(o, &why)) << why;
    o.PasswordFile = wrongFile;
    why.clear();
    EXPECT_FALSE(OpenAccountStore(o, &why));
    EXPECT_NE(why.find("password"), std::string::npos) << why;
    EXPECT_EQ(why.find("not-the-password"), std::string::npos) << why;
    o.PasswordFile = pg.Dir() + "/missing";
    EXPECT_FALSE(OpenAccountStore(o, &why));
    EXPECT_NE(why.find("cannot read the password file"), std::string::npos) << why;
    o.PasswordFile.clear();
    setenv("PGPASSWORD", pg.Password().c_str(), 1);
    EXPECT_TRUE(OpenAccountStore(o, &why)) << why;
    unsetenv("PGPASSWORD");
    std::filesystem::remove(wrongFile);
}

// The database restarts under a running server: the next hand, login and claim go through on a
// new connection (the dead one is noticed at the hand's BEGIN, before anything was sent).
TEST(PostgresStore, ARestartOfTheDatabaseCostsNoHand) {
    testing::TempPostgres pg;
    std::string why;
    if (!pg.Start(&why)) {
        if (why.find("not installed") != std::string::npos) GTEST_SKIP() << why;
        FAIL() << why;
    }
    StoreOptions o;
    o.Location = pg.Uri();
    o.PasswordFile = pg.PasswordFile();
    o.DefaultCoins = 1000;
    auto store = OpenAccountStore(o, &why);
    ASSERT_TRUE(store) << why;
    ASSERT_TRUE(store->LoginOrCreate("ann"));
    ASSERT_TRUE(store->LoginOrCreate("bob"));
    ASSERT_TRUE(pg.Restart()) << pg.Log();
    EXPECT_TRUE(store->RecordHand(Hand({SeatResult{"ann", 5, 5, 0}, SeatResult{"bob", -5, -5, 0}, SeatResult{},
                                        SeatResult{}})));
    EXPECT_EQ(store->Find("ann")->Coins, 1005);
    ASSERT_TRUE(pg.Restart()) << pg.Log();
    const auto again = store->LoginOrCreate("ann");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Logins, 2);
    ASSERT_TRUE(pg.Restart()) << pg.Log();
    EXPECT_EQ(store->ClaimSession("ann"), SessionClaim::Granted);
    ASSERT_TRUE(pg.Restart()) << pg.Log();
    EXPECT_TRUE(store->ChargePenalty({"bob", 1, 1, 5}));
    EXPECT_EQ(store->Find("bob")->Coins, 990);
}

}  // namespace
}  // namespace tg::server
