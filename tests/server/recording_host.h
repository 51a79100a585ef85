// A table's host for tests that drive a Table on a clock of their own: it keeps what the table
// sent each connection and each seat (whether a connection took it or not), the hands it
// recorded and its log, and never holds the table back.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "server/table/table.h"

namespace tg::server {

class RecordingHost : public TableHost {
 public:
    void Watched(const Table&, int seat, const wire::PacketBytes& p) override { seats[seat].push_back(p); }
    void Deliver(int conn, const wire::PacketBytes& p) override { inbox[conn].push_back(p); }
    int64_t BacklogMs(int) const override { return 0; }
    bool Busy(int) const override { return false; }
    void Release(int) override {}
    bool RecordHand(const HandRow& row) override {
        rows.push_back(row);
        return true;
    }
    void Log(const std::string& line) override { log.push_back(line); }

    std::map<int, std::vector<wire::PacketBytes>> inbox;  // by connection
    std::map<int, std::vector<wire::PacketBytes>> seats;  // by seat: what its spectators are offered
    std::vector<HandRow> rows;
    std::vector<std::string> log;
};

}  // namespace tg::server
