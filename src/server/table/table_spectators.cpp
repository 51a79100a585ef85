// Spectators of a seat: who may be watched, what a spectator is sent when it arrives, and what
// of the watched seat's stream it may see. The host keeps the spectators themselves; the table
// only hands every packet of a seat to Watched (see Table::Send).

#include "server/table/table.h"

#include <variant>

#include "wire/server_events.h"

namespace tg::server {

namespace msg = wire::msg;

int Table::SeatOfUser(uint64_t userKey) const {
    if (userKey == 0 || stage_ == Stage::Closed) return -1;
    for (int s = 0; s < 4; ++s) {
        const SeatState& seat = seats_[s];
        if (Person(s) && !seat.Leaving && seat.Profile.UserKey >= 0 &&
            static_cast<uint64_t>(seat.Profile.UserKey) == userKey)
            return s;
    }
    return -1;
}

std::vector<wire::PacketBytes> Table::SpectatorArrival(int seat) const {
    (void)seat;  // every seat's profile goes out with its own seat byte; the client finds its own
    std::vector<wire::PacketBytes> out;
    std::vector<wire::PacketBytes> restore;
    if (HandRunning()) {
        std::array<std::vector<msg::RestoreTile>, 4> tiles;
        std::array<std::size_t, 4> discards{};
        restore = RestorePackets(-1, tiles, discards);
    }
    // The table restore first: the spectator's seating marks the banker and finds the wall's
    // ends from it. Then the profiles before the names, so that the fourth name places every
    // seat around the watched one; then the seats' tiles.
    if (!restore.empty()) out.push_back(restore.front());
    for (int s = 0; s < 4; ++s) {
        msg::UserProfile u = ProfileFor(s, seats_[s].Ready);
        u.PropsForbidden = true;  // a spectator takes no part in props
        out.push_back(msg::UserInfo(msg::MaskOf(s), u));
    }
    for (int s = 0; s < 4; ++s) out.push_back(msg::SeatName(msg::MaskOf(s), seats_[s].Profile.Name));
    // Once the game has started: its notice, which marks the banker and brings the table's
    // window up (without the seat's reconnect key).
    if (stage_ != Stage::Waiting && stage_ != Stage::Seating) out.push_back(msg::TableStatusStarted(msg::MaskOf(banker_), 0));
    for (std::size_t i = 1; i < restore.size(); ++i) out.push_back(restore[i]);
    // Between the hand's start and its wildcard throw there is nothing to restore yet, but the
    // spectator's table needs the hand's start to build its wall: it is sent again.
    if (stage_ == Stage::Pull || stage_ == Stage::Throw) {
        const auto& d = setup_.StartDice;
        out.push_back(msg::HandStart(msg::MaskOf(banker_), {d.D1, d.D2, d.D3, d.D4}, settings_.Rules.DiceDoubling));
    }
    return out;
}

std::optional<wire::PacketBytes> Table::ForSpectator(const wire::PacketBytes& p) {
    namespace cmd = wire::cmd;
    namespace ev = wire::ev;
    const ev::ServerEvent e = ev::DecodeServer(p);
    const msg::ServerView v = msg::ReadServer(p);
    switch (v.Command) {
        // The watched seat's own tiles: the same message with every code 0.
        case cmd::DealTiles: return msg::DealTiles(v.Seat, {});
        case cmd::DrawTile: return msg::DrawTile(v.Seat, 0);
        // The game-started notice carries the seat's reconnect key: not for anyone else.
        case cmd::TableStatus:
            if (const auto* started = std::get_if<ev::GameStarted>(&e))
                return msg::TableStatusStarted(started->Banker, 0);
            return p;
        // What every seat sees anyway, and the end of the hand, where the tiles are laid open.
        case cmd::SeatName:
        case cmd::HandStart:
        case cmd::Discard:
        case cmd::MeldNotice:
        case cmd::SeatTally:
        case cmd::WildcardThrow:
        case cmd::RevealHands:
        case cmd::SettlementRecord:
        case cmd::ChatLine:
        case cmd::UserInfo:
        case cmd::UserLeft:
        case cmd::TableClosed:
        case cmd::ReadyMark:
            return p;
        // Banker pulling: the answers and the banker who sat are public; the offers are the
        // seat's own decisions.
        case cmd::BankerPull:
            if (const auto* pull = std::get_if<ev::BankerPull>(&e); pull && (pull->Phase == 1 || pull->Phase == 5))
                return std::nullopt;
            return p;
        // Offers, the seat's own login and rejoin with its restore (which shows its tiles),
        // props records and anything else: not for spectators.
        default: return std::nullopt;
    }
}

}  // namespace tg::server
