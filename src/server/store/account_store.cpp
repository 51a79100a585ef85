/*
 * Picks the database back end from the location alone: a PostgreSQL URI gets that store, any other
 * text is taken as a SQLite path. The caller receives a store only once its Open has succeeded,
 * and null otherwise.
 */
#include "server/store/account_store.h"

#include "rules/random.h"
#include "server/store/accounts.h"
#include "server/store/pg_accounts.h"
#include "server/store/pg_connect.h"

namespace tg::server {

bool IsPostgresLocation(const std::string& location) { return IsPostgresUri(location); }

// The draw starts at 0, so the 1 added keeps 0 from being a user number. Two calls can give the
// same number.
int64_t NewUserNumber() { return static_cast<int64_t>(rules::SystemRandomBelow(1000000000)) + 1; }

std::unique_ptr<AccountStore> OpenAccountStore(const StoreOptions& options, std::string* error) {
    if (IsPostgresLocation(options.Location)) {
        auto store = std::make_unique<PgAccountStore>();
        if (!store->Open(options, error)) return nullptr;
        return store;
    }
    // Refused before Open, so a mistaken setup does not touch the SQLite file.
    if (!options.PasswordFile.empty()) {
        if (error) *error = "a password file is for a PostgreSQL store only";
        return nullptr;
    }
    auto store = std::make_unique<SqliteAccountStore>();
    if (!store->Open(options.Location, options.DefaultCoins, error, options.ServerId, options.LeaseSeconds))
        return nullptr;
    return store;
}

}  // namespace tg::server
