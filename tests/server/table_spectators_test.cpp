// What a spectator is shown of the watched seat's stream: the public messages as they are, the
// seat's own tiles masked, its decisions and secrets not at all.
#include <gtest/gtest.h>

#include <optional>

#include "server/table/table.h"
#include "wire/messages.h"

namespace tg::server {
namespace {

namespace msg = wire::msg;

struct Case {
    const char* Name;
    wire::PacketBytes Sent;                   // to the watched seat
    std::optional<wire::PacketBytes> Shown;  // to its spectators
};

TEST(TableSpectators, EachMessageIsShownMaskedOrKeptBack) {
    const uint8_t seat = msg::MaskOf(1);
    const Case cases[] = {
        {"a hand start whose fourth die is 2", msg::HandStart(seat, {3, 5, 1, 2}, false),
         msg::HandStart(seat, {3, 5, 1, 2}, false)},
        {"a hand start", msg::HandStart(seat, {6, 6, 4, 4}, true), msg::HandStart(seat, {6, 6, 4, 4}, true)},
        {"a discard", msg::Discard(seat, 0x23, false, true), msg::Discard(seat, 0x23, false, true)},
        {"the game started, with the seat's reconnect key", msg::TableStatusStarted(seat, 0xDEADBEEF),
         msg::TableStatusStarted(seat, 0)},
        {"the hand over", msg::TableStatusHandOver(false, 3), msg::TableStatusHandOver(false, 3)},
        {"coins short", msg::TableStatusCoinsShort(0x0B, 0x04), msg::TableStatusCoinsShort(0x0B, 0x04)},
        {"the seat's deal", msg::DealTiles(seat, {0x11, 0x12, 0x13}), msg::DealTiles(seat, {})},
        {"the seat's draw", msg::DrawTile(seat, 0x45), msg::DrawTile(seat, 0)},
        {"an offer to the seat", msg::ClaimOffer(seat, 0x09, 8), std::nullopt},
        {"a pull offer", msg::BankerPull(seat, 1, false), std::nullopt},
        {"a sit offer", msg::BankerPull(seat, 5, false), std::nullopt},
        {"a pull answer", msg::BankerPull(seat, 0, true), msg::BankerPull(seat, 0, true)},
        {"the seat's rejoin reply", msg::RejoinReply(true), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Table::ForSpectator(c.Sent), c.Shown);
    }
}

}  // namespace
}  // namespace tg::server
