// Where a table's chance comes from, seen from a seat: the deal a person is dealt and the
// reconnect key the person is given. Nothing one seat is told may lead to the wall: the key
// must not come from the generator that shuffles, and tables must not share a generator.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "recording_host.h"
#include "server/table/table.h"
#include "wire/messages.h"

namespace tg::server {
namespace {

namespace msg = wire::msg;
namespace cmd = wire::cmd;

struct Dealt {
    uint32_t ReconnectKey = 0;
    std::vector<int16_t> Tiles;
};

// One person and three bots, up to the end of the deal: the twelve tiles the person is dealt
// (the thirteenth is the first draw).
Dealt DealOnce(std::optional<uint64_t> seed) {
    RecordingHost host;
    TableSettings settings;
    settings.Fast = true;
    Table table(1, settings, host, seed);
    Account person;
    person.Name = "ann";
    person.Coins = 1000000;
    table.SeatPerson(1, person, 0x1234, 0);
    Dealt out;
    bool dealt = false;  // the deal is over once the first tile is drawn
    for (int64_t now = 0; now < 60000 && !dealt; now += 50) {
        table.Tick(now);
        for (const wire::PacketBytes& p : host.inbox[1]) {
            const msg::ServerView v = msg::ReadServer(p);
            if (v.Command == cmd::TableStatus && msg::ReadReconnectKey(p) != 0) out.ReconnectKey = msg::ReadReconnectKey(p);
            // The banker pull: the person never pulls.
            if (v.Command == cmd::BankerPull && v.Seat == 1 && (v.Values[1] == 1 || v.Values[1] == 5))
                table.OnPacket(0, msg::PullAnswer(1, v.Values[1] == 1 ? 2 : 6, false), now);
            if (v.Command == cmd::DealTiles)
                for (int16_t t : msg::ReadDealTiles(p))
                    if (t != 0) out.Tiles.push_back(t);
            dealt = dealt || (v.Command == cmd::DrawTile && !out.Tiles.empty());
        }
        host.inbox[1].clear();
    }
    return out;
}

TEST(TableRandomness, TheReconnectKeyIsNotDrawnFromTheDealsGenerator) {
    // The same seed deals the same hand, but the key is new each time: it says nothing of the
    // generator that shuffled the wall.
    const Dealt a = DealOnce(77), b = DealOnce(77);
    ASSERT_EQ(a.Tiles.size(), 12u);
    EXPECT_EQ(a.Tiles, b.Tiles);
    ASSERT_NE(a.ReconnectKey, 0u);
    EXPECT_NE(a.ReconnectKey, b.ReconnectKey);
}

TEST(TableRandomness, TablesWithoutASeedShuffleWithKeysOfTheirOwn) {
    const Dealt a = DealOnce(std::nullopt), b = DealOnce(std::nullopt);
    ASSERT_EQ(a.Tiles.size(), 12u);
    ASSERT_EQ(b.Tiles.size(), 12u);
    EXPECT_NE(a.Tiles, b.Tiles);
    EXPECT_NE(a.ReconnectKey, b.ReconnectKey);
}

}  // namespace
}  // namespace tg::server
