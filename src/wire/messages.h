#pragma once
// Every message of the table protocol as a builder (what goes out) and a parser (what came in),
// both directions. docs/protocol.md is the byte map; these functions are its one implementation,
// used by the game server, the table client, the scripted peer and every test. Texts given to
// builders are CP936 bytes unless a name says Utf8; every builder clips a text to its field and
// never splits a two-byte character.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wire/packet.h"

namespace tg::wire::msg {

// A frame of zeros with the command (bytes 2..3, big-endian) and the seat byte set.
PacketBytes Blank(int command, uint8_t seat);
// Bytes 260..261: the session key every server packet carries (the client keeps it from every
// command except the rejoin reply and writes it into the packets it queues raw).
void PutSessionKey(PacketBytes& p, uint16_t key);
uint16_t GetSessionKey(const PacketBytes& p);

// Byte 6: the seat a packet speaks for (rewritten when a held packet is sent later).
void PutSeat(PacketBytes& p, uint8_t seat);

inline constexpr uint8_t MaskOf(int seatIndex) { return static_cast<uint8_t>(1u << (seatIndex & 3)); }
// Seat index of a one-bit mask, -1 for anything else.
int IndexOfMask(uint8_t mask);

// ---------------------------------------------------------------------------------------------
// Server to client

inline constexpr int kLoginAccepted = 1;
inline constexpr int kLoginStartFailed = 2;
inline constexpr int kLoginRefused = 3;  // "verification error"

PacketBytes LoginReply(int result, int timeoutLimit, int turnSecondsHalf, std::string_view adUrl);
PacketBytes SeatName(uint8_t seatMask, std::string_view account);

struct UserProfile {
    std::string Nickname;     // CP936, mixed text, 32 bytes
    std::string HeadCode;     // "m1".."m10", "w1".."w10"
    uint8_t Sex = 1;          // nonzero male
    std::string Location;     // CP936 two-byte text, 4 characters
    uint64_t Points = 0, Credit = 0, Coins = 0, Gold = 0;
    std::string LevelTitle;   // CP936 two-byte text, 8 characters
    uint32_t Logins = 0, Disconnects = 0, Wins = 0, Losses = 0;
    std::string AccountId;    // one-byte text, 16 bytes
    std::string Badge;        // CP936 two-byte text, 12 characters
    bool Ready = false;       // byte 208: the ready mark is shown
    std::string VoiceSet = "27", VoiceNumber = "10";
    uint64_t UserKey = 0;
    uint32_t Wealth = 0;      // 234..237, 0 = wealth doubling off
    bool DiceDoubling = false;  // byte 238
    uint64_t StatA = 0, StatB = 0, StatC = 0;  // 128..151, meaning not given; kept as sent
    bool PropsForbidden = false;  // byte 255: the server does not allow the props plug-in

    bool operator==(const UserProfile&) const = default;
};
// seatByte: 15 for the receiver's own profile, a seat mask for another seat, 0 for a newcomer.
PacketBytes UserInfo(uint8_t seatByte, const UserProfile& profile);
// Two things the client reads in a UserLeft that the server leaves at 0: byte 8 = 1 says the
// name's first byte was sent one higher, and V1 = 1 shortens the continue countdown to 10 s.
struct UserLeftFlags {
    bool FirstByteRaised = false;
    bool ShortCountdown = false;
};
PacketBytes UserLeft(std::string_view account, const UserLeftFlags& flags = {});
PacketBytes TableStatusHandOver(bool roundComplete, uint32_t wealth);          // sub-code 0
PacketBytes TableStatusSeatsLeft(uint8_t remainingSeats);                     // sub-code 1
PacketBytes TableStatusStarted(uint8_t bankerMask, uint32_t reconnectKey);    // sub-code 2
PacketBytes TableStatusCoinsShort(uint8_t seatsGoingOn, uint8_t changeRoomSeats);  // 3
PacketBytes TableClosed(std::string_view text);

PacketBytes HandStart(uint8_t bankerMask, const std::array<int, 4>& dice, bool diceDoubling);
PacketBytes WildcardThrow(int dieA, int dieB, uint8_t nextKind, uint8_t indicator);
PacketBytes DealTiles(uint8_t seatMask, const std::array<uint8_t, 12>& tiles);
// tile 0 for every seat but the drawer's own client.
PacketBytes DrawTile(uint8_t seatMask, uint8_t tile);
PacketBytes Discard(uint8_t seatMask, uint8_t tile, bool chan, bool notDrawnTile);
PacketBytes ClaimOffer(uint8_t seatMask, uint8_t optionBits, int seconds);
PacketBytes MeldNotice(uint8_t seatMask, int kind, uint8_t t0, uint8_t t1, uint8_t t2,
                       const std::array<uint8_t, 4>& winFlags);
PacketBytes BankerPull(uint8_t seatMask, int phase, bool yes);
// Up to four concealed tiles of a seat; the client takes them in the order given here.
PacketBytes RevealHands(uint8_t seatMask, std::span<const uint8_t> tiles);

struct TallyFields {
    int32_t RoundValue = 0;  // the seat's coins of the hand (" 总分:")
    int32_t Subtotal = 0;    // "小计:"
    bool CapFlexible = false;
    bool Drawn = false;      // 黄庄

