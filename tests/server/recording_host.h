// A table's host for tests that drive a Table on a clock of their own: it keeps what the table
// sent each connection and each seat (whether a connection took it or not), the hands it
// recorded and its log, and never holds the table back.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/table/table.h"
#include "wire/messages.h"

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

// How the tests' people play: no to a pull, pass on a claim, the drawn tile on the own turn
// (else the lowest it holds), continue after a hand. It keeps its tiles from the deal, its draws
// and a restore, and the reconnect key of the hand.
struct PlainPlayer {
    int Seat = -1;
    std::multiset<uint8_t> Tiles;
    uint8_t Drawn = 0;
    int Discards = 0;
    uint32_t Reconnect = 0;
    bool PressContinue = true;

    // What the player sends back to p, if anything.
    std::optional<wire::PacketBytes> Answer(const wire::PacketBytes& p) {
        namespace msg = wire::msg;
        namespace cmd = wire::cmd;
        const msg::ServerView v = msg::ReadServer(p);
        const uint8_t mask = msg::MaskOf(Seat);
        switch (v.Command) {
            case cmd::DealTiles:
                Tiles.clear();
                for (int16_t t : msg::ReadDealTiles(p)) Tiles.insert(static_cast<uint8_t>(t));
                return std::nullopt;
            case cmd::SeatRestore:
                if (v.Seat != mask) return std::nullopt;
                Tiles.clear();
                for (const msg::RestoreTile& t : msg::ReadSeatRestore(p).Tiles)
                    if (t.Marker == msg::kRestoreConcealed) Tiles.insert(t.Tile);
                return std::nullopt;
            case cmd::DrawTile:
                if (v.Seat == mask) Tiles.insert(Drawn = static_cast<uint8_t>(v.Values[3]));
                return std::nullopt;
            case cmd::ClaimOffer:
                if (Tiles.size() % 3 == 2) {
                    const uint8_t tile = Tiles.count(Drawn) ? Drawn : *Tiles.begin();
                    Tiles.erase(Tiles.find(tile));
                    ++Discards;
                    return msg::DiscardRequest(mask, tile, tile != Drawn);
                }
                return msg::Pass(mask);
            case cmd::BankerPull:
                if (v.Seat == mask && (v.Values[1] == 1 || v.Values[1] == 5))
                    return msg::PullAnswer(mask, v.Values[1] == 1 ? 2 : 6, false);
                return std::nullopt;
            case cmd::TableStatus:
                if (v.Values[3] == 2 && msg::ReadReconnectKey(p)) Reconnect = msg::ReadReconnectKey(p);
                if (v.Values[3] == 0 && PressContinue) return msg::ContinueRequest(mask);
                return std::nullopt;
            default: return std::nullopt;
        }
    }
};

}  // namespace tg::server
