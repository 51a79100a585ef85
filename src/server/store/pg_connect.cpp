#include "server/store/pg_connect.h"

#include <libpq-fe.h>

#include <fstream>

namespace tg::server {

bool IsPostgresUri(const std::string& location) {
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

bool CheckPostgresUri(const std::string& uri, std::string* error) {
    if (!IsPostgresUri(uri)) {
        if (error) *error = "the store is not a postgresql:// URI";
        return false;
    }
    char* parseError = nullptr;
    PQconninfoOption* options = PQconninfoParse(uri.c_str(), &parseError);
    if (!options) {
        // libpq's reason may quote the URI, which may hold a password: not repeated.
        if (parseError) PQfreemem(parseError);
        if (error) *error = "the PostgreSQL URI cannot be read";
        return false;
    }
    bool hasPassword = false;
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (std::string(o->keyword) == "password" && o->val && *o->val) hasPassword = true;
    PQconninfoFree(options);
    if (hasPassword) {
        if (error)
            *error = "the PostgreSQL URI contains a password; give it with --store-password-file or "
                     "PGPASSWORD instead";
        return false;
    }
    return true;
}

bool ReadPasswordFile(const std::string& path, std::string* password, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) {
        if (error) *error = "cannot read the password file " + path;
        return false;
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty()) {
        if (error) *error = "the password file " + path + " is empty";
        return false;
    }
    *password = std::move(line);
    return true;
}

pg_conn* ConnectPostgres(const std::string& uri, const std::string& passwordFile, std::string* error) {
    if (!CheckPostgresUri(uri, error)) return nullptr;
    std::string password;
    if (!passwordFile.empty() && !ReadPasswordFile(passwordFile, &password, error)) return nullptr;
    // The URI goes in as dbname with expand_dbname set, so the password can stand beside it.
    // A database that does not answer fails the connection after 5 s rather than holding the
    // server's loop (a connect_timeout in the URI, which comes later, wins).
    const char* keys[] = {"connect_timeout", "dbname", "password", nullptr};
    const char* values[] = {"5", uri.c_str(), password.empty() ? nullptr : password.c_str(), nullptr};
    if (password.empty()) keys[2] = nullptr;
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        std::string why = conn ? PQerrorMessage(conn) : "out of memory";
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        if (error) *error = "cannot connect to PostgreSQL: " + why;
        if (conn) PQfinish(conn);
        return nullptr;
    }
    return conn;
}

}  // namespace tg::server
