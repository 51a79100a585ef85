// Hostile clients on a real loopback socket, against a server run in this process with small
// limits: wrong login keys in a loop from one address, a client that never reads, and a server
// full of connections that never log in. tests/hostile/hostile_run.py runs the same against
// the server process with honest tables playing.

#include <gtest/gtest.h>

#include <atomic>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "in_process_server.h"
#include "protocol_client.h"

namespace tg::test {
namespace {

namespace msg = wire::msg;
namespace cmd = wire::cmd;

TEST(ServerHostile, WrongKeysFromOneAddressHoldItBackForAGrowingTimeAndLeaveOtherAddressesAlone) {
    server::ServerSettings s = FastTables();
    s.Seed = 11;
    s.FreeLoginFailures = 3;
    s.LoginHoldMaxMs = 4000;
    InProcessServer server("keys", s);
    ASSERT_TRUE(server.Started());
    const int port = server.Port();
    const std::string right = ServerProcess::KeyFor("mallory");
    const std::string wrong(32, 'f');

    // The free wrong keys are checked and refused one by one; the address is not held yet.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(LoginFrom(port, "127.0.0.2", "mallory", wrong), 3) << i;
    EXPECT_EQ(LoginFrom(port, "127.0.0.2", "mallory", right), 1);

    // One more wrong key: now even the right key from that address is refused for a second...
    EXPECT_EQ(LoginFrom(port, "127.0.0.2", "mallory", wrong), 3);
    const int64_t held = NowMs();
    EXPECT_EQ(LoginFrom(port, "127.0.0.2", "mallory", right), 3);
    // ...while the same account from another address logs in at once.
    EXPECT_EQ(LoginFrom(port, "127.0.0.1", "mallory", right), 1);

    // After the hold the right key works again; the next wrong key holds the address twice as long.
    while (NowMs() - held < 1200) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(LoginFrom(port, "127.0.0.2", "mallory", right), 1);
    EXPECT_EQ(LoginFrom(port, "127.0.0.2", "mallory", wrong), 3);
    const int64_t heldAgain = NowMs();
    while (NowMs() - heldAgain < 1300) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(LoginFrom(port, "127.0.0.2", "mallory", right), 3) << "the second hold is 2 s";
    while (NowMs() - heldAgain < 2300) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(LoginFrom(port, "127.0.0.2", "mallory", right), 1);
}

TEST(ServerHostile, ClientThatNeverReadsIsClosedOnceItsUnreadBytesPassTheCapWhileAReaderStays) {
    server::ServerSettings s = FastTables();
    s.Seed = 11;
    s.SendQueueLimitBytes = 8 * 1024;
    InProcessServer server("noread", s);
    ASSERT_TRUE(server.Started());

    WireClient deaf;
    ASSERT_TRUE(deaf.ConnectFrom(server.Port(), "127.0.0.1", 2048));
    ASSERT_TRUE(deaf.Send(msg::Login("deaf", ServerProcess::KeyFor("deaf"))));
    WireClient reader;
    ASSERT_TRUE(reader.ConnectFrom(server.Port(), "127.0.0.1", 2048));
    ASSERT_TRUE(reader.Send(msg::Login("reader", ServerProcess::KeyFor("reader"))));

    // Both talk (the table sends every line back to its speaker too) and send keep-alives, so
    // neither is silent; only the reader reads. The deaf client learns of its closing when a
    // send of its own fails.
    const auto line = [](int i) { return msg::Chat(0, 0, "line " + std::to_string(i)); };
    const int64_t start = NowMs();
    int64_t closedAfter = -1;
    for (int i = 0; NowMs() - start < 15000 && closedAfter < 0; ++i) {
        if (!deaf.Send(line(i)) || !deaf.Send(msg::KeepAlive(0))) closedAfter = NowMs() - start;
        reader.Send(line(i));
        reader.Send(msg::KeepAlive(0));
        const int64_t until = NowMs() + 500;
        while (NowMs() < until && reader.Receive(static_cast<int>(until - NowMs()))) {
        }
    }
    ASSERT_GE(closedAfter, 0) << "the deaf client was never closed";
    // The reader got the same traffic and is still there.
    EXPECT_TRUE(reader.Send(msg::KeepAlive(0)));
    EXPECT_FALSE(reader.ServerClosed(1000));
}

TEST(ServerHostile, FullServerLetsALoginInByClosingTheOldestConnectionThatHasNotLoggedIn) {
    server::ServerSettings s = FastTables();
    s.Seed = 11;
    s.MaxConnections = 4;
    InProcessServer server("full", s);
    ASSERT_TRUE(server.Started());
    const int port = server.Port();

    std::vector<std::unique_ptr<WireClient>> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(std::make_unique<WireClient>());
        ASSERT_TRUE(idle.back()->Connect(port));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // Full of connections that never log in: a person still gets in, and the oldest idle one goes.
    EXPECT_EQ(LoginFrom(port, "127.0.0.1", "alice", ServerProcess::KeyFor("alice")), 1);
    EXPECT_TRUE(idle[0]->ServerClosed(2000));
    EXPECT_FALSE(idle[3]->ServerClosed(300));

    // Full of people: one more connection is refused, nobody seated is put out.
    std::vector<std::unique_ptr<WireClient>> people;
    for (int i = 0; i < 4; ++i) {
        people.push_back(std::make_unique<WireClient>());
        ASSERT_TRUE(people.back()->Connect(port));
        const std::string name = "p" + std::to_string(i);
        ASSERT_TRUE(people.back()->Send(msg::Login(name, ServerProcess::KeyFor(name))));
        bool in = false;
        while (auto p = people.back()->Receive(3000)) {
            if (msg::ReadServer(*p).Command == cmd::LoginReply) {
                in = (*p)[15] == 1;
                break;
            }
        }
        ASSERT_TRUE(in) << name;
    }
    WireClient late;
    ASSERT_TRUE(late.Connect(port));
    EXPECT_TRUE(late.ServerClosed(2000));
    for (auto& p : people) EXPECT_TRUE(p->Send(msg::KeepAlive(0)));
}

// The real server process started with an open-file limit of its own (hard and soft), so that
// it runs out of descriptors below its connection cap.
class LimitedServerProcess {
 public:
    LimitedServerProcess(const std::string& dir, int fileLimit) {
        const std::string secret = dir + "/secret";
        std::ofstream(secret) << ServerProcess::kSecret << "\n";
        std::filesystem::permissions(secret, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            rlimit files{static_cast<rlim_t>(fileLimit), static_cast<rlim_t>(fileLimit)};
            setrlimit(RLIMIT_NOFILE, &files);
            dup2(out[1], 1);
            const int err = open((dir + "/server.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (err >= 0) dup2(err, 2);
            execl(TG_SERVER_BIN, TG_SERVER_BIN, "--port", "0", "--state-dir", dir.c_str(), "--secret-file",
                  secret.c_str(), "--fast", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        close(out[0]);
        if (line.rfind("port ", 0) == 0) port_ = std::stoi(line.substr(5));
    }
    ~LimitedServerProcess() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    int Port() const { return port_; }
    // How long the process has been running or waiting to run, in seconds: a process that waits
    // for the network adds nothing, one that spins adds the wall time whatever the machine's load.
    double RunnableSeconds() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/schedstat");
        double onCpuNs = 0, waitingNs = 0;
        in >> onCpuNs >> waitingNs;
        return (onCpuNs + waitingNs) / 1e9;
    }

 private:
    pid_t pid_ = -1;
    int port_ = 0;
};

TEST(ServerHostile, OutOfFileDescriptorsTheServerRefusesConnectionsInsteadOfSpinning) {
    const TempFolder dir("tg-hostile-fds");
    LimitedServerProcess server(dir.Path(), 40);  // the cap stays 1000: descriptors run out first
    ASSERT_GT(server.Port(), 0);
    std::vector<std::unique_ptr<WireClient>> clients;
    for (int i = 0; i < 60; ++i) {
        clients.push_back(std::make_unique<WireClient>());
        ASSERT_TRUE(clients.back()->Connect(server.Port()));
    }
    // The ones beyond the descriptors are taken and closed; the loop then waits as before.
    EXPECT_TRUE(clients.back()->ServerClosed(3000));
    const double before = server.RunnableSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_LT(server.RunnableSeconds() - before, 0.5) << "the server spins on its listening socket";
}

}  // namespace
}  // namespace tg::test
