#pragma once
// Every server-to-client message as the table client reads it: one value type per command
// (one per sub-code of TableStatus), with the head's values and the payload's fields under
// the names of what they mean. DecodeServer reads a frame into one of them; the handlers take
// their own type and never see a value by its position.
//
// The head is read as msg::ReadServer reads it: the command from byte 3 alone, the seat from
// the low four bits of byte 6, each value the low byte of its pair except in commands 14
// (whole 16-bit; a high byte of 0x80 or more makes the frame undecodable) and 17 (signed
// 16-bit). A field named for a seat holds that seat byte (a seat mask when the server is
// right, anything from 0 to 15 when it is not). Texts are CP936 bytes as they came.

#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "wire/messages.h"
#include "wire/packet.h"

namespace tg::wire::ev {

// 1: the receiver's own first twelve tiles; every seat's picture gets the same codes.
struct DealTiles {
    uint8_t Receiver = 0;
    int16_t TileCount = 0;  // value 1: 12; the client deals TileCount / 4 groups (at most 3)
    std::array<int16_t, 12> Tiles{};  // 16-bit little-endian at 16..39
    bool operator==(const DealTiles&) const = default;
};

// 2: a seat's discard.
struct Discard {
    uint8_t Discarder = 0;
    bool Chan = false;          // value 0 = 3: the discard that makes 铲
    bool NotDrawnTile = false;  // value 1 = 1: not the tile just drawn
    int16_t Tile = 0;           // value 3
    bool operator==(const Discard&) const = default;
};

// 3: one of the four seat names of a seating run.
struct SeatName {
    uint8_t Seat = 0;
    std::string Account;  // one-byte text at 16..31
    bool operator==(const SeatName&) const = default;
};

// 4: a hand starts; the dice fix where the wall opens.
struct HandStart {
    uint8_t Banker = 0;
    std::array<int16_t, 4> Dice{};  // values 0..3: D1..D4
    uint8_t DiceDoubling = 0;       // byte 16; non-zero: the first pair's sum doubles the stake
    bool operator==(const HandStart&) const = default;
};

// 5: a seat draws.
struct DrawTile {
    uint8_t Drawer = 0;
    int16_t Tile = 0;  // value 3: the tile in the drawer's own copy, 0 in everybody else's
    bool operator==(const DrawTile&) const = default;
};

// 6: what the offered seat may do now (sent only to it).
struct ClaimOffer {
    uint8_t Offered = 0;
    uint8_t Options = 0;  // value 0: 0x01 pass, 0x04 chow, 0x08 pung, 0x10 kong on a discard,
                          // 0x20 concealed kong, 0x40 added kong, 0x80 win
    int Seconds = 0;      // byte 100: how long the offer stands
    bool operator==(const ClaimOffer&) const = default;
};

// 7: a seat's claim or win.
struct MeldNotice {
    uint8_t Claimer = 0;
    int16_t Kind = 0;                // value 0: 4 chow, 8 pung, 16 kong on a discard,
                                     // 32 concealed kong, 64 added kong, 128 win
    std::array<int16_t, 3> Tiles{};  // values 1..3
    std::array<uint8_t, 4> WinFlags{};  // 16..19, the win's term flags (read for every kind)
    bool operator==(const MeldNotice&) const = default;
};

// 9: a seat's coins for the hand.
struct SeatTally {
    uint8_t Seat = 0;
    msg::TallyFields Tally;
    bool operator==(const SeatTally&) const = default;
};

// 14: the dice for the wildcard indicator, the next kind and the indicator itself.
struct WildcardThrow {
    int DieA = 0, DieB = 0;  // value 0 = A × 256 + B
    int16_t NextKind = 0;    // value 2: the second wildcard
    int16_t Indicator = 0;   // value 3: the indicator tile
    bool operator==(const WildcardThrow&) const = default;
};

// 15: up to four of a seat's concealed tiles at the end of a hand.
struct RevealHands {
    uint8_t Seat = 0;
    std::array<int16_t, 4> Tiles{};  // as the four values stand; taken from Tiles[3] down
    bool operator==(const RevealHands&) const = default;
};

// 16, sub-code 0: the hand is over.
struct HandOver {
    bool RoundComplete = false;     // byte 26 = 0: the table has played a round
    uint32_t Wealth = 0;            // 16..19: the wealth multiplier
    bool ShuffleRequested = false;  // value 1 = 1
    bool ShuffleShow = false;       // value 2 = 1: the shuffle panel runs now and the wealth
                                    // multiplier stays as it was
    bool operator==(const HandOver&) const = default;
};

// 16, sub-code 1: someone left during a hand; the game ends.
struct SeatsLeft {
    uint8_t Remaining = 0;  // the seat byte: the mask of the seats that remain
    bool operator==(const SeatsLeft&) const = default;
};

// 16, sub-code 2: a game (or its next hand) has started.
struct GameStarted {
    uint8_t Banker = 0;
    uint32_t ReconnectKey = 0;  // 268..271 little-endian; 0 for a spectator
    bool operator==(const GameStarted&) const = default;
};

// 16, sub-code 3 and above: some seat is short of coins.
struct CoinsShort {
    uint8_t GoingOn = 0;     // the seat byte: the mask of the seats that go on
    uint8_t ChangeRoom = 0;  // value 1: the mask of the seats advised to change rooms
    bool operator==(const CoinsShort&) const = default;
};

// 17: a seat's settlement record.
struct SettlementRecord {
    uint8_t Seat = 0;
    msg::SettlementRecordView Record;
    bool operator==(const SettlementRecord&) const = default;
};

// 18: the answer to the login.
struct LoginReply {
    int Result = 0;          // value 3: msg::kLoginAccepted, kLoginStartFailed, anything else
                             // a verification error
    int16_t TimeoutLimit = 0;  // value 0: time-outs after which automatic play switches on
    int16_t TurnSeconds = 0;   // (value 1 AND 15) × 2
    std::string AdUrl;         // one-byte text at 16..115
    bool operator==(const LoginReply&) const = default;
};

// 19 with selector 0: a chat line.
struct ChatLine {
    uint8_t Speaker = 0;     // 0 = the system
    msg::ChatFields Fields;  // the four values (low bytes): kind, addressee, mark, phrase
    std::string Text;        // the 200 bytes at 16 as they are, zeros included (one more
                             // when a two-byte character starts at the last byte)
    bool operator==(const ChatLine&) const = default;
};

// 19 with selector 272 or 260: a props record, which the props component reads from the frame.
struct PropsRecord {
    uint8_t Sender = 0;
    uint32_t Selector = 0;  // 236..239 big-endian
    bool operator==(const PropsRecord&) const = default;
};

// 20: a seat's profile.
struct UserInfo {
    uint8_t Seat = 0;  // 15 for the receiver's own profile, a seat mask, 0 for a newcomer
    msg::UserProfile Profile;
    bool operator==(const UserInfo&) const = default;
};

// 21: a person left the table.
struct UserLeft {
    std::string Account;          // byte 8 = 1: the first character was sent one higher
    bool ShortCountdown = false;  // value 1 = 1: the continue countdown runs 10 s, not 15
    bool operator==(const UserLeft&) const = default;
};

// 22: the table is closed.
struct TableClosed {
    std::string Notice;  // mixed text at 16..215
    bool operator==(const TableClosed&) const = default;
};

// 23: a seat continues.
struct ReadyMark {
    std::string Account;  // one-byte text at 16..31
    bool Ready = false;   // value 3 = 1
    bool operator==(const ReadyMark&) const = default;
};

// 26: the banker pull, offered to or answered by a seat.
struct BankerPull {
    uint8_t Seat = 0;
    int16_t Phase = 0;  // value 1: 1 pull offer, 5 sit offer, 0 a pull answer, 7 the banker's
    bool Yes = false;   // value 3 = 1
    bool operator==(const BankerPull&) const = default;
};

// 29: the answer to a rejoin.
struct RejoinReply {
    bool Accepted = false;  // value 3 = 1
    bool operator==(const RejoinReply&) const = default;
};

// 40: one seat's tiles after a rejoin.
struct SeatRestore {
    uint8_t Seat = 0;
    uint8_t DiscardCount = 0;  // byte 7
    int16_t FrontTaken = 0;    // value 1: wall places the restore takes from the front
    int16_t BackValue = 0;     // value 3: 135 less the kong replacements taken from the back
    std::array<msg::RestoreTile, 24> Tiles{};  // 16..63, marker and tile
    bool operator==(const SeatRestore&) const = default;
};

// 41: the table's hand after a rejoin, before the four seat restores.
struct TableRestore {
    uint8_t Banker = 0;
    int16_t FirstDiceSum = 0;   // value 0: D1 + D2
    int16_t SecondDiceSum = 0;  // value 1: D3 + D4
    int16_t AsideTile = 0;      // value 2: the tile laid aside in this hand
    int16_t Indicator = 0;      // value 3
    bool operator==(const TableRestore&) const = default;
};

// 44, 45, 46 and every code without a handler of its own: the props component reads the frame.
struct ForProps {
    int Command = 0;
    uint8_t Seat = 0;
    bool operator==(const ForProps&) const = default;
};

// A command 14 whose values cannot be read; the table tells the user and drops it.
struct Undecodable {
    int Command = 0;
    uint8_t Seat = 0;
    bool operator==(const Undecodable&) const = default;
};

using ServerEvent =
    std::variant<ForProps, Undecodable, DealTiles, Discard, SeatName, HandStart, DrawTile,
                 ClaimOffer, MeldNotice, SeatTally, WildcardThrow, RevealHands, HandOver,
                 SeatsLeft, GameStarted, CoinsShort, SettlementRecord, LoginReply, ChatLine,
                 PropsRecord, UserInfo, UserLeft, TableClosed, ReadyMark, BankerPull,
                 RejoinReply, SeatRestore, TableRestore>;

// Reads any 272 bytes into exactly one event; nothing is left undefined.
ServerEvent DecodeServer(const PacketBytes& p);

}  // namespace tg::wire::ev
