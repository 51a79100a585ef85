/*
 * Drives the client's Transport through a test rig in which a fake socket hands over raw bytes,
 * and looks at the rings, the decoded messages and what reaches the message box, the lobby and the
 * host. Sending is checked by reading the send ring back, either in place or through
 * TakeSendPacket. Receiving mostly goes through the Receive helper, which feeds a byte stream in
 * pieces of a chosen size and decodes between them. The order matters there: the pump runs after a
 * delivery and before decoding or checking, since the arrival is handled as an event.
 */
#include <gtest/gtest.h>

#include <functional>

#include "fakes.h"
#include "wire/cp936.h"

namespace tg::test {
namespace {

// GoogleTest builds a new fixture for each TEST_F, so ring positions, session key and seat names
// left by one test never reach the next.
class TransportTest : public ::testing::Test {
protected:
    void SetUp() override { rig.Start(); }
    Transport& net() { return rig.client->Net; }

    Rig rig;
};

TEST_F(TransportTest, ChatTextIsCutToHundredCharactersInCodePage936) {
    struct Case {
        std::string text;
        std::string sent;  // UTF-8
    };
    // Two texts that tell characters from bytes: 100 wide characters are 200 bytes in CP936 and
    // pass whole, while 101 ASCII characters are far fewer bytes and still lose one.
    std::string wide100, ascii101;
    for (int i = 0; i < 100; ++i) wide100 += "中";
    for (int i = 0; i < 101; ++i) ascii101 += static_cast<char>('a' + i % 26);
    const Case cases[] = {{wide100, wide100},
                          {wide100 + "x", wide100},
                          {ascii101, ascii101.substr(0, 100)},
                          {"ab五", "ab五"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        const auto packet = wire::msg::ChatUtf8(0, {}, c.text);
        ASSERT_TRUE(packet.has_value());
        const int32_t before = net().SendWritePos;
        ASSERT_TRUE(net().Send(*packet));
        wire::PacketBytes queued;
        // Reads the packet from where Send put it, starting at the position saved before the call.
        // The copy does not wrap, so the packet must lie in one stretch before the ring's end, as
        // these few do.
        std::copy_n(net().SendRing.begin() + before, wire::kPacketSize, queued.begin());
        const std::string cp936 = wire::Utf8ToCp936(c.sent);
        EXPECT_EQ(wire::msg::ReadChatText(queued), cp936);
        EXPECT_EQ(queued, wire::msg::Chat(0, 0, cp936));  // and nothing else in the packet
    }
}

TEST_F(TransportTest, EmptyChatQueuesNothing) {
    // Cleared first, so that a flag left from starting the rig cannot pass for one raised by the
    // empty chat.
    net().SendPending = false;
    const int32_t before = net().SendWritePos;
    EXPECT_FALSE(wire::msg::ChatUtf8(0, {}, "").has_value());
    EXPECT_EQ(net().SendWritePos, before);
    EXPECT_FALSE(net().SendPending);
}

TEST_F(TransportTest, RawPacketsCarryTheSessionKey) {
    net().SessionKey = 0xCDAB;
    auto p = wire::msg::Blank(wire::cmd::PropsMessageB, 0);
    ASSERT_TRUE(net().SendRawPacket(p));
    EXPECT_EQ(wire::msg::GetSessionKey(p), 0xCDAB);  // the caller's array is stamped too
    wire::PacketBytes out;
    ASSERT_TRUE(net().TakeSendPacket(out));
    EXPECT_EQ(wire::msg::GetSessionKey(out), 0xCDAB);
    EXPECT_EQ(wire::msg::ReadClient(out).Command, wire::cmd::PropsMessageB);
}

TEST_F(TransportTest, FullSendRingRefusesInsteadOfOverwriting) {
    const wire::PacketBytes keepAlive = wire::msg::KeepAlive(0);
    int queued = 0;
    while (net().Send(keepAlive)) ++queued;
    // The ring is empty after Start, so this is its whole capacity in packets: the 128th Send
    // returns false.
    EXPECT_EQ(queued, 127);
    wire::PacketBytes out;
    ASSERT_TRUE(net().TakeSendPacket(out));
    EXPECT_EQ(wire::msg::ReadClient(out).Command, wire::cmd::KeepAlive);
    // Taking one packet out makes room for another, so a refusal lasts only while the ring is
    // full.
    EXPECT_TRUE(net().Send(keepAlive));
}

// A settlement record's four values as its event carries them: its last four item pairs.
int16_t RecordValue(const ServerMessage& m, std::size_t i) {
    const wire::msg::ItemPair& pair = std::get<wire::ev::SettlementRecord>(m.Event).Record.Items[12 + i];
    // The cast holds the low half to 8 bits, so it cannot spill into the high half: 0xFF and 0xFB
    // join to 0xFFFB, which is -5 as int16_t.
    return static_cast<int16_t>(pair.Item << 8 | static_cast<uint8_t>(pair.Value));
}

// Feeds bytes through the socket's arrival event and decodes every complete packet.
std::vector<ServerMessage> Receive(Rig& rig, const std::vector<uint8_t>& stream, std::size_t piece) {
    Transport& net = rig.client->Net;
    std::vector<ServerMessage> out;
    // The piece size must be above 0, or the position never advances and the loop does not end.
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        const std::size_t end = std::min(stream.size(), at + piece);
        rig.socket.Deliver(std::vector<uint8_t>(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                                stream.begin() + static_cast<std::ptrdiff_t>(end)));
        rig.pump.RunFor(0);
        // A piece may complete no packet, one or several. What is left under 272 bytes waits in
        // the ring for the next piece.
        while (net.ReceiveWaiting() >= 272) {
            const int32_t before = net.ReceiveReadPos;
            net.DecodeNextMessage();
            // Adding the ring size keeps the difference from going negative when the read position
            // wraps: from kRingSize - 100 to 172 it still comes to 272.
            EXPECT_EQ((net.ReceiveReadPos - before + Transport::kRingSize) % Transport::kRingSize, 272);
            // Stored as a copy, because the next decode writes its result into the same member.
            out.push_back(net.Message);
        }
    }
    return out;
}

TEST_F(TransportTest, DecodingDoesNotDependOnHowBytesArrive) {
    std::vector<uint8_t> stream;
    for (int i = 0; i < 6; ++i) {
        // Seat bit, first value and key vary with i, so swapped or shifted packets show. For i = 1
        // the seat byte is 0xF2 and the first value -1.
        auto p = ServerPacket(17, static_cast<uint8_t>(0xF0 | (1 << (i % 4))), {int16_t(-i), 2, 3, 4});
        wire::msg::PutSessionKey(p, static_cast<uint16_t>(0x0101 * i));
        stream.insert(stream.end(), p.begin(), p.end());
    }
    const auto whole = Receive(rig, stream, 272);
    ASSERT_EQ(whole.size(), 6u);
    // One byte at a time, one short of a packet, one over, and 1000, which holds three packets and
    // 184 bytes of the fourth.
    for (std::size_t piece : {1u, 271u, 273u, 1000u}) {
        Rig other;
        other.Start();
        const auto got = Receive(other, stream, piece);
        ASSERT_EQ(got.size(), whole.size()) << piece;
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].Frame, whole[k].Frame) << piece;
            EXPECT_TRUE(got[k].Event == whole[k].Event) << piece;
        }
    }
    EXPECT_EQ(whole[1].Seat, 2);  // high nibble of the seat byte dropped
    EXPECT_EQ(RecordValue(whole[5], 0), -5);
}

