// A game server run on a thread of the test's own process, on a real loopback port, with its
// state in a temporary folder that goes with it. For tests that need settings no command-line
// option reaches.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "protocol_client.h"
#include "temp_folder.h"
#include "server/net/server.h"

namespace tg::test {

class InProcessServer {
 public:
    // `base` as the test wants it; the state folder and the secret are set here.
    InProcessServer(const std::string& name, const server::ServerSettings& base) : dir_("tg-inproc-" + name) {
        server::ServerSettings s = base;
        s.StateDir = dir_.Path();
        s.Secret = ServerProcess::kSecret;
        server_ = std::make_unique<server::Server>(s);
        std::string error;
        started_ = server_->Start(&error);
        if (started_) thread_ = std::thread([this] { server_->Run(stop_); });
    }
    ~InProcessServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        server_.reset();
    }
    InProcessServer(const InProcessServer&) = delete;
    InProcessServer& operator=(const InProcessServer&) = delete;

    bool Started() const { return started_; }
    int Port() const { return server_->Port(); }

 private:
    TempFolder dir_;
    std::unique_ptr<server::Server> server_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    bool started_ = false;
};

// Packets go out at once, bots play at once, and a person has two seconds to decide.
inline server::ServerSettings FastTables() {
    server::ServerSettings s;
    s.Table.Fast = true;
    s.Table.GraceMs = 0;
    s.Table.Rules.TurnSeconds = 2;
    s.Table.Rules.ClaimSeconds = 2;
    return s;
}

}  // namespace tg::test
