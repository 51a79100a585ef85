/*
 * Opens a libpq connection from a URI and an optional password file. ConnectPostgres first has
 * CheckPostgresUri vet the URI, then reads the file, and only then touches the network. Each step
 * reports failure through its return value and fills the error string only if the caller passed
 * one. The caller owns the returned connection and must end it with PQfinish.
 */
#include "server/store/pg_connect.h"

#include <libpq-fe.h>

#include <fstream>
#include <vector>

namespace tg::server {

bool IsPostgresUri(const std::string& location) {
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

bool CheckPostgresUri(const std::string& uri, std::string* error) {
    // libpq would also parse a "host=... dbname=..." string, so the prefix test has to reject that
    // form itself.
    if (!IsPostgresUri(uri)) {
        if (error) *error = "not a postgresql:// URI";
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
    // The array ends at a null keyword. It lists options the URI left out too, with a null val, so
    // the keyword alone proves nothing.
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (std::string(o->keyword) == "password" && o->val && *o->val) hasPassword = true;
    PQconninfoFree(options);
    if (hasPassword) {
        if (error)
            *error = "the PostgreSQL URI contains a password; give it in a password file or PGPASSWORD "
                     "instead";
        return false;
    }
    return true;
}

bool ReadPasswordFile(const std::string& path, std::string* password, std::string* error) {
    // Binary mode keeps a '\r' on every platform: "abc\r\n" is read as "abc\r" and trimmed to
    // "abc" below. Spaces stay part of the password.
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

pg_conn* ConnectPostgres(const std::string& uri, const std::string& passwordFile, std::string* error,
                         int timeoutSeconds, const char* applicationName) {
    if (!CheckPostgresUri(uri, error)) return nullptr;
    std::string password;
    if (!passwordFile.empty() && !ReadPasswordFile(passwordFile, &password, error)) return nullptr;
    // The URI goes in as dbname with expand_dbname set, so the password can stand beside it;
    // options before it are defaults the URI may override.
    const std::string timeout = std::to_string(timeoutSeconds);
    // These are borrowed pointers, so timeout, uri and password must outlive the connect call.
    std::vector<const char*> keys = {"connect_timeout"}, values = {timeout.c_str()};
    if (applicationName) {
        keys.push_back("application_name");
        values.push_back(applicationName);
    }
    keys.push_back("dbname");
    values.push_back(uri.c_str());
    if (!password.empty()) {
        keys.push_back("password");
        values.push_back(password.c_str());
    }
    // libpq finds the end of the arrays by the null keyword.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        // The message belongs to conn, so it is copied before PQfinish frees it. A failed
        // connection still needs that call.
        std::string why = conn ? PQerrorMessage(conn) : "out of memory";
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        if (error) *error = "cannot connect to PostgreSQL: " + why;
        if (conn) PQfinish(conn);
        return nullptr;
    }
    return conn;
}

}  // namespace tg::server
