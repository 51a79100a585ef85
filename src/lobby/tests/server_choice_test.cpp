// The lobby's choice of a game server from the server directory: the command line that asks for
// it, the addresses it accepts, and the "$" line it builds against a real directory (a
// PostgreSQL the test starts), which never names a server that stopped heartbeating.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lobby_options.h"
#include "server/directory/server_directory.h"
#include "server_choice.h"
#include "temp_postgres.h"

namespace {

// Names a user but holds no password, since a table row below shows that a URL with one is
// refused. Accepted rows are compared with this exact string, so each of them has to pass it.
const char* kUri = "postgresql://tg@/tianjin?host=/tmp/pg";

// Runs each argument list through ParseLobbyOptions. Refusal is matched as a substring of the
// reason, so a message may be reworded as long as that fragment survives.
TEST(LobbyServerChoice, DirectoryOptionsAndWhatTheyRefuse) {
    struct Case {
        std::vector<std::string> Args;
        const char* Refusal;  // nullptr: accepted
    };
    const Case cases[] = {
        {{"--directory", kUri, "--user", "u", "--key", "k"}, nullptr},
        {{"--directory", kUri, "--directory-password-file", "/f", "--user", "u", "--key", "k"}, nullptr},
        {{"--server", "h:1", "--directory", kUri, "--user", "u", "--key", "k"}, "not both"},
        {{"--server", "h:1", "--directory-password-file", "/f", "--user", "u", "--key", "k"}, "needs --directory"},
        {{"--directory", "postgresql://tg:topsecret@h/tianjin", "--user", "u", "--key", "k"}, "password"},
        {{"--directory", "/var/lib/accounts.sqlite", "--user", "u", "--key", "k"}, "postgresql://"},
        {{"--directory", kUri, "--key", "k"}, "--user"},
        {{"--pick-server", "--directory", kUri}, nullptr},
        {{"--pick-server", "--directory", kUri, "--directory-password-file", "/f"}, nullptr},
        {{"--pick-server"}, "needs --directory"},
        {{"--pick-server", "--directory", kUri, "--user", "u"}, "does not take --user"},
        {{"--pick-server", "--directory"}, "needs a value"},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto o = lobby::ParseLobbyOptions(c.Args, why);
        std::string line;
        for (const auto& a : c.Args) line += a + " ";
        if (!c.Refusal) {
            // ASSERT rather than EXPECT, because the next line dereferences the result; a wrongly
            // refused row therefore ends the test.
            ASSERT_TRUE(o) << line << ": " << why;
            EXPECT_EQ(o->DirectoryUrl, kUri) << line;
            continue;
        }
        EXPECT_FALSE(o) << line;
        EXPECT_NE(why.find(c.Refusal), std::string::npos) << line << ": " << why;
        // Checked on every refused row: a reason may say that the URL holds a password but must
        // not echo it, as the text may end up on a screen or in a log.
        EXPECT_EQ(why.find("topsecret"), std::string::npos) << why;
    }
    // The table shows only that both forms parse; these two calls check that they lead to
    // different results, a bare pick and a seat.
    std::string why;
    const auto pick = lobby::ParseLobbyOptions({"--pick-server", "--directory", kUri}, why);
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->Kind, lobby::LobbyOptions::Mode::PickServer);
    const auto seat = lobby::ParseLobbyOptions({"--directory", kUri, "--user", "u", "--key", "k"}, why);
    ASSERT_TRUE(seat);
    EXPECT_TRUE(seat->HaveSeat);
}

