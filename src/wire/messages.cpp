/*
 * Turns table-protocol messages into fixed-size frames and frames back into fields. Builders start
 * from a zeroed frame, then put the four 16-bit values and the body at fixed offsets, so whatever
 * a builder does not set arrives as 0. Most body readers do not test the command: the caller first
 * learns it from ReadServer or ReadClient and then picks the matching reader. Server builders
 * leave the session key at 0 until PutSessionKey is called. No state is kept between calls, but a
 * builder and its reader share their offsets and byte order, so both must change together.
 */
#include "wire/messages.h"

#include <algorithm>
#include <cstdlib>

#include "wire/cp936.h"

namespace tg::wire::msg {

namespace {

void PutByte(PacketBytes& p, std::size_t at, int v) { p[at] = static_cast<uint8_t>(v & 0xFF); }

// Lowest byte first, the order of most numbers in a message body; the command, the four values and
// a few settlement amounts go highest byte first.
void PutU64LE(PacketBytes& p, std::size_t at, uint64_t v) {
    for (int k = 0; k < 8; ++k) p[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

void PutU16BE(PacketBytes& p, std::size_t at, uint16_t v) {
    p[at] = static_cast<uint8_t>(v >> 8);
    p[at + 1] = static_cast<uint8_t>(v & 0xFF);
}

// The readers mirror the writers above.
uint64_t GetU64LE(const PacketBytes& p, std::size_t at) {
    // Starts at the highest byte, p[at + 7], and shifts it up as the lower ones follow.
    uint64_t v = 0;
    for (int k = 7; k >= 0; --k) v = v << 8 | p[at + static_cast<std::size_t>(k)];
    return v;
}

int16_t GetI16BE(const PacketBytes& p, std::size_t at) {
    // The bytes are joined as an int and then narrowed, so FF FE comes out as -2.
    return static_cast<int16_t>(p[at] << 8 | p[at + 1]);
}

// What the client takes of value pair i for most commands: the low byte alone.
uint8_t ValueLowByte(const PacketBytes& p, int i) { return p[kValuesAt + 2 * static_cast<std::size_t>(i) + 1]; }

// Two-byte text fields hold two-byte characters only: anything else would shift every
// character after it, so single-byte characters end the text.
void PutTwoByteText(PacketBytes& p, std::size_t at, std::size_t width, std::string_view cp936) {
    // n counts whole pairs that begin with a byte of 0x80 or above. The n + 1 test drops a lone
    // lead byte at the end: for D6 D0 41, n stops at 2 and the letter is left out.
    std::size_t n = 0;
    while (n + 1 < cp936.size() && static_cast<uint8_t>(cp936[n]) >= 0x80) n += 2;
    if (n > cp936.size()) n = cp936.size() & ~std::size_t{1};
    WriteText(p, at, width, cp936.substr(0, n));
}

// A one-byte text keeps its bytes as they are; only zero bytes would end it early.
void PutOneByteText(PacketBytes& p, std::size_t at, std::size_t width, std::string_view text) {
    // Text that fills the width gets no terminating zero, so readers must stop at the field's
    // width. Shorter text relies on the rest of the frame being zero already.
    const std::size_t n = std::min(width, text.size());
    for (std::size_t i = 0; i < n; ++i) p[at + i] = static_cast<uint8_t>(text[i]);
}

uint32_t Magnitude(int64_t v) {
    // Adding 1 before negating keeps the lowest int64_t from overflowing: -5 becomes 4, then 5.
    // The result is capped at 0xFFFFFFFF rather than wrapped; the sign travels separately.
    const uint64_t m = v < 0 ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
    return static_cast<uint32_t>(std::min<uint64_t>(m, 0xFFFFFFFFu));
}

}  // namespace

// The zero fill is part of the protocol here: readers take untouched bytes as empty text, cleared
// flags and zero numbers.
PacketBytes Blank(int command, uint8_t seat) {
    PacketBytes p{};
    p[kCommandHigh] = static_cast<uint8_t>((command >> 8) & 0xFF);
    p[kCommandLow] = static_cast<uint8_t>(command & 0xFF);
    p[kSeatByte] = seat;
    return p;
}

// Low byte first, unlike the command in the same frame.
void PutSessionKey(PacketBytes& p, uint16_t key) {
    p[kSessionKeyAt] = static_cast<uint8_t>(key & 0xFF);
    p[kSessionKeyAt + 1] = static_cast<uint8_t>(key >> 8);
}

uint16_t GetSessionKey(const PacketBytes& p) {
    return static_cast<uint16_t>(p[kSessionKeyAt] | p[kSessionKeyAt + 1] << 8);
}

void PutSeat(PacketBytes& p, uint8_t seat) { p[kSeatByte] = seat; }

// A mask with no bit or several bits set gives -1, so the result must be checked before it is used
// as an index.
int IndexOfMask(uint8_t mask) {
    switch (mask) {
        case 1: return 0;
        case 2: return 1;
        case 4: return 2;
        case 8: return 3;
        default: return -1;
    }
}

// ---------------------------------------------------------------------------------------------
// Server to client

PacketBytes LoginReply(int result, int timeoutLimit, int turnSecondsHalf, std::string_view adUrl) {
    PacketBytes p = Blank(cmd::LoginReply, 0);
    // The client keeps only the low byte of these values, so the limit is clamped: 300 goes out as
    // 255 instead of arriving as 44.
    PutValue(p, 0, static_cast<int16_t>(std::clamp(timeoutLimit, 0, 255)));
    // Only four bits go out, and larger numbers wrap rather than clamp: 17 becomes 1.
    PutValue(p, 1, static_cast<int16_t>(turnSecondsHalf & 15));
    PutValue(p, 3, static_cast<int16_t>(result & 0xFF));
    PutOneByteText(p, 16, 100, adUrl);
    return p;
}

PacketBytes SeatName(uint8_t seatMask, std::string_view account) {
    PacketBytes p = Blank(cmd::SeatName, seatMask);
    PutOneByteText(p, 16, 16, account);
    return p;
}

// The offsets match ReadUserInfo one for one. Bytes 128..151 (StatA, StatB and StatC) are not
// written, so they arrive as 0 whatever the profile holds.
PacketBytes UserInfo(uint8_t seatByte, const UserProfile& u) {
    PacketBytes p = Blank(cmd::UserInfo, seatByte);
    WriteText(p, 16, 32, u.Nickname);
    PutOneByteText(p, 48, 16, u.HeadCode);
    p[64] = u.Sex;
    PutTwoByteText(p, 72, 8, u.Location);
    PutU64LE(p, 80, u.Points);
    PutU64LE(p, 88, u.Credit);
    PutU64LE(p, 96, u.Coins);
    PutU64LE(p, 104, u.Gold);
    PutTwoByteText(p, 112, 16, u.LevelTitle);
    PutU32LE(p, 152, u.Logins);
    PutU32LE(p, 156, u.Disconnects);
    PutU32LE(p, 160, u.Wins);
    PutU32LE(p, 164, u.Losses);
    PutOneByteText(p, 168, 16, u.AccountId);
    PutTwoByteText(p, 184, 24, u.Badge);
    p[208] = u.Ready ? 1 : 0;
    PutOneByteText(p, 210, 8, u.VoiceSet);
    PutOneByteText(p, 218, 8, u.VoiceNumber);
    PutU64LE(p, 226, u.UserKey);
    PutU32LE(p, 234, u.Wealth);
    p[238] = u.DiceDoubling ? 1 : 0;
    p[255] = u.PropsForbidden ? 1 : 0;
    return p;
}

PacketBytes UserLeft(std::string_view account, const UserLeftFlags& flags) {
    PacketBytes p = Blank(cmd::UserLeft, 0);
    PutOneByteText(p, 16, 16, account);
    // An empty name is left alone, since raising its zero byte would turn it into a one-character
    // name. ReadUserLeft undoes the shift: "abc" goes out as "bbc" with byte 8 set to 1.
    if (flags.FirstByteRaised && !account.empty()) {
        // Byte 8 is the high half of value 0, so the low byte that ReadServer reports stays 0.
        PutByte(p, 8, 1);
        PutByte(p, 16, p[16] + 1);
    }
    if (flags.ShortCountdown) PutValue(p, 1, 1);
    return p;
}

// Value 3 is the sub-code that tells the four TableStatus messages apart; the client must look at
// it before reading the body.
PacketBytes TableStatusHandOver(bool roundComplete, uint32_t wealth) {
    PacketBytes p = Blank(cmd::TableStatus, 0);
    PutValue(p, 3, 0);
    PutU32LE(p, 16, wealth);
    // Inverted flag: 0 means the round is complete, so a frame that left this byte unset would
    // announce a finished round.
    p[26] = roundComplete ? 0 : 1;
    return p;
}

PacketBytes TableStatusSeatsLeft(uint8_t remainingSeats) {
    PacketBytes p = Blank(cmd::TableStatus, remainingSeats & 15);
    PutValue(p, 3, 1);
    return p;
}

// The reconnect key sits at the same offset in a rejoin packet, so ReadReconnectKey and ReadLogin
// read it the same way.
PacketBytes TableStatusStarted(uint8_t bankerMask, uint32_t reconnectKey) {
    PacketBytes p = Blank(cmd::TableStatus, bankerMask);
    PutValue(p, 3, 2);
    PutU32LE(p, kReconnectKeyAt, reconnectKey);
    return p;
}

// Two seat masks travel here: the seats going on in the seat byte, the seats to change room in
// value 1, each cut to four bits.
PacketBytes TableStatusCoinsShort(uint8_t seatsGoingOn, uint8_t changeRoomSeats) {
    PacketBytes p = Blank(cmd::TableStatus, seatsGoingOn & 15);
    PutValue(p, 1, changeRoomSeats & 15);
    PutValue(p, 3, 3);
    return p;
}

PacketBytes TableClosed(std::string_view text) {
    PacketBytes p = Blank(cmd::TableClosed, 0);
    WriteText(p, 16, 200, text);
    return p;
}

PacketBytes HandStart(uint8_t bankerMask, const std::array<int, 4>& dice, bool diceDoubling) {
    PacketBytes p = Blank(cmd::HandStart, bankerMask);
    // Dice outside 1..6 are pulled to the nearest face, so an unset 0 goes out as 1.
    for (int i = 0; i < 4; ++i) PutValue(p, i, static_cast<int16_t>(std::clamp(dice[i], 1, 6)));
    p[16] = diceDoubling ? 1 : 0;
    return p;
}

PacketBytes WildcardThrow(int dieA, int dieB, uint8_t nextKind, uint8_t indicator) {
    PacketBytes p = Blank(cmd::WildcardThrow, 0);
    // Both dice share one value, the first in the high byte: 3 and 5 give 3 * 256 + 5 = 773. The
    // clamp keeps the high byte at 6 or below, well under the 0x80 at which ReadServer calls the
    // frame undecodable.
    PutValue(p, 0, static_cast<int16_t>(std::clamp(dieA, 1, 6) * 256 + std::clamp(dieB, 1, 6)));
    PutValue(p, 2, nextKind);
    PutValue(p, 3, indicator);
    return p;
}

PacketBytes DealTiles(uint8_t seatMask, const std::array<uint8_t, 12>& tiles) {
    PacketBytes p = Blank(cmd::DealTiles, seatMask);
    // Value 1 announces the tile count; ReadDealTiles does not consult it and takes twelve tiles
    // regardless.
    PutValue(p, 1, 12);
    for (std::size_t i = 0; i < 12; ++i) PutU16LE(p, 16 + 2 * i, tiles[i]);
    return p;
}

PacketBytes DrawTile(uint8_t seatMask, uint8_t tile) {
    PacketBytes p = Blank(cmd::DrawTile, seatMask);
    PutValue(p, 3, tile);
    return p;
}

PacketBytes Discard(uint8_t seatMask, uint8_t tile, bool chan, bool notDrawnTile) {
    PacketBytes p = Blank(cmd::Discard, seatMask);
    PutValue(p, 0, chan ? 3 : 0);
    PutValue(p, 1, notDrawnTile ? 1 : 0);
    PutValue(p, 3, tile);
    return p;
}

PacketBytes ClaimOffer(uint8_t seatMask, uint8_t optionBits, int seconds) {
    PacketBytes p = Blank(cmd::ClaimOffer, seatMask);
    PutValue(p, 0, optionBits);
    // The seconds have a byte of their own in the body, so anything above 255 is sent as 255.
    PutByte(p, 100, std::clamp(seconds, 0, 255));
    return p;
}

PacketBytes MeldNotice(uint8_t seatMask, int kind, uint8_t t0, uint8_t t1, uint8_t t2,
                       const std::array<uint8_t, 4>& winFlags) {
    PacketBytes p = Blank(cmd::MeldNotice, seatMask);
    PutValue(p, 0, static_cast<int16_t>(kind & 0xFF));
    PutValue(p, 1, t0);
    PutValue(p, 2, t1);
    PutValue(p, 3, t2);
    // Only kind 128 carries the flags; for other kinds bytes 16..19 stay 0.
    if (kind == 128)
        for (int k = 0; k < 4; ++k) p[16 + k] = winFlags[k];
    return p;
}

PacketBytes BankerPull(uint8_t seatMask, int phase, bool yes) {
    PacketBytes p = Blank(cmd::BankerPull, seatMask);
    PutValue(p, 1, static_cast<int16_t>(phase & 0xFF));
    PutValue(p, 3, yes ? 1 : 0);
    return p;
}

// Tiles 11 and 12 go out as value 3 = 11 and value 2 = 12, with values 1 and 0 left at 0. Tiles
// after the fourth are dropped, so a longer hand needs several messages.
PacketBytes RevealHands(uint8_t seatMask, std::span<const uint8_t> tiles) {
    PacketBytes p = Blank(cmd::RevealHands, seatMask);
    // The client takes value 3 first, then 2, 1, 0.
    for (std::size_t i = 0; i < tiles.size() && i < 4; ++i)
        PutValue(p, 3 - static_cast<int>(i), tiles[i]);
    return p;
}

PacketBytes SeatTally(uint8_t seatMask, const TallyFields& f) {
    PacketBytes p = Blank(cmd::SeatTally, seatMask);
    // Magnitudes with separate sign flags: 1 keeps the number, 0 negates it.
    PutValue(p, 1, f.RoundValue >= 0 ? 1 : 0);
    // A round value of -300 is sent as 300 here with value 1 = 0; ReadSeatTally joins the two
    // again.
    PutU32LE(p, 20, Magnitude(f.RoundValue));
    p[25] = f.Subtotal >= 0 ? 1 : 0;
    PutU32LE(p, 30, Magnitude(f.Subtotal));
    p[35] = f.CapFlexible ? 1 : 0;
    p[36] = f.Drawn ? 1 : 0;
    return p;
}

PacketBytes SettlementRecord(uint8_t seatMask, const RecordFields& f) {
    PacketBytes p = Blank(cmd::SettlementRecord, seatMask);
    // Item pairs at 117..140: item 2 carries the sign of the win amount (1 = the amount at
    // 86..87 as it is, 0 = negated), item 14 = 1 picks the currency word 金币.
    p[117] = 2;
    p[118] = f.WinUnits > 0 ? 1 : 0;
    p[119] = 14;
    p[120] = 1;
    // The four value pairs at 8..15 are read as item pairs too, after those above. Value 2
    // (bytes 12..13) is also the sign of the coins change (0 negates it), so it holds the
    // currency item again when the change is not negative and the harmless item 0 when it is.
    if (f.CoinsChange >= 0) {
        // These bytes make value 2 equal to 14 * 256 + 1 = 3585; being nonzero, it tells the
        // reader to keep the change positive. For a negative change they must stay 0.
        p[12] = 14;
        p[13] = 1;
    }
    PutU32LE(p, 20, Magnitude(f.CoinsChange));
    PutTwoByteText(p, 24, 16, f.LevelTitle);
    for (int j = 0; j < 4; ++j) p[40 + j] = f.KongReport[j];
    // The amount is read as a signed 16-bit number, so it is capped at 32767: -40000 units go out
    // as 32767 with sign flag 0 and come back as -32767.
    PutU16BE(p, 86, static_cast<uint16_t>(std::min<uint32_t>(Magnitude(f.WinUnits), 32767)));
    PutU16BE(p, 92, static_cast<uint16_t>(std::clamp(f.BaseStake, 0, 32767)));
    for (int k = 0; k < 4; ++k) p[94 + k] = f.WinFlags[k];
    WriteText(p, 146, 20, f.SettleText);
    return p;
}

PacketBytes ReadyMark(std::string_view account) {
    PacketBytes p = Blank(cmd::ReadyMark, 0);
    PutValue(p, 3, 1);
    PutOneByteText(p, 16, 16, account);
    return p;
}

// Shorthand for typed text: the kind is kChatTyped, and mark and phrase are 0.
PacketBytes ChatLine(uint8_t seatMask, uint8_t targetMask, std::string_view cp936) {
    return ChatLine(seatMask, ChatFields{kChatTyped, static_cast<int16_t>(targetMask & 15), 0, 0}, cp936);
}

PacketBytes ChatLine(uint8_t seatMask, const ChatFields& f, std::string_view cp936) {
    PacketBytes p = Blank(cmd::ChatLine, seatMask);
    PutValue(p, 0, f.Kind);
    PutValue(p, 1, f.Addressee);
    PutValue(p, 2, f.Mark);
    PutValue(p, 3, f.Phrase);
    WriteText(p, kChatTextAt, kChatTextBytes, cp936);
    // Selector 236..239 stays 0: 272 and 260 would mark a props message.
    return p;
}

// Shares its command with chat lines; the selector alone tells ReadChatLine that this is a props
// record. A body beyond the field is cut, a shorter one is padded with zeros.
PacketBytes PropsRecord(uint8_t seat, std::span<const uint8_t> body) {
    PacketBytes p = Blank(cmd::ChatLine, seat);
    std::copy_n(body.begin(), std::min<std::size_t>(body.size(), kChatTextBytes), p.begin() + kChatTextAt);
    PutU32BE(p, kChatSelectorAt, kPropsRecordSelector);
    return p;
}

// The body's length is not sent, so the whole field comes back, padding included; the component
// must find the end itself.
std::vector<uint8_t> ReadPropsRecordBody(const PacketBytes& p) {
    return {p.begin() + kChatTextAt, p.begin() + kChatTextAt + kChatTextBytes};
}

PacketBytes PropsNotice(const PropsNoticeFields& f) {
    PacketBytes p = Blank(cmd::PropsNotice, 0);
    PutU32LE(p, 16, f.HandNumber);
    // Negative bonuses travel as two's complement: -1 goes out as FF FF FF FF, and the cast in
    // ReadPropsNotice restores it.
    for (std::size_t i = 0; i < 4; ++i) PutU32LE(p, 20 + 4 * i, static_cast<uint32_t>(f.Bonus[i]));
    return p;
}

PropsNoticeFields ReadPropsNotice(const PacketBytes& p) {
    PropsNoticeFields f;
    f.HandNumber = GetU32LE(p, 16);
    for (std::size_t i = 0; i < 4; ++i) f.Bonus[i] = static_cast<int32_t>(GetU32LE(p, 20 + 4 * i));
    return f;
}

// A refusal is 2, not 0, so it differs from a value that was never set.
PacketBytes RejoinReply(bool accepted) {
    PacketBytes p = Blank(cmd::RejoinReply, 0);
    PutValue(p, 3, accepted ? 1 : 2);
    return p;
}

PacketBytes TableRestore(uint8_t bankerMask, int firstDiceSum, int secondDiceSum,
                         uint8_t asideTile, uint8_t indicator) {
    PacketBytes p = Blank(cmd::TableRestore, bankerMask);
    PutValue(p, 0, static_cast<int16_t>(std::clamp(firstDiceSum, 0, 255)));
    PutValue(p, 1, static_cast<int16_t>(std::clamp(secondDiceSum, 0, 255)));
    PutValue(p, 2, asideTile);
    PutValue(p, 3, indicator);
    return p;
}

PacketBytes SeatRestore(uint8_t seatMask, uint8_t discardCount, int frontTaken, int backValue,
                        std::span<const RestoreTile> tiles) {
    PacketBytes p = Blank(cmd::SeatRestore, seatMask);
    // Byte 7 lies between the seat byte and the values, so ReadServer does not report it;
    // ReadSeatRestore does.
    p[7] = discardCount;
    PutValue(p, 1, static_cast<int16_t>(std::clamp(frontTaken, 0, 255)));
    PutValue(p, 3, static_cast<int16_t>(std::clamp(backValue, 0, 255)));
    // Pairs after the 24th are dropped. Unused ones keep marker 0, which is neither kRestoreShown
    // nor kRestoreConcealed, and so mark the end of the tiles.
    for (std::size_t i = 0; i < tiles.size() && i < 24; ++i) {
        p[16 + 2 * i] = tiles[i].Marker;
        p[17 + 2 * i] = tiles[i].Tile;
    }
    return p;
}

// ---------------------------------------------------------------------------------------------
// Server to client, as the table client reads it

ServerView ReadServer(const PacketBytes& p) {
    ServerView v;
    v.Command = p[kCommandLow];
    v.Seat = p[kSeatByte] & 15;
    for (int i = 0; i < 4; ++i) {
        const uint8_t hi = p[kValuesAt + 2 * static_cast<std::size_t>(i)];
        if (v.Command == cmd::SettlementRecord) {
            v.Values[i] = GetValueSigned(p, i);
        } else if (v.Command == cmd::WildcardThrow) {
            // The value is still filled in, so callers must test Decodable before using it.
            if (hi >= 0x80) v.Decodable = false;
            v.Values[i] = GetValueSigned(p, i);
        } else {
            v.Values[i] = ValueLowByte(p, i);
        }
    }
    return v;
}

std::string ReadLoginAdUrl(const PacketBytes& p) { return ReadOneByteText(p, 16, 100); }

std::string ReadAccount(const PacketBytes& p) { return ReadOneByteText(p, 16, 16); }

// Flags differ in strictness: Ready needs exactly 1, while DiceDoubling and PropsForbidden accept
// any nonzero byte.
UserProfile ReadUserInfo(const PacketBytes& p) {
    UserProfile u;
    u.Nickname = ReadMixedText(p, 16, 32);
    u.HeadCode = ReadOneByteText(p, 48, 16);
    u.Sex = p[64];
    u.Location = ReadTwoByteText(p, 72, 8);
    u.Points = GetU64LE(p, 80);
    u.Credit = GetU64LE(p, 88);
    u.Coins = GetU64LE(p, 96);
    u.Gold = GetU64LE(p, 104);
    u.LevelTitle = ReadTwoByteText(p, 112, 16);
    u.StatA = GetU64LE(p, 128);
    u.StatB = GetU64LE(p, 136);
    u.StatC = GetU64LE(p, 144);
    u.Logins = GetU32LE(p, 152);
    u.Disconnects = GetU32LE(p, 156);
    u.Wins = GetU32LE(p, 160);
    u.Losses = GetU32LE(p, 164);
    u.AccountId = ReadOneByteText(p, 168, 16);
    u.Badge = ReadTwoByteText(p, 184, 24);
    u.Ready = p[208] == 1;
    u.VoiceSet = ReadOneByteText(p, 210, 8);
    u.VoiceNumber = ReadOneByteText(p, 218, 8);
    u.UserKey = GetU64LE(p, 226);
    u.Wealth = GetU32LE(p, 234);
    u.DiceDoubling = p[238] != 0;
    u.PropsForbidden = p[255] != 0;
    return u;
}

std::string ReadUserLeft(const PacketBytes& p) {
    std::string name = ReadOneByteText(p, 16, 16);
    // Takes back the shift made in UserLeft: with byte 8 = 1, "bbc" becomes "abc". An empty name
    // has no first character to correct.
    if (p[8] == 1 && !name.empty()) name[0] = static_cast<char>(p[16] - 1);
    return name;
}

std::string ReadTableClosed(const PacketBytes& p) { return ReadMixedText(p, 16, 200); }

HandOverFields ReadHandOver(const PacketBytes& p) { return {p[26] == 0, GetU32LE(p, 16)}; }

uint32_t ReadReconnectKey(const PacketBytes& p) { return GetU32LE(p, kReconnectKeyAt); }

uint8_t ReadDiceDoubling(const PacketBytes& p) { return p[16]; }

std::array<int16_t, 12> ReadDealTiles(const PacketBytes& p) {
    std::array<int16_t, 12> tiles{};
    for (std::size_t i = 0; i < 12; ++i) tiles[i] = static_cast<int16_t>(GetU16LE(p, 16 + 2 * i));
    return tiles;
}

int ReadClaimSeconds(const PacketBytes& p) { return p[100]; }

std::array<uint8_t, 4> ReadWinFlags(const PacketBytes& p) { return {p[16], p[17], p[18], p[19]}; }

TallyFields ReadSeatTally(const PacketBytes& p) {
    TallyFields f;
    // Negated as unsigned numbers: a magnitude of 0x80000000 must not overflow.
    const uint32_t round = GetU32LE(p, 20), subtotal = GetU32LE(p, 30);
    // With 300 sent and value 1 = 0, 0u - 300 is 4294966996, which the cast turns into -300.
    f.RoundValue = static_cast<int32_t>(ValueLowByte(p, 1) == 0 ? 0u - round : round);
    f.Subtotal = static_cast<int32_t>(p[25] == 0 ? 0u - subtotal : subtotal);
    f.CapFlexible = p[35] == 1;
    f.Drawn = p[36] == 1;
    return f;
}

SettlementRecordView ReadSettlementRecord(const PacketBytes& p) {
    SettlementRecordView r;
    // n runs on through both loops: twelve pairs from the body, then four from the values, filling
    // all 16 entries. The order matters because ApplySettlementItems lets a later pair overwrite
    // an earlier one.
    std::size_t n = 0;
    for (std::size_t at = 117; at < 141; at += 2) r.Items[n++] = {p[at], static_cast<int8_t>(p[at + 1])};
    for (std::size_t at = kValuesAt; at < kValuesAt + 8; at += 2)
        r.Items[n++] = {p[at], static_cast<int8_t>(p[at + 1])};
    r.AmountA = GetI16BE(p, 86);
    r.AmountB = GetI16BE(p, 88);
    r.BaseStake = GetI16BE(p, 92);
    // CoinsChange is 64 bits wide, so even the largest 32-bit magnitude can be negated without
    // overflow.
    r.CoinsChange = GetU32LE(p, 20);
    // Value 2 is signed 16-bit in this message; only 0 negates the change.
    if (GetValueSigned(p, 2) == 0) r.CoinsChange = -r.CoinsChange;
    r.LevelTitle = ReadTwoByteText(p, 24, 16);
    for (std::size_t j = 0; j < 4; ++j) r.KongReport[j] = p[40 + j];
    for (std::size_t k = 0; k < 4; ++k) r.WinFlags[k] = p[94 + k];
    r.SettleText = ReadMixedText(p, 146, 20);
    return r;
}

void ApplySettlementItems(const SettlementRecordView& record, std::span<int16_t> items) {
    // A table that is too short is left wholly unchanged, and the caller gets no signal.
    if (items.size() < kSettlementItems) return;
    for (const ItemPair& pair : record.Items)
        if (pair.Item < kSettlementItems) items[pair.Item] = pair.Value;
    // Must follow the loop above, since items 2 and 6 first receive a sign flag and are then
    // replaced by the amount. With flag 0 and an amount of 50, item 2 becomes -50; a flag other
    // than 0 or 1 stays as it is.
    if (items[2] == 1) items[2] = record.AmountA;
    else if (items[2] == 0) items[2] = static_cast<int16_t>(-record.AmountA);
    if (items[6] == 1) items[6] = record.AmountB;
    else if (items[6] == 0) items[6] = static_cast<int16_t>(-record.AmountB);
    items[12] = record.BaseStake;
}

ChatLineView ReadChatLine(const PacketBytes& p) {
    ChatLineView c;
    c.Selector = GetU32BE(p, kChatSelectorAt);
    c.PropsRecord = c.Selector == 272 || c.Selector == 260;
    // Steps over whole characters, so end can pass the field by one: a lead byte at 215 moves it
    // to 217 and the text is 201 bytes long. Zeros count as single bytes and do not stop the walk.
    std::size_t end = kChatTextAt;
    while (end < kChatTextAt + kChatTextBytes) end += p[end] >= 0x80 ? 2 : 1;
    c.Text.assign(reinterpret_cast<const char*>(&p[kChatTextAt]), end - kChatTextAt);
    return c;
}

SeatRestoreView ReadSeatRestore(const PacketBytes& p) {
    SeatRestoreView r;
    r.DiscardCount = p[7];
    for (std::size_t i = 0; i < r.Tiles.size(); ++i) r.Tiles[i] = {p[16 + 2 * i], p[17 + 2 * i]};
    return r;
}

// ---------------------------------------------------------------------------------------------
// Client to server

ClientView ReadClient(const PacketBytes& p) {
    ClientView v;
    v.Command = p[kCommandHigh] << 8 | p[kCommandLow];
    v.Seat = p[kSeatByte];
    for (int i = 0; i < 4; ++i) v.Values[i] = GetValueSigned(p, i);
    return v;
}

// Prints the head alone, so the name and key of a login packet do not reach the log.
std::string DescribeClient(const PacketBytes& p) {
    const ClientView v = ReadClient(p);
    std::string text = std::to_string(v.Command);
    for (const int16_t value : v.Values) text += " " + std::to_string(value);
    return text;
}

std::optional<LoginFields> ReadLogin(const PacketBytes& p) {
    const int command = p[kCommandHigh] << 8 | p[kCommandLow];
    // A login request uses the same command number as the server's reply to it, hence the name
    // LoginReply for an incoming packet.
    if (command != cmd::LoginReply && command != cmd::Rejoin) return std::nullopt;
    LoginFields f;
    f.Rejoin = command == cmd::Rejoin;
    f.Name = ReadOneByteText(p, 16, 16);
    f.Key = ReadOneByteText(p, kLoginKeyAt, kLoginKeyBytes);
    // A plain login leaves both keys at 0, whatever bytes the packet holds there.
    if (f.Rejoin) {
        f.SessionKey = GetSessionKey(p);
        f.ReconnectKey = GetU32LE(p, kReconnectKeyAt);
    }
    return f;
}

std::string ReadChatText(const PacketBytes& p) { return ReadMixedText(p, kChatTextAt, kChatTextBytes); }

PacketBytes ClientMessage(int command, uint8_t seat, const std::array<int16_t, 4>& values) {
    PacketBytes p = Blank(command, seat);
    for (int i = 0; i < 4; ++i) PutValue(p, i, values[i]);
    return p;
}

PacketBytes Login(std::string_view name, std::string_view key) {
    PacketBytes p = Blank(cmd::LoginReply, 0);
    // Byte 14 is the high half of value 3, so ReadClient shows 256 for it.
    p[14] = 1;
    PutOneByteText(p, 16, 16, name);
    // The key field ends where the session key begins: 260 - 32 = 228 bytes. A longer key is cut,
    // so it cannot spill into the session key.
    PutOneByteText(p, kLoginKeyAt, kLoginKeyBytes, key);
    return p;
}

PacketBytes Rejoin(std::string_view name, std::string_view key, uint16_t sessionKey,
                   uint32_t reconnectKey) {
    PacketBytes p = Login(name, key);
    MakeRejoin(p, sessionKey, reconnectKey);
    return p;
}

// Expects a packet built by Login. Only the low command byte is replaced, so the high one must
// already be 0; the name, the key and byte 14 carry over.
void MakeRejoin(PacketBytes& p, uint16_t sessionKey, uint32_t reconnectKey) {
    p[kCommandLow] = cmd::Rejoin;
    PutSessionKey(p, sessionKey);
    PutU32LE(p, kReconnectKeyAt, reconnectKey);
}

// Tile 0x21 goes out as 0x4021; TileOfValue strips the flag again on the receiving side.
PacketBytes DiscardRequest(uint8_t seat, int16_t tile, bool notDrawnTile) {
    return ClientMessage(cmd::Discard, seat,
                         {0, static_cast<int16_t>(notDrawnTile ? 1 : 0), 0,
                          static_cast<int16_t>((tile & 0xFFF) | 0x4000)});
}

// A pass is sent as a meld of kind 1 with no tiles.
PacketBytes Pass(uint8_t seat) { return ClientMessage(cmd::MeldNotice, seat, {1, 0, 0, 0}); }

PacketBytes Claim(uint8_t seat, int kind, std::optional<int16_t> tile) {
    // A missing tile gives a plain 0 without the 0x2000 flag, so the receiver can tell it from a
    // flagged tile.
    const int16_t flagged = tile ? ClaimTileValue(*tile) : int16_t{0};
    const auto k = static_cast<int16_t>(kind);
    if (kind == 64) return ClientMessage(cmd::MeldNotice, seat, {k, 0, 0, flagged});
    if (kind == 128) return ClientMessage(cmd::MeldNotice, seat, {k, 0, 0, 0});
    return ClientMessage(cmd::MeldNotice, seat, {k, flagged, flagged, flagged});
}

// The three tiles keep the caller's order in values 1 to 3.
PacketBytes Chow(uint8_t seat, const std::array<int16_t, 3>& tiles) {
    return ClientMessage(cmd::MeldNotice, seat,
                         {4, ClaimTileValue(tiles[0]), ClaimTileValue(tiles[1]), ClaimTileValue(tiles[2])});
}

// Continuing and leaving differ only in value 3, 1 against 0, so a TableStatus request with its
// values unset means leave.
PacketBytes ContinueRequest(uint8_t seat) { return ClientMessage(cmd::TableStatus, seat, {0, 0, 0, 1}); }
PacketBytes Leave(uint8_t seat) { return ClientMessage(cmd::TableStatus, seat, {0, 0, 0, 0}); }
PacketBytes KeepAlive(uint8_t seat) { return ClientMessage(cmd::KeepAlive, seat, {0, 0, 0, 0}); }

// The phase goes in value 1 and the answer in value 3; PullTimedOut puts the phase in value 0
// instead, which keeps the two distinguishable.
PacketBytes PullAnswer(uint8_t seat, int phaseAnswered, bool yes) {
    return ClientMessage(cmd::BankerPull, seat,
                         {0, static_cast<int16_t>(phaseAnswered), 0, static_cast<int16_t>(yes ? 1 : 0)});
}

PacketBytes PullTimedOut(uint8_t seat, int phaseAnswered) {
    return ClientMessage(cmd::BankerPull, seat, {static_cast<int16_t>(phaseAnswered), 0, 0, 0});
}

PacketBytes Chat(uint8_t seat, uint8_t targetMask, std::string_view cp936) {
    return Chat(seat, ChatFields{kChatTyped, static_cast<int16_t>(targetMask), 0, 0}, cp936);
}

PacketBytes Chat(uint8_t seat, const ChatFields& f, std::string_view cp936) {
    PacketBytes p = ClientMessage(cmd::ChatLine, seat, {f.Kind, f.Addressee, f.Mark, f.Phrase});
    PutChatText(p, cp936);
    return p;
}

std::optional<PacketBytes> ChatUtf8(uint8_t seat, const ChatFields& fields, std::string_view utf8) {
    if (utf8.empty()) return std::nullopt;
    // Cut by characters before conversion, so the limit does not depend on encoded length: 100
    // two-byte characters fill the 200-byte field exactly.
    return Chat(seat, fields, Utf8ToCp936(FirstChars(utf8, kChatCharLimit)));
}

ChatFields ReadChatFields(const PacketBytes& p) {
    return {GetValueSigned(p, 0), GetValueSigned(p, 1), GetValueSigned(p, 2), GetValueSigned(p, 3)};
}

// Writes only the text field and does not clear it first, so it is meant for a fresh frame.
void PutChatText(PacketBytes& p, std::string_view cp936) {
    WriteText(p, kChatTextAt, kChatTextBytes, cp936);
}

std::optional<int> ReadPropsRequest(const PacketBytes& p) {
    if (p[kCommandLow] != cmd::PropsMessageB) return std::nullopt;
    // The division drops the low three bits: 1032 to 1039 all give 129, which is
    // kPropsRequestForNextHand.
    return GetValueSigned(p, 0) / 8;
}

}  // namespace tg::wire::msg
