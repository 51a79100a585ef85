/*
 * Checks the wire library's encoders and decoders against bytes written out by hand or published:
 * packet numbers and text fields, CP936 conversion, the SOCKS5 handshake, SHA-256 with its HMAC,
 * lobby bus lines and account names. Most tests walk a table of cases through free functions, so
 * no state passes from one test to another. Where a format has both directions, a test may write a
 * value, look at the raw bytes and read it back, since a round trip alone would miss a byte order
 * that is wrong both ways.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "wire/account_name.h"
#include "wire/cp936.h"
#include "wire/hmac.h"
#include "wire/lobby_bus.h"
#include "wire/packet.h"
#include "wire/sha256.h"
#include "wire/socks5.h"

namespace tg::wire {
namespace {

TEST(PacketFields, ValuesAreBigEndianTwosComplement) {
    struct Case {
        int16_t value;
        uint8_t high, low;
    };
    const Case cases[] = {{-1, 0xFF, 0xFF}, {300, 0x01, 0x2C}, {-2, 0xFF, 0xFE}, {0, 0, 0},
                          {32767, 0x7F, 0xFF}, {-32768, 0x80, 0x00}};
    for (const Case& c : cases) {
        PacketBytes p{};
        // Value 2 lands on bytes 12 and 13, so the values start at byte 8 and take two bytes each.
        PutValue(p, 2, c.value);
        EXPECT_EQ(p[12], c.high) << c.value;
        EXPECT_EQ(p[13], c.low) << c.value;
        EXPECT_EQ(GetValueSigned(p, 2), c.value);
    }
}

TEST(PacketFields, PayloadNumbersAreLittleEndian) {
    PacketBytes p{};
    // The field takes the packet's last four bytes, 268 to 271, lowest byte first: 0x80, 0x56,
    // 0x34, 0x12.
    PutU32LE(p, 268, 0x12345680u);
    EXPECT_EQ(p[268], 0x80);
    EXPECT_EQ(p[271], 0x12);
    EXPECT_EQ(GetU32LE(p, 268), 0x12345680u);
    // This pair works the other way round. 272 is 0x00000110, so bytes 236 to 239 hold 0, 0, 1 and
    // 0x10, and the 0x01 sits at 238.
    PutU32BE(p, 236, 272);
    EXPECT_EQ(GetU32BE(p, 236), 272u);
    EXPECT_EQ(p[238], 0x01);
}

// The one-byte form stops at the first zero byte. The mixed form does too, but steps over two-byte
// characters whole. The two-byte form moves in pairs and looks only at the first byte of each, so
// it can return zero bytes inside the text: "a", 0, "b", "c" comes back as four bytes.
TEST(PacketText, ThreeFormsStopWhereTheirRulesSay) {
    struct Case {
        const char* name;
        std::vector<uint8_t> field;
        std::size_t width;
        std::string oneByte, mixed, twoByte;
    };
    const Case cases[] = {
        {"plain", {'a', 'b', 0, 'c'}, 4, "ab", "ab", "ab"},
        {"wide", {0xD6, 0xD0, 'x', 0}, 4, "\xD6\xD0x", "\xD6\xD0x", std::string("\xD6\xD0x\0", 4)},
        // A lead byte whose trail byte lies outside the field ends a mixed text.
        {"cut lead", {'a', 0xD6}, 2, "a\xD6", "a", "a\xD6"},
        {"full field", {'a', 'b', 'c', 'd'}, 4, "abcd", "abcd", "abcd"},
        // A two-byte text ends only when a first byte is 0.
        {"zero trail", {'a', 0, 'b', 'c', 0, 0}, 6, "a", "a", std::string("a\0bc", 4)},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> p(8, 0);
        // The field starts at offset 2, so a reader that ignored its offset would meet the leading
        // zeros and return nothing. The longest field, six bytes, just fills the eight.
        std::copy(c.field.begin(), c.field.end(), p.begin() + 2);
        EXPECT_EQ(ReadOneByteText(p, 2, c.width), c.oneByte) << c.name;
        EXPECT_EQ(ReadMixedText(p, 2, c.width), c.mixed) << c.name;
        EXPECT_EQ(ReadTwoByteText(p, 2, c.width), c.twoByte) << c.name;
    }
}

TEST(PacketText, FieldsAreClippedToThePacket) {
    PacketBytes p{};
    p.fill('z');
    // The field claims 100 bytes, but only 272 - 268 = 4 remain in the packet. One that starts
    // past the end, as at 400 below, reads as empty.
    EXPECT_EQ(ReadOneByteText(p, 268, 100).size(), 4u);
    EXPECT_EQ(ReadMixedText(p, 400, 10), "");
    // Writing never splits a two-byte character at the end of the field.
    EXPECT_EQ(WriteText(p, 16, 3, "ab\xD6\xD0"), 2u);
    // Two bytes remain from 270 on, so only "ab" is written. The return value is the number of
    // bytes written, which lets a caller notice the cut.
    EXPECT_EQ(WriteText(p, 270, 10, "abcd"), 2u);
}

TEST(Cp936, ConvertsBothWaysAndMarksWhatItCannotHold) {
    EXPECT_EQ(Utf8ToCp936("五万"), "\xCE\xE5\xCD\xF2");
    EXPECT_EQ(Cp936ToUtf8("\xCE\xE5\xCD\xF2"), "五万");
    // The emoji takes four bytes in UTF-8 but becomes a single question mark: one mark for the
    // character, not one for each byte.
    EXPECT_EQ(Utf8ToCp936("a😀b"), "a?b");
    // A byte that is no CP936 character turns into U+FFFD, whose UTF-8 form is EF BF BD.
    EXPECT_EQ(Cp936ToUtf8("a\xFF"), "a\xEF\xBF\xBD");
    // A zero byte does not end the conversion, so the length comes from the string and not from a
    // terminator.
    EXPECT_EQ(Cp936ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(Utf8ToCp936("\xC3"), "?");  // a cut UTF-8 sequence
}

TEST(Cp936, CharacterWidthsAndCounting) {
    EXPECT_EQ(Cp936Width("a"), 1);
    EXPECT_EQ(Cp936Width("中"), 2);
    EXPECT_EQ(SplitUtf8("a中b").size(), 3u);
    // The limit counts characters: two of these are six bytes in UTF-8. A limit beyond the text
    // returns it unchanged.
    EXPECT_EQ(FirstChars("一二三四", 2), "一二");
    EXPECT_EQ(FirstChars("ab", 5), "ab");
}

TEST(Socks5, MessagesTheTableSends) {
    using Bytes = std::vector<uint8_t>;
    // Version 5, then two methods on offer: 0 for no authentication and 2 for user name and
    // password.
    EXPECT_EQ(socks5::Greeting(), (Bytes{5, 2, 0, 2}));
    struct Case {
        const char* user;
        const char* password;
        Bytes bytes;
    };
    const Case auths[] = {
        {"", "", {1, 0, 0}},
        {"ab", "xyz", {1, 2, 'a', 'b', 3, 'x', 'y', 'z'}},
        // One byte per character: é is its code, 中 has none and goes as 0.
        {"é", "中1", {1, 1, 0xE9, 2, 0, '1'}},
    };
    for (const Case& c : auths) EXPECT_EQ(socks5::Authentication(c.user, c.password), c.bytes) << c.user;
    // A length goes in one byte, so the 300-character name is cut to 255. The sum is version, name
    // length, name and an empty password's length, 258 bytes.
    EXPECT_EQ(socks5::Authentication(std::string(300, 'u'), "").size(), 1u + 1 + 255 + 1);

    struct Connect {
        const char* host;
        uint16_t port;
        Bytes bytes;
    };
    // The port follows the address with its high byte first: 8001 = 31 * 256 + 65 and 443 = 1 *
    // 256 + 187.
    const Connect connects[] = {
        {"10.1.2.3", 8001, {5, 1, 0, 1, 10, 1, 2, 3, 31, 65}},
        {"127.0.0.1", 443, {5, 1, 0, 1, 127, 0, 0, 1, 1, 187}},
        // Not a dotted address: the missing numbers go as 0 and the proxy will refuse.
        {"game.example", 80, {5, 1, 0, 1, 0, 0, 0, 0, 0, 80}},
        {"192.168", 1, {5, 1, 0, 1, 192, 168, 0, 0, 0, 1}},
    };
    for (const Connect& c : connects) EXPECT_EQ(socks5::ConnectRequest(c.host, c.port), c.bytes) << c.host;
}

TEST(Socks5, RepliesAreJudgedOnTheirFirstBytesAndMeasuredWhole) {
    using socks5::Verdict;
    struct Case {
        const char* what;
        // The three readers share one signature, so a single table can drive them through this
        // pointer.
        socks5::Reply (*read)(const uint8_t*, std::size_t);
        std::vector<uint8_t> bytes;
        Verdict outcome;
        std::size_t length;
    };
    // A refusal needs no complete message: {5, 4} is refused on its second byte, while an
    // acceptance waits for the whole reply. Length then covers just that reply, leaving out bytes
    // that came after it: for IPv4 it is 4 + 4 + 2 = 10 without the 0xAA, for the name "hi" 4 + 1
    // + 2 + 2 = 9. In the other outcomes it is 0.
    const Case cases[] = {
        {"method none", socks5::ReadMethodReply, {5, 0}, Verdict::Accepted, 2},
        {"method password", socks5::ReadMethodReply, {5, 2, 9}, Verdict::Accepted, 2},
        {"no acceptable method", socks5::ReadMethodReply, {5, 255}, Verdict::Refused, 0},
        {"not SOCKS5", socks5::ReadMethodReply, {4, 0}, Verdict::Refused, 0},
        {"one byte so far", socks5::ReadMethodReply, {5}, Verdict::Incomplete, 0},
        {"auth ok", socks5::ReadAuthReply, {1, 0}, Verdict::Accepted, 2},
        {"auth refused", socks5::ReadAuthReply, {1, 1}, Verdict::Refused, 0},
        {"tunnel, IPv4", socks5::ReadConnectReply, {5, 0, 0, 1, 1, 2, 3, 4, 0, 80, 0xAA}, Verdict::Accepted, 10},
        {"tunnel, half the address", socks5::ReadConnectReply, {5, 0, 0, 1, 1, 2}, Verdict::Incomplete, 0},
        {"tunnel, a name", socks5::ReadConnectReply, {5, 0, 0, 3, 2, 'h', 'i', 0, 80}, Verdict::Accepted, 9},
        {"tunnel, IPv6 cut short", socks5::ReadConnectReply, {5, 0, 0, 4, 0, 0, 0, 0}, Verdict::Incomplete, 0},
        {"host unreachable", socks5::ReadConnectReply, {5, 4}, Verdict::Refused, 0},
        {"unknown address type", socks5::ReadConnectReply, {5, 0, 0, 9}, Verdict::Refused, 0},
    };
    for (const Case& c : cases) {
        const socks5::Reply r = c.read(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(r.Outcome, c.outcome) << c.what;
        EXPECT_EQ(r.Length, c.length) << c.what;
    }
}

TEST(Sha256, KnownVectors) {
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Only the first 16 hex digits, 8 bytes of the digest, are compared here.
    EXPECT_EQ(Sha256Hex(std::string(1000, 'a')).substr(0, 16), "41edece42d63e8d9");
}

// Published answers for SHA-256 and HMAC-SHA-256. The SHA-256 messages of 55, 56 and 64 bytes
// sit where the padding changes: 55 leaves room for the length in the last block, 56 does not
// (a block of padding follows), 64 fills a block exactly. The HMAC cases are RFC 4231's seven
// (case 5 publishes only the first 128 bits of its MAC).
TEST(Sha256, PublishedAnswersForTheHashAndTheMac) {
    struct Case {
        const char* What;
        std::optional<std::string> Key;  // none: the plain hash of Message
        std::string Message;
        std::string Hex;  // the published answer, or its first digits
    };
    std::string key25;
    for (int i = 1; i <= 25; ++i) key25.push_back(static_cast<char>(i));
    // 131 bytes is longer than SHA-256's 64-byte block, so HMAC must hash this key before using
    // it.
    const std::string aa131(131, '\xaa');
    const Case cases[] = {
        {"NIST, 55 bytes", std::nullopt, std::string(55, 'a'),
         "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {"NIST, 56 bytes (two blocks)", std::nullopt, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"56 bytes of 'a'", std::nullopt, std::string(56, 'a'),
         "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {"64 bytes, one whole block", std::nullopt, std::string(64, 'a'),
         "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {"RFC 4231 case 1", std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"RFC 4231 case 2", std::string("Jefe"), "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"RFC 4231 case 3", std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"RFC 4231 case 4", key25, std::string(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"RFC 4231 case 5 (truncated to 128 bits)", std::string(20, '\x0c'), "Test With Truncation",
         "a3b6167473100ee06e0c796c2955552b"},
        {"RFC 4231 case 6 (key longer than a block)", aa131, "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"RFC 4231 case 7 (key and data longer than a block)", aa131,
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs to "
         "be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    const auto hex = [](const std::array<uint8_t, 32>& d) {
        static const char* kHex = "0123456789abcdef";
        std::string s;
        for (uint8_t b : d) {
            // High half first, as digests are written: 0xBA gives "b", then "a".
            s.push_back(kHex[b >> 4]);
            s.push_back(kHex[b & 15]);
        }
        return s;
    };
    for (const Case& c : cases) {
        const std::string got = c.Key ? hex(HmacSha256(*c.Key, c.Message)) : Sha256Hex(c.Message);
        // Cuts the result to the length of the expected text, so a case that lists 32 digits is
        // checked on those and the others on all 64.
        EXPECT_EQ(got.substr(0, c.Hex.size()), c.Hex) << c.What;
        if (!c.Key) {
            // Ties the two forms together: the raw digest, written as hex here, must match what
            // Sha256Hex returns.
            EXPECT_EQ(hex(Sha256(c.Message)), got) << c.What;
        }
    }
}

TEST(LobbyBus, SocketNameIsTheTitleHash) {
    // The name keeps the first 32 of the hash's 64 hex digits, between "w-" and ".sock". The
    // digits are those of "abc" in the known vectors above.
    EXPECT_EQ(WindowSocketName("abc"), "w-ba7816bf8f01cfea414140de5dae2223.sock");
    EXPECT_NE(WindowSocketName("jjbxj"), WindowSocketName("可喜棋苑"));
}

TEST(LobbyBus, LinesParseStrictly) {
    struct Case {
        const char* line;
        bool ok;
        int message;
        int64_t w;
    };
    // A line is exactly three numbers with single spaces between them. A minus sign and one
    // trailing carriage return are accepted; a doubled space, a fourth word, a missing number or a
    // message number as large as 99999999 is not.
    const Case cases[] = {
        {"22 0 0", true, 22, 0},
        {"274 61728 0\r", true, 274, 61728},
        {"771 -1 5", true, 771, -1},
        {"22 0", false, 0, 0},
        {"22  0 0", false, 0, 0},
        {"x 0 0", false, 0, 0},
        {"22 0 0 extra", false, 0, 0},
        {"99999999 0 0", false, 0, 0},
        {"", false, 0, 0},
        {"inspect /tmp/a.json", false, 0, 0},
    };
    for (const Case& c : cases) {
        auto m = ParseBusLine(c.line);
        // Must be an ASSERT: on a mismatch the test has to stop before the code below dereferences
        // an empty optional.
        ASSERT_EQ(m.has_value(), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(m->Message, c.message);
            EXPECT_EQ(m->WParam, c.w);
            // Formatting adds the newline that ends a line on the bus, although the lines parsed
            // above come without one.
            EXPECT_EQ(FormatBusLine(*m).back(), '\n');
        }
    }
}

}  // namespace
}  // namespace tg::wire

// Sixteen bytes is the limit: "sixteen_chars_ok" just fits and the 17-byte name does not. A space
// may stand inside a name but not at either end, where two names could look alike. Control
// characters are refused, as are "#" and "$".
TEST(AccountName, OneSpellingPerName) {
    struct Case {
        std::string_view Name;
        bool Ok;
    };
    const Case cases[] = {
        {"alice", true},
        {"a", true},
        {"bob.smith@x-y_z", true},
        {"sixteen_chars_ok", true},
        {"two words", true},
        {"", false},
        {"seventeen_chars_x", false},
        {"#bot1", false},
        {"a$b", false},
        {" alice", false},
        {"alice ", false},
        {"tab\there", false},
        {"del\x7F", false},
        // A valid two-byte CP936 character the table cannot carry one byte per character.
        {"\xB0\xA1", false},
        // Bytes that are no CP936 at all (each would read as U+FFFD).
        {"a\x81\x7F", false},
        {"a\xFF", false},
        // The same U+FFFD spelt in UTF-8.
        {"a\xEF\xBF\xBD", false},
    };
    // An empty problem text means the name is accepted, so Ok is compared with empty().
    for (const Case& c : cases)
        EXPECT_EQ(tg::wire::AccountNameProblem(c.Name).empty(), c.Ok) << '"' << c.Name << '"';
}
