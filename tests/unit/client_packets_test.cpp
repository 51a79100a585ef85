// The packets the table's rooms send through the builders of wire/messages.h are byte for
// byte the frames the table has always sent: the command, the seat and the four values as the
// rooms chose them (and, for a chat line, its UTF-8 text cut to 100 characters in CP936),
// whatever the tile codes the hand holds.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "wire/cp936.h"
#include "wire/messages.h"

namespace tg {
namespace {

namespace msg = wire::msg;

// The frame as the table laid it out before the builders: the values as they stand, and a
// chat line's text cut to its first 100 characters.
struct Frame {
    int Command = 0;
    uint8_t Seat = 0;
    std::array<int16_t, 4> Values{};
};

struct Case {
    const char* Name;
    std::optional<wire::PacketBytes> Built;
    Frame Encoded;
    std::string ChatText;  // UTF-8, for command 19
};

wire::PacketBytes Laid(const Frame& f, const std::string& chatText) {
    wire::PacketBytes p = msg::ClientMessage(f.Command, f.Seat, f.Values);
    if (f.Command == wire::cmd::ChatLine)
        msg::PutChatText(p, wire::Utf8ToCp936(wire::FirstChars(chatText, 100)));
    return p;
}

int16_t Flag(int16_t code, int flag) { return static_cast<int16_t>((code & 0xFFF) | flag); }

TEST(ClientPackets, BuildersMakeTheBytesTheEncoderMade) {
    constexpr uint8_t kSeat = 4;
    // Codes as a hand may hold them: the server's deal sends 16 bits per tile.
    constexpr int16_t kTile = 0x27, kWide = 0x1A5, kNegative = -3;
    const std::string longText = std::string(120, 'a');
    const std::string wideText = "快点快点" + std::string(98, 'b');  // 102 characters
    const Case cases[] = {
        {"pass", msg::Pass(kSeat), {7, kSeat, {1, 0, 0, 0}}, ""},
        {"chow", msg::Chow(kSeat, {kTile, kWide, kNegative}),
         {7, kSeat, {4, Flag(kTile, 0x2000), Flag(kWide, 0x2000), Flag(kNegative, 0x2000)}}, ""},
        {"pung", msg::Claim(kSeat, 8, kWide), {7, kSeat, {8, Flag(kWide, 0x2000), Flag(kWide, 0x2000), Flag(kWide, 0x2000)}}, ""},
        {"kong on a discard", msg::Claim(kSeat, 16, kNegative),
         {7, kSeat, {16, Flag(kNegative, 0x2000), Flag(kNegative, 0x2000), Flag(kNegative, 0x2000)}}, ""},
        {"kong without its tile", msg::Claim(kSeat, 16, std::nullopt), {7, kSeat, {16, 0, 0, 0}}, ""},
        {"concealed kong", msg::Claim(kSeat, 32, kTile), {7, kSeat, {32, Flag(kTile, 0x2000), Flag(kTile, 0x2000), Flag(kTile, 0x2000)}}, ""},
        {"concealed kong without its tile", msg::Claim(kSeat, 32, std::nullopt), {7, kSeat, {32, 0, 0, 0}}, ""},
        {"added kong", msg::Claim(kSeat, 64, kWide), {7, kSeat, {64, 0, 0, Flag(kWide, 0x2000)}}, ""},
        {"added kong without its tile", msg::Claim(kSeat, 64, std::nullopt), {7, kSeat, {64, 0, 0, 0}}, ""},
        {"win", msg::Claim(kSeat, 128, std::nullopt), {7, kSeat, {128, 0, 0, 0}}, ""},
        {"discard of the drawn tile", msg::DiscardRequest(kSeat, kWide, false), {2, kSeat, {0, 0, 0, Flag(kWide, 0x4000)}}, ""},
        {"discard from the hand", msg::DiscardRequest(kSeat, kNegative, true), {2, kSeat, {0, 1, 0, Flag(kNegative, 0x4000)}}, ""},
        {"pull", msg::PullAnswer(kSeat, 2, true), {26, kSeat, {0, 2, 0, 1}}, ""},
        {"sit", msg::PullAnswer(kSeat, 6, true), {26, kSeat, {0, 6, 0, 1}}, ""},
        {"pull declined", msg::PullAnswer(kSeat, 2, false), {26, kSeat, {0, 2, 0, 0}}, ""},
        {"no offer declined", msg::PullAnswer(kSeat, 0, false), {26, kSeat, {0, 0, 0, 0}}, ""},
        {"typed line", msg::ChatUtf8(kSeat, {msg::kChatTyped, 2, 0, 0}, "张三说道： 快点!"),
         {19, kSeat, {0, 2, 0, 0}}, "张三说道： 快点!"},
        {"built-in phrase", msg::ChatUtf8(kSeat, {msg::kChatBuiltInPhrase, 0, msg::kChatBuiltInMark, 6}, "x"),
         {19, kSeat, {2, 0, 97, 6}}, "x"},
        {"line cut to 100 characters", msg::ChatUtf8(kSeat, {}, longText), {19, kSeat, {}}, longText},
        {"two-byte characters counted as one", msg::ChatUtf8(kSeat, {msg::kChatOwnPhrase, 0, 0, 3}, wideText),
         {19, kSeat, {1, 0, 0, 3}}, wideText},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.Built.has_value()) << c.Name;
        EXPECT_EQ(*c.Built, Laid(c.Encoded, c.ChatText)) << c.Name;
    }
}

TEST(ClientPackets, AnEmptyChatLineIsNeverSent) {
    EXPECT_FALSE(msg::ChatUtf8(1, {}, "").has_value());
}

}  // namespace
}  // namespace tg