    bool operator==(const TallyFields&) const = default;
};
PacketBytes SeatTally(uint8_t seatMask, const TallyFields& f);

struct RecordFields {
    int64_t CoinsChange = 0;
    int32_t WinUnits = 0;   // item 2 with its amount at 86..87
    int BaseStake = 1;      // 92..93
    std::array<uint8_t, 4> WinFlags{};
    std::array<uint8_t, 4> KongReport{};
    std::string LevelTitle;  // CP936 two-byte text, 24..39 (the kong report follows at 40..43)
    std::string SettleText;  // CP936 mixed text, 146..165
};
PacketBytes SettlementRecord(uint8_t seatMask, const RecordFields& f);
PacketBytes ReadyMark(std::string_view account);

// The four values of a chat line (command 19), the same both ways. The text is worded by the
// sender ("张三说道： 快点!"); the values say what kind of line it was and whom it addresses.
inline constexpr int16_t kChatTyped = 0;          // Values(0): text the user typed
inline constexpr int16_t kChatOwnPhrase = 1;      // a phrase from the user's own list
inline constexpr int16_t kChatBuiltInPhrase = 2;  // one of the built-in phrases
inline constexpr int16_t kChatBuiltInMark = 97;   // Values(2) of a built-in phrase ('a')
struct ChatFields {
    int16_t Kind = kChatTyped;  // Values(0)
    int16_t Addressee = 0;      // Values(1): a seat mask, 0 for the whole table
    int16_t Mark = 0;           // Values(2): kChatBuiltInMark for a built-in phrase, else 0
    int16_t Phrase = 0;         // Values(3): own-list row counted from 1, or the built-in code

    bool operator==(const ChatFields&) const = default;
};
// A line as the table relays it: the speaker's seat (0 = the system), the values, the text.
PacketBytes ChatLine(uint8_t seatMask, uint8_t targetMask, std::string_view cp936);
PacketBytes ChatLine(uint8_t seatMask, const ChatFields& fields, std::string_view cp936);
PacketBytes RejoinReply(bool accepted);
PacketBytes TableRestore(uint8_t bankerMask, int firstDiceSum, int secondDiceSum,
                         uint8_t asideTile, uint8_t indicator);

inline constexpr uint8_t kRestoreConcealed = 0x10;
inline constexpr uint8_t kRestoreShown = 0x20;
struct RestoreTile {
    uint8_t Marker = 0;  // kRestoreShown or kRestoreConcealed
    uint8_t Tile = 0;    // 0 for another seat's concealed tile

