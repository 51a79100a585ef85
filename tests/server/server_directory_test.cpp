// The server directory against a PostgreSQL of the test's own: URIs it refuses, rows it lists
// and chooses (never a stale one), heartbeats that keep a row fresh without ever waiting for the
// database, and the clean stop that removes the row.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <dirent.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "server/directory/server_directory.h"
#include "temp_postgres.h"

namespace {

using namespace tg::directory;
using Clock = std::chrono::steady_clock;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// The database server's processes (the postmaster and its children), to freeze them.
std::vector<pid_t> DatabaseProcesses(const std::string& dataDir) {
    std::ifstream in(dataDir + "/data/postmaster.pid");
    pid_t master = 0;
    in >> master;
    std::vector<pid_t> out;
    if (master <= 0) return out;
    out.push_back(master);
    DIR* d = opendir("/proc");
    while (dirent* e = d ? readdir(d) : nullptr) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == master) out.push_back(pid);
    }
    if (d) closedir(d);
    return out;
}

TEST(ServerDirectory, RefusesUrisWithAPasswordOrOfAnotherKindWithoutRepeatingThem) {
    struct Case {
        const char* Uri;
        bool Ok;
    };
    const Case cases[] = {
        {"postgresql://tg@/tianjin?host=/tmp/x", true},
        {"postgres://tg@db.example:5433/tianjin?sslmode=require", true},
        {"postgresql://tg:hunter2secret@db.example/tianjin", false},
        {"postgresql://tg@db.example/tianjin?password=hunter2secret", false},
        {"mysql://tg@db.example/tianjin", false},
        {"/var/lib/tianjin/accounts.sqlite", false},
        {"postgresql://tg@db.example/tianjin?no_such_option=1", false},
    };
    for (const Case& c : cases) {
        const std::string why = CheckUrl(c.Uri);
        EXPECT_EQ(why.empty(), c.Ok) << c.Uri << ": " << why;
        EXPECT_EQ(why.find("hunter2secret"), std::string::npos) << why;
    }
    EXPECT_EQ(Describe("postgresql://tg@db.example:5433/tianjin?sslmode=require"),
              "postgresql://tg@db.example:5433/tianjin");
}

