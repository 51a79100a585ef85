// The store's side of leaving during a hand: the penalty comes off the balance, never below 0,
// with a row in `penalties`; an unknown account is charged nothing and leaves no row.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "server/store/accounts.h"
#include "temp_folder.h"

namespace tg::server {
namespace {

int64_t PenaltyRows(const std::string& path, const std::string& name) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return -1;
    sqlite3_stmt* s = nullptr;
    int64_t n = -1;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM penalties WHERE name = ?1", -1, &s, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(s) == SQLITE_ROW) n = sqlite3_column_int64(s, 0);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
}

TEST(AccountStorePenalty, TheLeaverPaysDownToNothingAndTheChargeIsKept) {
    const test::TempFolder dir("tg-penalty-store");
    ASSERT_FALSE(dir.Path().empty());
    const std::string path = dir.Path() + "/accounts.sqlite";
    struct Case {
        const char* name;
        bool known;
        int64_t penalty;
        bool charged;
        int64_t balance;  // after
    };
    const Case cases[] = {
        {"ann", true, 300, true, 700},   // 1000 - 300
        {"bob", true, 1500, true, 0},    // not below 0
        {"cid", true, 0, true, 1000},    // no penalty set
        {"dan", false, 300, false, 0},   // nobody of that name: nothing written
    };
    {
        SqliteAccountStore store;
        std::string error;
        ASSERT_TRUE(store.Open(path, 1000, &error)) << error;
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            if (k.known) {
                ASSERT_TRUE(store.LoginOrCreate(k.name));
            }
            EXPECT_EQ(store.ChargePenalty({k.name, 7, 3, k.penalty}), k.charged);
            const auto a = store.Find(k.name);
            EXPECT_EQ(a.has_value(), k.known);
            if (a) {
                EXPECT_EQ(a->Coins, k.balance);
            }
        }
        // The store stays usable after a refused charge: a hand still goes in.
        HandRow row;
        row.Seats[0] = {"ann", 50, 50, 0};
        EXPECT_TRUE(store.RecordHand(row));
        EXPECT_EQ(store.Find("ann")->Coins, 750);
    }
    for (const Case& k : cases) EXPECT_EQ(PenaltyRows(path, k.name), k.charged ? 1 : 0) << k.name;
}

}  // namespace
}  // namespace tg::server