    bool operator==(const RestoreTile&) const = default;
};
PacketBytes SeatRestore(uint8_t seatMask, uint8_t discardCount, int frontTaken, int backValue,
                        std::span<const RestoreTile> tiles);

// ---------------------------------------------------------------------------------------------
// Server to client, as the table client reads it

// The head of every server frame: command from byte 3 alone, seat = byte 6 & 15, and the four
// values, each the low byte of its pair, except for commands 14 (high × 256 + low, where a high
// byte >= 0x80 makes the frame undecodable) and 17 (signed 16-bit).
struct ServerView {
    int Command = 0;
    uint8_t Seat = 0;
    std::array<int16_t, 4> Values{};
    bool Decodable = true;
};
ServerView ReadServer(const PacketBytes& p);

// Command 18: the advertisement address (one-byte text, 16..115); the rest is in the values.
std::string ReadLoginAdUrl(const PacketBytes& p);
// Commands 3 (SeatName) and 23 (ReadyMark): the account name, one-byte text at 16..31.
std::string ReadAccount(const PacketBytes& p);
// Command 20: the whole profile.
UserProfile ReadUserInfo(const PacketBytes& p);
// Command 21: the account that left; byte 8 = 1 marks a first character sent one higher.
std::string ReadUserLeft(const PacketBytes& p);
// Command 22: the notice, mixed text at 16..215.
std::string ReadTableClosed(const PacketBytes& p);

// Command 16, sub-code 0.
struct HandOverFields {
    bool RoundComplete = false;  // byte 26 = 0
    uint32_t Wealth = 0;         // 16..19
    bool operator==(const HandOverFields&) const = default;
};
HandOverFields ReadHandOver(const PacketBytes& p);
// Command 16, sub-code 2 (and the rejoin packet): the reconnect key at 268..271.
uint32_t ReadReconnectKey(const PacketBytes& p);
// Command 4: the dice-doubling byte 16.
uint8_t ReadDiceDoubling(const PacketBytes& p);
// Command 1: twelve tiles, little-endian 16-bit at 16..39.
std::array<int16_t, 12> ReadDealTiles(const PacketBytes& p);
// Command 6: the seconds the offer stands (byte 100).
int ReadClaimSeconds(const PacketBytes& p);
// Command 7 with kind 128: the four term flags at 16..19.
std::array<uint8_t, 4> ReadWinFlags(const PacketBytes& p);
// Command 9.
TallyFields ReadSeatTally(const PacketBytes& p);

// Command 17 as it comes: the item pairs (twelve at 117..140, then the four value pairs at
// 8..15), the two amounts that items 2 and 6 stand for, and the other fields.
struct ItemPair {
    uint8_t Item = 0;
    int8_t Value = 0;
    bool operator==(const ItemPair&) const = default;
};
struct SettlementRecordView {
    std::array<ItemPair, 16> Items{};
    int16_t AmountA = 0;      // 86..87, item 2
    int16_t AmountB = 0;      // 88..89, item 6
    int16_t BaseStake = 0;    // 92..93, item 12
    int64_t CoinsChange = 0;  // magnitude at 20..23, negated when value 2 is 0
    std::string LevelTitle;   // CP936 two-byte text, 24..39
    std::array<uint8_t, 4> KongReport{};  // 40..43
    std::array<uint8_t, 4> WinFlags{};    // 94..97
    std::string SettleText;   // CP936 mixed text, 146..165

    bool operator==(const SettlementRecordView&) const = default;
};
SettlementRecordView ReadSettlementRecord(const PacketBytes& p);
// Writes a record's items into a seat's item table (at least 17 entries): the pairs in order
// (items of 17 and above are ignored), then items 2 and 6 become their amounts (1 as sent, 0
// negated) and item 12 the base stake. Items the record does not name keep their values.
inline constexpr std::size_t kSettlementItems = 17;
void ApplySettlementItems(const SettlementRecordView& record, std::span<int16_t> items);

// Command 19: a chat line, or a props record when the selector at 236..239 (big-endian) is
// 272 or 260. The text is the 200 bytes at 16 as they are, zeros included; a two-byte
// character that starts at the last byte takes one more.
struct ChatLineView {
    uint32_t Selector = 0;
    bool PropsRecord = false;
    std::string Text;
};
ChatLineView ReadChatLine(const PacketBytes& p);

// Command 19 with selector 272: a props record, sent by a table's props component (as a whole
// packet) and relayed by the server to every seat of the table unchanged. The body is the
// component's own, 200 bytes at 16.
inline constexpr uint32_t kPropsRecordSelector = 272;
PacketBytes PropsRecord(uint8_t seat, std::span<const uint8_t> body);
std::vector<uint8_t> ReadPropsRecordBody(const PacketBytes& p);

// Command 46: the props notice at the end of a hand on a props table. The hand's number (from 1
// at the table) at 16..19, then each seat's props bonus in coins (seat index i = mask 1 << i)
// at 20 + 4 i, all 32-bit little-endian, bonuses signed.
struct PropsNoticeFields {
    uint32_t HandNumber = 0;
    std::array<int32_t, 4> Bonus{};
    bool operator==(const PropsNoticeFields&) const = default;
};
PacketBytes PropsNotice(const PropsNoticeFields& f);
PropsNoticeFields ReadPropsNotice(const PacketBytes& p);

// Command 40: the seat's discard count (byte 7) and the 24 marker/tile pairs at 16..63.
struct SeatRestoreView {
    uint8_t DiscardCount = 0;
    std::array<RestoreTile, 24> Tiles{};
};
SeatRestoreView ReadSeatRestore(const PacketBytes& p);

// ---------------------------------------------------------------------------------------------
// Client to server

struct ClientView {
    int Command = 0;  // bytes 2..3, big-endian
    uint8_t Seat = 0;
    std::array<int16_t, 4> Values{};
};
ClientView ReadClient(const PacketBytes& p);
// A client packet's head for a log line: the command and the four values as signed numbers,
// "CMD v0 v1 v2 v3".
std::string DescribeClient(const PacketBytes& p);

// The login key runs from 32 up to the session key's bytes.
inline constexpr std::size_t kLoginKeyAt = 32;
inline constexpr std::size_t kLoginKeyBytes = kSessionKeyAt - kLoginKeyAt;

struct LoginFields {
    bool Rejoin = false;         // command 28
    std::string Name;            // 16..31, one byte per character
    std::string Key;             // 32..259, one byte per character
    uint16_t SessionKey = 0;     // rejoin: 260..261
    uint32_t ReconnectKey = 0;   // rejoin: 268..271 little-endian
};
// Commands 18 and 28; nothing for any other command.
std::optional<LoginFields> ReadLogin(const PacketBytes& p);
// Chat text of command 19: mixed text at 16..215.
std::string ReadChatText(const PacketBytes& p);
// Tile of a discard (value 3 with 0x4000) or a claim (values with 0x2000): the low 12 bits.
inline uint8_t TileOfValue(int16_t v) { return static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xFFF); }

