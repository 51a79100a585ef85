/*
 * Turns one packet into one typed command by switching on the command number that msg::ReadClient
 * decoded, holding no state between calls.
 */
#include "wire/client_events.h"

namespace tg::wire::client {

Command ReadCommand(const PacketBytes& p) {
    const msg::ClientView v = msg::ReadClient(p);
    switch (v.Command) {
        case cmd::Discard:
            return DiscardRequest{msg::TileOfValue(v.Values[3]), v.Values[1] != 0};
        case cmd::MeldNotice: {
            const int kind = v.Values[0];
            if (kind == kPass) return Pass{};
            return Claim{kind, msg::TileOfValue(v.Values[kind == kAddedKong ? 3 : 1])};
        }
        case cmd::BankerPull:
            return PullAnswer{v.Values[1], v.Values[3] == 1};
        case cmd::TableStatus:
            // All four values must be 0 to leave: {0, 0, 0, 1} reads as Continue, and {5, 0, 0, 0}
            // falls through to Unknown.
            if (v.Values == std::array<int16_t, 4>{0, 0, 0, 0}) return Leave{};
            if (v.Values[3] == 1) return Continue{};
            return Unknown{v.Command};
        case cmd::KeepAlive:
            return KeepAlive{};
        case cmd::ChatLine:
            // The props test comes first, since such a record must not be read as chat text.
            if (msg::ReadChatLine(p).PropsRecord) return PropsRecord{p};
            return Chat{msg::ReadChatFields(p), msg::ReadChatText(p)};
        case cmd::LoginReply:
        case cmd::Rejoin:
            // When ReadLogin yields nothing, the packet becomes Unknown and still carries its
            // command number.
            if (auto login = msg::ReadLogin(p)) return Login{std::move(*login)};
            return Unknown{v.Command};
        default:
            return Unknown{v.Command};
    }
}

}  // namespace tg::wire::client