TEST_F(TransportTest, ValuesDecodePerCommand) {
    struct Case {
        int command;
        std::size_t index;
        uint8_t high, low;
        std::function<int(const ServerMessage&)> read;
        int16_t expected;
    };
    const Case cases[] = {
        {17, 0, 0xFF, 0xFE, [](const ServerMessage& m) { return RecordValue(m, 0); }, -2},  // signed
        {5, 3, 0x01, 0x2C, [](const ServerMessage& m) { return std::get<wire::ev::DrawTile>(m.Event).Tile; },
         44},  // the low byte alone
        {14, 0, 0x01, 0x2C,
         [](const ServerMessage& m) {
             const auto& w = std::get<wire::ev::WildcardThrow>(m.Event);
             return w.DieA * 256 + w.DieB;
         },
         300},  // the whole number
        {2, 3, 0xFF, 0x03, [](const ServerMessage& m) { return std::get<wire::ev::Discard>(m.Event).Tile; }, 3},
    };
    for (const Case& c : cases) {
        std::array<int16_t, 4> values{};
        // The same bytes can mean different things by command: 0x01 and 0x2C are 300 here, which a
        // draw reads as tile 0x2C = 44 and a wildcard throw as 1 * 256 + 44 = 300.
        values[c.index] = static_cast<int16_t>(c.high << 8 | c.low);
        const auto p = ServerPacket(c.command, 0, values);
        const auto got = Receive(rig, std::vector<uint8_t>(p.begin(), p.end()), 272);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(c.read(got[0]), c.expected) << c.command;
    }
}

TEST_F(TransportTest, UndecodableWildcardThrowIsReportedAndSkipped) {
    auto bad = wire::msg::WildcardThrow(2, 3, 0x11, 0x14);
    wire::PutValue(bad, 1, static_cast<int16_t>(0x8000));  // no value of this command goes that high
    const auto next = wire::msg::DrawTile(1, 0x21);
    rig.socket.DeliverPacket(bad);
    rig.socket.DeliverPacket(next);
    rig.pump.RunFor(0);
    // The failed decode must still consume its whole packet. If it left the bytes in place, the
    // next call would meet the same bad packet again.
    EXPECT_FALSE(net().DecodeNextMessage());
    ASSERT_EQ(rig.box.shown.size(), 1u);
    EXPECT_EQ(rig.box.shown[0].first, "接受数据错误，请重新入座！");
    EXPECT_TRUE(net().DecodeNextMessage());  // the stream stays framed
    EXPECT_EQ(net().Message.Command, 5);
}

