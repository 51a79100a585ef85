#pragma once
// The 272-byte frame that both directions of the game protocol use, and the small readers and
// writers for its fields. Shared by the table client, the game server and the tools.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tg::wire {

inline constexpr std::size_t kPacketSize = 272;
using PacketBytes = std::array<uint8_t, kPacketSize>;

// Offsets inside a frame.
inline constexpr std::size_t kCommandHigh = 2;
inline constexpr std::size_t kCommandLow = 3;
inline constexpr std::size_t kSeatByte = 6;
inline constexpr std::size_t kValuesAt = 8;
inline constexpr std::size_t kPayloadAt = 16;
inline constexpr std::size_t kSessionKeyAt = 260;
inline constexpr std::size_t kReconnectKeyAt = 268;
inline constexpr std::size_t kChatTextAt = 16;
inline constexpr std::size_t kChatTextBytes = 200;
inline constexpr std::size_t kChatSelectorAt = 236;

// Command numbers (server to client unless marked).
namespace cmd {
inline constexpr int DealTiles = 1;
inline constexpr int Discard = 2;  // both directions
inline constexpr int SeatName = 3;
inline constexpr int HandStart = 4;
inline constexpr int DrawTile = 5;
inline constexpr int ClaimOffer = 6;
inline constexpr int MeldNotice = 7;  // client: claims and wins
inline constexpr int SeatTally = 9;
inline constexpr int WildcardThrow = 14;
inline constexpr int RevealHands = 15;
inline constexpr int TableStatus = 16;  // client: continue and leave
inline constexpr int SettlementRecord = 17;
inline constexpr int LoginReply = 18;  // client: login
inline constexpr int ChatLine = 19;    // both directions
inline constexpr int UserInfo = 20;
inline constexpr int UserLeft = 21;
inline constexpr int TableClosed = 22;
inline constexpr int ReadyMark = 23;
inline constexpr int KeepAlive = 24;  // client only
inline constexpr int BankerPull = 26;  // both directions
inline constexpr int Rejoin = 28;      // client only
inline constexpr int RejoinReply = 29;
inline constexpr int SeatRestore = 40;
inline constexpr int TableRestore = 41;
inline constexpr int PropsMessageA = 44;
inline constexpr int PropsMessageB = 45;
inline constexpr int PropsNotice = 46;
}  // namespace cmd

// Big-endian 16-bit value pair i (0..3) at bytes 8+2i, 9+2i.
inline void PutValue(std::span<uint8_t, kPacketSize> p, int i, int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    p[kValuesAt + 2 * i] = static_cast<uint8_t>(u >> 8);
    p[kValuesAt + 2 * i + 1] = static_cast<uint8_t>(u & 0xFF);
}
inline int16_t GetValueSigned(std::span<const uint8_t, kPacketSize> p, int i) {
    return static_cast<int16_t>((p[kValuesAt + 2 * i] << 8) | p[kValuesAt + 2 * i + 1]);
}

inline uint32_t GetU32LE(std::span<const uint8_t> p, std::size_t at) {
    return uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 |
           uint32_t(p[at + 3]) << 24;
}
inline void PutU32LE(std::span<uint8_t> p, std::size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) p[at + k] = static_cast<uint8_t>(v >> (8 * k));
}
inline uint32_t GetU32BE(std::span<const uint8_t> p, std::size_t at) {
    return uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 |
           uint32_t(p[at + 3]);
}
inline void PutU32BE(std::span<uint8_t> p, std::size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) p[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
}
inline uint16_t GetU16LE(std::span<const uint8_t> p, std::size_t at) {
    return static_cast<uint16_t>(p[at] | p[at + 1] << 8);
}
inline void PutU16LE(std::span<uint8_t> p, std::size_t at, uint16_t v) {
    p[at] = static_cast<uint8_t>(v & 0xFF);
    p[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The three text forms of the payload. All return raw CP936 bytes; the field is
// [at, at + width) and is clipped to the packet.
//  one-byte text: each byte one character, ends at the first 0 byte;
//  mixed text: a byte >= 128 starts a two-byte character, ends at a 0 in first-byte position;
//  two-byte text: only two-byte characters, ends when a first byte is 0.
std::string ReadOneByteText(std::span<const uint8_t> packet, std::size_t at, std::size_t width);
std::string ReadMixedText(std::span<const uint8_t> packet, std::size_t at, std::size_t width);
std::string ReadTwoByteText(std::span<const uint8_t> packet, std::size_t at, std::size_t width);

// Writes raw bytes into a field, cut at the field's width (never splitting a two-byte
// character), and returns the number of bytes written. The rest of the field is untouched.
std::size_t WriteText(std::span<uint8_t> packet, std::size_t at, std::size_t width,
                      std::string_view cp936);

}  // namespace tg::wire