PacketBytes ClientMessage(int command, uint8_t seat, const std::array<int16_t, 4>& values);
PacketBytes Login(std::string_view name, std::string_view key);
PacketBytes Rejoin(std::string_view name, std::string_view key, uint16_t sessionKey,
                   uint32_t reconnectKey);
// Turns a login packet into the rejoin packet in place: command 28, the session key at
// 260..261 and the reconnect key at 268..271, everything else as it was.
void MakeRejoin(PacketBytes& login, uint16_t sessionKey, uint32_t reconnectKey);
// The tile is a tile code: its low 12 bits go out, flagged with 0x4000.
PacketBytes DiscardRequest(uint8_t seat, int16_t tile, bool notDrawnTile);
PacketBytes Pass(uint8_t seat);
// A tile of a claim as it goes out: the code's low 12 bits, flagged with 0x2000.
inline int16_t ClaimTileValue(int16_t code) { return static_cast<int16_t>((code & 0xFFF) | 0x2000); }
// kind 8, 16, 32: the three values carry the flagged tile; 64: only value 3; 128: none. With
// no tile (the table client could not find it in its hand) the values stay 0.
PacketBytes Claim(uint8_t seat, int kind, std::optional<int16_t> tile);
// Kind 4: the two tiles from the hand and the claimed discard, each flagged.
PacketBytes Chow(uint8_t seat, const std::array<int16_t, 3>& tiles);
PacketBytes ContinueRequest(uint8_t seat);
PacketBytes Leave(uint8_t seat);
PacketBytes KeepAlive(uint8_t seat);
PacketBytes PullAnswer(uint8_t seat, int phaseAnswered, bool yes);
// The answer the table's pull countdown gives for the user when an offer runs out: the offer's
// answer code (2 pull, 6 sit) in Values(0) rather than Values(1), and Values(3) = 0, so that
// the server takes it as a no.
PacketBytes PullTimedOut(uint8_t seat, int phaseAnswered);
PacketBytes Chat(uint8_t seat, uint8_t targetMask, std::string_view cp936);
PacketBytes Chat(uint8_t seat, const ChatFields& fields, std::string_view cp936);
// The table client's chat line: its UTF-8 text cut to the first kChatCharLimit characters and
// sent in CP936. Nothing for an empty text, which the table never sends.
inline constexpr std::size_t kChatCharLimit = 100;
std::optional<PacketBytes> ChatUtf8(uint8_t seat, const ChatFields& fields, std::string_view utf8);
// The four values of command 19 either way, whole 16-bit as they stand (the table client reads
// only their low bytes).
ChatFields ReadChatFields(const PacketBytes& p);
// The text of a client's chat packet (16..215), cut at the field without splitting a character.
void PutChatText(PacketBytes& p, std::string_view cp936);

// The props component's requests (commands 44 and 45, whole packets it queues; the server
// ignores them). The table tells a command-45 request by Values(0) / 8, whatever its low three
// bits. Two of them belong to the next hand: from a hand's first tally until the next hand
// starts, the table keeps the first of each back and sends it when that hand starts.
inline constexpr int kPropsRequestForNextHand = 129;   // kept back whenever the hold is armed
inline constexpr int kPropsRequestBetweenHands = 386;  // kept back only while no hand runs
// The request a command-45 packet names (Values(0) / 8, as a signed value); nothing for any
// other command.
std::optional<int> ReadPropsRequest(const PacketBytes& p);

}  // namespace tg::wire::msg