// Ports run from 1 to 65535 and must be numeric to the end, so "81x" is refused rather than read
// as 81. A "$" in the host matters because the launch line separates its fields with it: "a$b"
// would fill fields 3 and 4 with "a" and "b" and push the port out of place.
TEST(LobbyServerChoice, AddressesFromTheDirectoryAreHostColonPort) {
    struct Case {
        const char* Address;
        const char* Host;  // nullptr: refused
        int Port;
    };
    const Case cases[] = {
        {"10.0.0.7:8123", "10.0.0.7", 8123},
        {"game-1.example:1", "game-1.example", 1},
        {"10.0.0.7:65535", "10.0.0.7", 65535},
        {"10.0.0.7:65536", nullptr, 0},
        {"10.0.0.7:0", nullptr, 0},
        {"10.0.0.7", nullptr, 0},
        {":8123", nullptr, 0},
        {"10.0.0.7:", nullptr, 0},
        {"10.0.0.7:81x", nullptr, 0},
        {"bad host:8123", nullptr, 0},
        {"a$b:8123", nullptr, 0},
    };
    for (const Case& c : cases) {
        const auto s = lobby::ParseServerAddress(c.Address);
        EXPECT_EQ(s.has_value(), c.Host != nullptr) << c.Address;
        // Tests both sides, so a row that disagrees with the parser is reported above without
        // dereferencing an empty result or comparing with a null Host.
        if (s && c.Host) {
            EXPECT_EQ(s->Host, c.Host);
            EXPECT_EQ(s->Port, c.Port);
        }
    }
}

TEST(LobbyServerChoice, EachLaunchTakesALiveServerFromTheDirectoryAndNeverAStaleOne) {
    tg::testing::TempPostgres pg;
    std::string why;
    // A machine that cannot start PostgreSQL skips the test with the reason instead of failing it.
    if (!pg.Start(&why)) GTEST_SKIP() << why;
    const std::string uri = pg.CreateDatabase("lobby_directory");
    ASSERT_FALSE(uri.empty()) << pg.Log();
    tg::directory::Registration live;
    // Must stay open through the launches below, as its row is the one they are expected to find.
    ASSERT_TRUE(live.Open({uri, pg.PasswordFile()}, "live", "10.0.0.7:8123", {50, 50, 0}, &why)) << why;
    // A server that stopped heartbeating, listing more free seats.
    ASSERT_TRUE(pg.Sql("INSERT INTO game_servers (server_id, address, free_seats, free_tables, tables, heartbeat) "
                       "VALUES ('stale', '10.0.0.9:8123', 900, 900, 0, clock_timestamp() - interval '5 seconds')",
                       nullptr, "lobby_directory"));

    auto o = lobby::ParseLobbyOptions({"--directory", uri, "--directory-password-file", pg.PasswordFile(),
                                       "--user", "alice", "--key", "0123456789abcdef0123456789abcdef"},
                                      why);
    ASSERT_TRUE(o) << why;
    // Reuses the same options, so the choice must hold on repeated launches and not just the
    // first.
    for (int launch = 0; launch < 3; ++launch) {
        const auto line = lobby::LaunchLine(*o, why);
        ASSERT_TRUE(line) << why;
        // Fields 3 and 4: the chosen server.
        EXPECT_NE(line->find("$10.0.0.7$8123$"), std::string::npos) << *line;
        // With 900 free seats the stale row would win on seats alone; its heartbeat, set 5 seconds
        // back by the database's clock, is what rules it out without the test having to sleep.
        EXPECT_EQ(line->find("10.0.0.9"), std::string::npos) << *line;
    }
    // Once the live one is gone too, a launch fails with the reason, and no line.
    live.Close();
    // The stale row is still in the table, so this also shows that it is not used as a last
    // resort.
    EXPECT_FALSE(lobby::LaunchLine(*o, why));
    EXPECT_NE(why.find("no live game server"), std::string::npos) << why;
    // A password file that cannot be read is a reason too, never a crash.
    o->DirectoryPasswordFile = "/nonexistent/password";
    // No live server is left either, so a reason naming the password file shows that this failure
    // is reported ahead of the empty directory.
    EXPECT_FALSE(lobby::LaunchLine(*o, why));
    EXPECT_NE(why.find("password file"), std::string::npos) << why;
}

}  // namespace
