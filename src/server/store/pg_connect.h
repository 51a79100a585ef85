// Connecting to PostgreSQL the one way the server does it: a URI that carries no password (it
// would show in `ps` and in logs), the password from a file or from libpq's own sources
// (PGPASSWORD, ~/.pgpass). Used by the account store and by anything else of the server that
// reaches the shared database.
#pragma once

#include <string>

struct pg_conn;

namespace tg::server {

// "postgresql://..." or "postgres://...".
bool IsPostgresUri(const std::string& location);

// Checks that libpq can read the URI and that no password is written in it (neither as
// user:password@ nor as ?password=); false with a reason that never repeats the URI.
bool CheckPostgresUri(const std::string& uri, std::string* error);

// The first line of the file, without its line end; false with a reason when it cannot be read
// or is empty.
bool ReadPasswordFile(const std::string& path, std::string* password, std::string* error);

// Connects after CheckPostgresUri; passwordFile empty: libpq's own sources. A database that
// does not answer fails the connection after timeoutSeconds (a connect_timeout in the URI wins).
// applicationName, when given, names the connection in the database's views. nullptr with a
// reason on failure (libpq's messages name the host and the user, never the password).
pg_conn* ConnectPostgres(const std::string& uri, const std::string& passwordFile, std::string* error,
                         int timeoutSeconds = 5, const char* applicationName = nullptr);

}  // namespace tg::server