class ServerDirectoryDb : public ::testing::Test {
 protected:
    void SetUp() override {
        std::string why;
        if (!pg_.Start(&why)) GTEST_SKIP() << why;
        db_.Url = pg_.CreateDatabase("directory");
        ASSERT_FALSE(db_.Url.empty()) << pg_.Log();
        db_.PasswordFile = pg_.PasswordFile();
    }
    std::string Sql(const std::string& sql) {
        std::string out;
        EXPECT_TRUE(pg_.Sql(sql, &out, "directory")) << sql;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    tg::testing::TempPostgres pg_;
    Database db_;
};

TEST_F(ServerDirectoryDb, ListsAndChoosesLiveServersOnlySpreadingABurstByFreeSeats) {
    std::string why;
    Registration a, b;
    ASSERT_TRUE(a.Open(db_, "a", "10.0.0.1:8123", {10, 10, 0}, &why)) << why;
    ASSERT_TRUE(b.Open(db_, "b", "10.0.0.2:8123", {4, 4, 0}, &why)) << why;
    // A server that stopped heartbeating 10 s ago, with far more free seats than the others.
    Sql("INSERT INTO game_servers (server_id, address, free_seats, free_tables, tables, heartbeat) "
        "VALUES ('dead', '10.0.0.9:8123', 1000, 1000, 0, clock_timestamp() - interval '10 seconds')");

    pg_conn* conn = Connect(db_, 5, &why);
    ASSERT_NE(conn, nullptr) << why;
    const auto live = ListLive(conn, &why);
    ASSERT_TRUE(live) << why;
    ASSERT_EQ(live->size(), 2u);
    EXPECT_EQ((*live)[0].Id, "a");
    EXPECT_EQ((*live)[0].Address, "10.0.0.1:8123");
    EXPECT_EQ((*live)[1].Id, "b");
    EXPECT_LT((*live)[0].AgeSeconds, kLiveSeconds);

    // A burst of choices before any heartbeat: each takes a seat, so the most free seats go
    // first and both servers fill; the dead one is never chosen.
    int toA = 0, toB = 0;
    for (int i = 0; i < 14; ++i) {
        const auto s = PickServer(conn, &why);
        ASSERT_TRUE(s) << "choice " << i << ": " << why;
        ASSERT_NE(s->Id, "dead");
        (s->Id == "a" ? toA : toB)++;
        if (i < 6) {
            EXPECT_EQ(s->Id, "a") << "choice " << i << " while a has the most free seats";
        }
    }
    EXPECT_EQ(toA, 10);
    EXPECT_EQ(toB, 4);
    EXPECT_FALSE(PickServer(conn, &why));
    EXPECT_NE(why.find("no live game server"), std::string::npos) << why;
    Disconnect(conn);
}

TEST_F(ServerDirectoryDb, HeartbeatsKeepTheRowFreshAndACleanStopRemovesIt) {
    std::string why;
    Registration r;
    ASSERT_TRUE(r.Open(db_, "s1", "127.0.0.1:9000", {100, 100, 0}, &why)) << why;
    const auto until = Clock::now() + std::chrono::milliseconds(2600);
    int tables = 0;
    while (Clock::now() < until) {
        r.Tick(NowMs(), {100 - tables, 100 - tables, tables});
        ++tables;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(r.Written(), 3);
    EXPECT_EQ(r.Failures(), 0);
    // The row carries a recent load (written at most a second ago) and a fresh heartbeat.
    const std::string row = Sql(
        "SELECT address, tables > 50, clock_timestamp() - heartbeat < interval '1.5 seconds' "
        "FROM game_servers WHERE server_id = 's1'");
    EXPECT_EQ(row, "127.0.0.1:9000|t|t");

    // The database drops the connection (a restart, a network cut): the server connects again in
    // the background and its heartbeats go on.
    Sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'tianjin-directory'");
    const int64_t before = r.Written();
    int64_t slowest = 0;
    for (const auto back = Clock::now() + std::chrono::milliseconds(6000);
         Clock::now() < back && r.Written() < before + 2;) {
        const auto t0 = Clock::now();
        r.Tick(NowMs(), {100, 100, 0});
        slowest = std::max<int64_t>(
            slowest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(r.Written(), before + 2) << "heartbeats resume on a new connection";
    EXPECT_GT(r.Failures(), 0);
    EXPECT_LT(slowest, 100);
    r.Close();
    EXPECT_EQ(Sql("SELECT count(*) FROM game_servers"), "0");
}

TEST_F(ServerDirectoryDb, TickNeverWaitsForADatabaseThatWentAwayAndTheRowAgesOut) {
    std::string why;
    Registration r, watcher;
    ASSERT_TRUE(r.Open(db_, "s1", "127.0.0.1:9000", {10, 10, 0}, &why)) << why;
    pg_conn* conn = Connect(db_, 5, &why);
    ASSERT_NE(conn, nullptr) << why;

    // The row ages out once heartbeats stop: readers drop it within kLiveSeconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(kLiveSeconds * 1000 + 300));
    auto live = ListLive(conn, &why);
    ASSERT_TRUE(live) << why;
    EXPECT_TRUE(live->empty());
    EXPECT_FALSE(PickServer(conn, &why));
    // and comes back with the next heartbeat.
    r.Tick(NowMs(), {10, 10, 0});
    for (int i = 0; i < 100 && r.Written() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        r.Tick(NowMs(), {10, 10, 0});
    }
    live = ListLive(conn, &why);
    ASSERT_TRUE(live) << why;
    EXPECT_EQ(live->size(), 1u);
    Disconnect(conn);

    // The database hangs (its processes frozen, a heartbeat in flight): the loop that ticks is
    // never held up, and heartbeats go through again once it answers.
    const auto frozen = DatabaseProcesses(pg_.Dir());
    ASSERT_FALSE(frozen.empty());
    for (pid_t pid : frozen) kill(pid, SIGSTOP);
    // Thawed by a clock of its own, so that a Tick that does wait fails the test instead of
    // hanging it.
    std::thread thaw([&frozen] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2700));
        for (pid_t pid : frozen) kill(pid, SIGCONT);
    });
    int64_t slowestHung = 0;
    const int64_t writtenBefore = r.Written();
    for (const auto hungUntil = Clock::now() + std::chrono::milliseconds(2500); Clock::now() < hungUntil;) {
        const auto t0 = Clock::now();
        r.Tick(NowMs(), {10, 10, 0});
        slowestHung = std::max<int64_t>(
            slowestHung, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    thaw.join();
    EXPECT_LT(slowestHung, 100);
    EXPECT_EQ(r.Written(), writtenBefore) << "nothing can have been answered while the database hung";
    for (const auto back = Clock::now() + std::chrono::milliseconds(3000);
         Clock::now() < back && r.Written() < writtenBefore + 2;) {
        r.Tick(NowMs(), {10, 10, 0});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(r.Written(), writtenBefore + 2) << "heartbeats resume once the database answers";

    // The database goes away: the same.
    pg_.Stop();
    int64_t slowest = 0;
    const auto until = Clock::now() + std::chrono::milliseconds(2500);
    while (Clock::now() < until) {
        const auto t0 = Clock::now();
        r.Tick(NowMs(), {10, 10, 0});
        slowest = std::max<int64_t>(
            slowest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_LT(slowest, 100);
    EXPECT_GT(r.Failures(), 0);
    const auto t0 = Clock::now();
    r.Close();
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count(), 2500);
}

}  // namespace
