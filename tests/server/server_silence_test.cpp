// The server's silence rule, on a real loopback socket against a server run in this process
// with a short silence limit. A seated client sends nothing but its moves during a hand, and
// nothing at all once it has timed out and the table plays its seat; such a hand can run past
// the limit, and the person must still be there for the settlement. A client that then stays
// silent after the hand is closed as before.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "protocol_client.h"
#include "server/net/server.h"

namespace tg::test {
namespace {

namespace msg = wire::msg;
namespace cmd = wire::cmd;

// Packets go out at once and bots play at once (fast tables); only the person's decision
// time, four times the silence limit, makes the hand long.
constexpr int kSilenceMs = 500;

class InProcessServer {
 public:
    explicit InProcessServer(const std::string& name) {
        dir_ = std::filesystem::temp_directory_path() /
               ("tg-silence-" + name + "-" + std::to_string(getpid()) + "-" + std::to_string(NowMs()));
        std::filesystem::create_directories(dir_);
        server::ServerSettings s;
        s.StateDir = dir_.string();
        s.Secret = ServerProcess::kSecret;
        s.Seed = 7;
        s.SilenceTimeoutMs = kSilenceMs;
        s.Table.Fast = true;
        s.Table.GraceMs = 0;
        s.Table.Rules.TurnSeconds = 2;
        s.Table.Rules.ClaimSeconds = 2;
        server_ = std::make_unique<server::Server>(s);
        std::string error;
        started_ = server_->Start(&error);
        if (started_) thread_ = std::thread([this] { server_->Run(stop_); });
    }
    ~InProcessServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        server_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    bool Started() const { return started_; }
    int Port() const { return server_->Port(); }

 private:
    std::filesystem::path dir_;
    std::unique_ptr<server::Server> server_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    bool started_ = false;
};

TEST(ServerSilence, TimedOutSeatKeepsItsConnectionThroughALongHandAndIsClosedWhenSilentAfterIt) {
    InProcessServer server("hand");
    ASSERT_TRUE(server.Started());
    WireClient client;
    ASSERT_TRUE(client.Connect(server.Port()));
    const int64_t loggedIn = NowMs();
    ASSERT_TRUE(client.Send(msg::Login("quiet", ServerProcess::KeyFor("quiet"))));

    // The person answers nothing: the first offer times out, the table plays the seat at bot
    // pace for the rest of the hand, and the client sends no keep-alive meanwhile.
    int settlements = 0;
    bool dealt = false;
    while (settlements < 4) {
        const auto p = client.Receive(20000);
        ASSERT_TRUE(p.has_value()) << "connection closed " << NowMs() - loggedIn << " ms after the login, "
                                   << settlements << " settlement records in";
        const int command = msg::ReadServer(*p).Command;
        dealt = dealt || command == cmd::DealTiles;
        if (command == cmd::SettlementRecord) ++settlements;
    }
    const int64_t handOver = NowMs();
    EXPECT_TRUE(dealt);
    // The hand ran well past the silence limit, so the old rule would have closed the seat.
    EXPECT_GT(handOver - loggedIn, 2 * kSilenceMs);

    // Still silent after the settlement: nothing covers that, and the limit applies again.
    EXPECT_TRUE(client.ServerClosed(kSilenceMs + 3000));
    EXPECT_GE(NowMs() - handOver, kSilenceMs - 100);
}

}  // namespace
}  // namespace tg::test
