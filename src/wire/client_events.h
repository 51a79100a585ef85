#pragma once
// What a table client's packet asks of the game server, as one typed command per packet. The
// reading is the server's: the command from bytes 2..3 (big-endian, all sixteen bits), the four
// values as signed 16-bit pairs. The seat byte is not read: the server knows the sender's seat
// from the connection, and a client cannot speak for another.
//
// Every packet reads as exactly one of these; what the server has no use for (a login on a
// line that is already in, a props component's own packets, a command nobody knows, a table
// status that is neither a leave nor a continue) reads as Unknown, which changes nothing.

#include <cstdint>
#include <string>
#include <variant>

#include "wire/messages.h"
#include "wire/packet.h"

namespace tg::wire::client {

// The meld-notice kinds a client sends (the same numbers as the offer's option bits).
inline constexpr int kPass = 0x01;
inline constexpr int kPung = 0x08;
inline constexpr int kDiscardKong = 0x10;
inline constexpr int kConcealedKong = 0x20;
inline constexpr int kAddedKong = 0x40;
inline constexpr int kWin = 0x80;

// Command 2: the tile to throw (the low 12 bits of value 3, to a byte), and value 1, set when
// the tile is not the one just drawn.
struct DiscardRequest {
    uint8_t Tile = 0;
    bool NotDrawnTile = false;
    bool operator==(const DiscardRequest&) const = default;
};
// Command 7 with kind 1: declining a claim offer (or, on the own turn, the offer to kong or win).
struct Pass {
    bool operator==(const Pass&) const = default;
};
// Command 7 with any other kind. The tile is the one the kind carries: value 3 for an added
// kong, value 1 for the rest (0 where the kind carries none, as a win).
struct Claim {
    int Kind = 0;
    uint8_t Tile = 0;
    bool operator==(const Claim&) const = default;
};
// Command 26: the answer to the banker's pull offer; yes when value 3 is 1. Phase is value 1,
// the offer being answered.
struct PullAnswer {
    int Phase = 0;
    bool Yes = false;
    bool operator==(const PullAnswer&) const = default;
};
// Command 16 with value 3 = 1 (and not all four values 0): ready for the next hand.
struct Continue {
    bool operator==(const Continue&) const = default;
};
// Command 16 with all four values 0: leaving the table.
struct Leave {
    bool operator==(const Leave&) const = default;
};
// Command 24.
struct KeepAlive {
    bool operator==(const KeepAlive&) const = default;
};
// Command 19 that is not a props record: a chat line, its values as sent and its text (mixed
// CP936 text at 16..215, cut without splitting a character).
struct Chat {
    msg::ChatFields Fields;
    std::string Text;
    bool operator==(const Chat&) const = default;
};
// Command 19 whose selector says props: the component's record, relayed byte for byte, so the
// packet is kept whole.
struct PropsRecord {
    PacketBytes Packet{};
    bool operator==(const PropsRecord&) const = default;
};
// Commands 18 and 28.
struct Login {
    msg::LoginFields Fields;
    bool operator==(const Login& o) const {
        const auto& a = Fields;
        const auto& b = o.Fields;
        return a.Rejoin == b.Rejoin && a.Name == b.Name && a.Key == b.Key &&
               a.SessionKey == b.SessionKey && a.ReconnectKey == b.ReconnectKey;
    }
};
// Anything else, with its command.
struct Unknown {
    int Command = 0;
    bool operator==(const Unknown&) const = default;
};

using Command = std::variant<Unknown, DiscardRequest, Pass, Claim, PullAnswer, Continue, Leave,
                             KeepAlive, Chat, PropsRecord, Login>;

// Any 272 bytes give one command; nothing is refused and nothing grows with the input.
Command ReadCommand(const PacketBytes& p);

}  // namespace tg::wire::client