TEST_F(TransportTest, SeatNamesAppendUpToSixteenBytes) {
    auto p = wire::msg::SeatName(4, "abcdefghijklmnop");
    // Nothing ends a name that fills its field; the byte after the field does not belong to it.
    wire::WriteText(p, wire::kPayloadAt + 16, 1, "X");
    const auto short1 = wire::msg::SeatName(1, "bob");
    std::vector<uint8_t> stream(p.begin(), p.end());
    stream.insert(stream.end(), short1.begin(), short1.end());
    Receive(rig, stream, 272);
    // The seat goes out as a bit and comes back as an index: 4 is bit 2, so index 2, and 1 is bit
    // 0, so index 0.
    EXPECT_EQ(net().SeatNames[2], "abcdefghijklmnop");
    EXPECT_EQ(net().SeatNames[0], "bob");
}

TEST_F(TransportTest, ChatLinesAndPropsRecordsAreToldApart) {
    std::vector<std::string> lines;
    net().OnChatLine = [&](const wire::ev::ChatLine& line) { lines.push_back(line.Text); };
    // A two-byte character starting at the last text byte takes one byte more.
    auto chat = wire::msg::ChatLine(2, 0, "");
    wire::WriteText(chat, wire::kChatTextAt, wire::kChatTextBytes + 1, std::string(199, 'a') + "\xD6\xD0");
    auto props = wire::msg::ChatLine(2, 0, "");
    // Both packets come from the same builder; this selector value is what keeps the second from
    // reaching OnChatLine.
    wire::PutU32BE(props, wire::kChatSelectorAt, 272);
    std::vector<uint8_t> stream;
    for (const auto* packet : {&chat, &props}) stream.insert(stream.end(), packet->begin(), packet->end());
    Receive(rig, stream, 272);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 201u);
    EXPECT_EQ(lines[0].substr(199), "\xD6\xD0");
}

TEST_F(TransportTest, ReceiveRingOverrunReturnsToTheLobby) {
    std::vector<uint8_t> flood(Transport::kRingSize, 1);
    rig.socket.Deliver(flood);
    rig.pump.RunFor(0);
    EXPECT_TRUE(rig.host.ended);
    ASSERT_FALSE(rig.lobby.posted.empty());
    EXPECT_EQ(rig.lobby.posted.back().Message, 274);
    EXPECT_EQ(rig.lobby.posted.back().WParam, 61728);
}

// The ring holds one byte less than its size, wherever it starts; the byte after that is one
// too many.
TEST(TransportRing, HoldsOneByteLessThanItsSizeFromAnyStart) {
    for (const int32_t start : {0, 1000, Transport::kRingSize - 1}) {
        Rig rig;
        rig.Start();
        Transport& net = rig.client->Net;
        // Equal positions mean an empty ring. A completely full one would look the same, which is
        // why one byte stays unused.
        net.ReceiveReadPos = net.ReceiveWritePos = start;
        std::vector<uint8_t> bytes(Transport::kRingSize - 1);
        // Multiplying by 7 gives a pattern that repeats only every 256 bytes, so data stored a few
        // places off does not match.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
        rig.socket.Deliver(bytes);
        rig.pump.RunFor(0);
        ASSERT_FALSE(rig.host.ended) << start;
        EXPECT_EQ(net.ReceiveWaiting(), Transport::kRingSize - 1) << start;
        for (std::size_t i = 0; i < bytes.size(); i += 997)
            EXPECT_EQ(net.ReceiveRing[(static_cast<std::size_t>(start) + i) % net.ReceiveRing.size()], bytes[i])
                << start << " byte " << i;
        rig.socket.Deliver({9});
        rig.pump.RunFor(0);
        EXPECT_TRUE(rig.host.ended) << start;
    }
}

TEST_F(TransportTest, PacketsDecodeAcrossTheRingsEnd) {
    // Twice the ring's packets, arriving in pieces that straddle packets and the ring's end.
    std::vector<uint8_t> stream;
    // The division rounds down to whole packets, so the stream has no tail that would wait
    // undecoded.
    for (int i = 0; i < 2 * Transport::kRingSize / 272; ++i) {
        const auto p = ServerPacket(17, 0xF1, {int16_t(i), int16_t(i / 2), 3, 4});
        stream.insert(stream.end(), p.begin(), p.end());
    }
    // 5000 bytes are 18 packets and 104 bytes over. Receive empties the ring of whole packets
    // after each piece; delivered at once, this stream would overrun it.
    const auto got = Receive(rig, stream, 5000);
    ASSERT_EQ(got.size(), stream.size() / 272);
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Frame must hold the packet in one run, in the order sent, even where the ring stored it
        // in two parts.
        EXPECT_TRUE(std::equal(got[i].Frame.begin(), got[i].Frame.end(), stream.begin() + static_cast<std::ptrdiff_t>(i * 272)))
            << i;
        EXPECT_EQ(RecordValue(got[i], 0), static_cast<int16_t>(i)) << i;
    }
    EXPECT_FALSE(rig.host.ended);
}

}  // namespace
}  // namespace tg::test
