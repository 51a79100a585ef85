// Accounts and the record of finished hands, in one SQLite file. Every statement is prepared;
// a hand's balances, counts and its row are written in one transaction, so a crash leaves
// either the whole hand or none of it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace tg::server {

struct Account {
    std::string Name;        // the login name (UTF-8)
    std::string Nickname;    // UTF-8
    int Sex = 1;
    std::string HeadCode = "m1";
    std::string Location;    // UTF-8
    int64_t Points = 0, Credit = 0, Coins = 0;
    std::string LevelTitle;  // UTF-8
    int64_t Logins = 0, Disconnects = 0, Wins = 0, Losses = 0;
    std::string Badge;       // UTF-8
    int64_t UserKey = 0;
};

struct SeatResult {
    std::string Name;       // empty for a seat that is not stored (a bot)
    int64_t CoinsChange = 0;
    int64_t RoundValue = 0;  // decides a win or a loss when the change is 0
    // A props table's bonus for the hand: added to the balance with the change, but neither to
    // the points nor to the win/loss count (the client counts those from the change alone).
    int64_t PropsBonus = 0;
};

struct HandRow {
    int64_t TableId = 0;
    int64_t HandNumber = 0;
    int Banker = 0;
    int Winner = -1;
    bool Drawn = false;
    std::array<SeatResult, 4> Seats;
};

// A person who left a table during a hand pays the table's penalty.
struct PenaltyRow {
    std::string Name;
    int64_t TableId = 0;
    int64_t HandNumber = 0;
    int64_t Coins = 0;  // taken from the balance, which does not go below 0
};

class AccountStore {
 public:
    AccountStore() = default;
    ~AccountStore();
    AccountStore(const AccountStore&) = delete;
    AccountStore& operator=(const AccountStore&) = delete;

    // Opens (and creates) the database file; false with a reason on failure.
    bool Open(const std::string& path, int64_t defaultCoins, std::string* error);

    // The account, created with the default coins when the name is new; its login count is
    // raised by one. Nothing when the database fails.
    std::optional<Account> LoginOrCreate(const std::string& name);
    std::optional<Account> Find(const std::string& name);
    void CountDisconnect(const std::string& name);

    // Applies a finished hand: balances, points, win/loss counts, one row in `hands` and one in
    // `props_bonuses` for each stored seat with a props bonus, in one transaction. False (and
    // nothing written) when any step fails.
    bool RecordHand(const HandRow& row);
    // Takes the penalty from the balance and keeps a row of it in `penalties`, in one
    // transaction. False (and nothing written) when the account is unknown or a step fails.
    bool ChargePenalty(const PenaltyRow& row);

 private:
    bool Exec(const char* sql);
    sqlite3_stmt* Prepare(const char* sql);

    sqlite3* db_ = nullptr;
    int64_t defaultCoins_ = 10000;
    sqlite3_stmt* find_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* countLogin_ = nullptr;
    sqlite3_stmt* countDisconnect_ = nullptr;
    sqlite3_stmt* applySeat_ = nullptr;
    sqlite3_stmt* insertHand_ = nullptr;
    sqlite3_stmt* insertBonus_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
};

}  // namespace tg::server
