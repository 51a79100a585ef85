// The client's packets as the server reads them: every client builder's packet reads back as
// the command that built it, and bytes no builder makes read as a defined command (the one the
// server's reading gives them, else Unknown).
#include "wire/client_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wire/messages.h"

namespace tg::wire {
namespace {

namespace m = msg;
namespace c = client;

// One row of a reading test: the packet's bytes and the whole command they must read as. The name
// goes into the trace, so a failure tells which row it came from.
struct Case {
    const char* Name;
    PacketBytes Packet;
    c::Command Expected;
};

// Both checks are non-fatal, so one bad row does not hide the rows after it.
void ExpectReads(const std::vector<Case>& cases) {
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        const c::Command got = c::ReadCommand(k.Packet);
        // The kind of command is compared first, so a wrong kind shows up as two differing index
        // numbers. The equality below then covers the fields inside the command as well.
        EXPECT_EQ(got.index(), k.Expected.index());
        EXPECT_TRUE(got == k.Expected);
    }
}

// Makes a packet no builder would: the same byte everywhere except in the two command bytes.
// Filled(0x81, cmd::ChatLine) is thus a real chat command with 0x81 in its seat, its values and
// its whole text.
PacketBytes Filled(uint8_t byte, int command) {
    PacketBytes p;
    // The fill has to come first, because it covers the command bytes too and would wipe out a
    // command written before it.
    p.fill(byte);
    // The command is split over two bytes, high part first: 0x0107 would give 0x01 and 0x07.
    p[kCommandHigh] = static_cast<uint8_t>(command >> 8);
    p[kCommandLow] = static_cast<uint8_t>(command & 0xFF);
    return p;
}

TEST(ClientCommands, EveryBuilderReadsBackAsItsCommand) {
    const std::string twoByte(300, '\xC4');  // 150 characters, cut to the field's 100
    const std::vector<uint8_t> body(200, 0x5A);
    // Built once and used both as the packet and inside the expected command, since a props record
    // must come back with all of its bytes.
    const PacketBytes props = m::PropsRecord(2, body);
    // The seat given to a builder has no place in the expected command: DiscardRequest(2, 0x47,
    // false) reads as {0x47, false}. The win row hands in tile 0x15 and still expects 0.
    ExpectReads({
        {"discard of the drawn tile", m::DiscardRequest(2, 0x47, false),
         c::DiscardRequest{0x47, false}},
        {"discard from the row", m::DiscardRequest(1, 0x85, true), c::DiscardRequest{0x85, true}},
        {"pass", m::Pass(3), c::Pass{}},
        {"pung", m::Claim(0, c::kPung, 0x27), c::Claim{c::kPung, 0x27}},
        {"kong on a discard", m::Claim(0, c::kDiscardKong, 0x27), c::Claim{c::kDiscardKong, 0x27}},
        {"concealed kong", m::Claim(0, c::kConcealedKong, 0x31), c::Claim{c::kConcealedKong, 0x31}},
        {"added kong: its tile in value 3 alone", m::Claim(0, c::kAddedKong, 0x15),
         c::Claim{c::kAddedKong, 0x15}},
        {"win carries no tile", m::Claim(0, c::kWin, 0x15), c::Claim{c::kWin, 0}},
        {"pull answered yes", m::PullAnswer(1, 1, true), c::PullAnswer{1, true}},
        {"pull answered no", m::PullAnswer(1, 3, false), c::PullAnswer{3, false}},
        {"continue", m::ContinueRequest(2), c::Continue{}},
        {"leave", m::Leave(2), c::Leave{}},
        {"keep-alive", m::KeepAlive(0), c::KeepAlive{}},
        {"typed line to one seat", m::Chat(1, 4, "hello"),
         c::Chat{{m::kChatTyped, 4, 0, 0}, "hello"}},
        {"built-in phrase",
         m::Chat(1, m::ChatFields{m::kChatBuiltInPhrase, 0, m::kChatBuiltInMark, 5}, "hi"),
         c::Chat{{m::kChatBuiltInPhrase, 0, m::kChatBuiltInMark, 5}, "hi"}},
        {"a long two-byte line is cut whole", m::Chat(1, 0, twoByte),
         c::Chat{{}, std::string(200, '\xC4')}},
        {"props record, kept whole", props, c::PropsRecord{props}},
        {"login", m::Login("bob", "abc"), c::Login{{false, "bob", "abc", 0, 0}}},
        {"rejoin", m::Rejoin("bob", "abc", 0xBEEF, 0xCAFEF00D),
         c::Login{{true, "bob", "abc", 0xBEEF, 0xCAFEF00D}}},
    });
}

TEST(ClientCommands, BytesNoBuilderMakesReadAsTheServerReadsThem) {
    // The expected numbers follow from the raw values. 0x7FFF keeps 0xFFF of its low 12 bits and
    // 0xFF of those as a byte, and two bytes of 0x81 make 0x8181, which is -0x7E7F as a signed
    // 16-bit value.
    ExpectReads({
        {"all zeros", PacketBytes{}, c::Unknown{0}},
        {"the command's high byte counts", m::ClientMessage(0x0107, 0, {c::kPung, 0x2027, 0, 0}),
         c::Unknown{0x0107}},
        {"every byte 0xFF", Filled(0xFF, 0xFFFF), c::Unknown{0xFFFF}},
        {"a props component's own packet", m::ClientMessage(cmd::PropsMessageB, 1, {1, 2, 3, 4}),
         c::Unknown{cmd::PropsMessageB}},
        {"table status neither leave nor continue",
         m::ClientMessage(cmd::TableStatus, 0, {0, 0, 0, 2}), c::Unknown{cmd::TableStatus}},
        {"continue reads value 3 alone", m::ClientMessage(cmd::TableStatus, 0, {5, 0, 0, 1}),
         c::Continue{}},
        {"pull yes is value 3 = 1 exactly", m::ClientMessage(cmd::BankerPull, 0, {0, 1, 0, 2}),
         c::PullAnswer{1, false}},
        {"discard tile: low 12 bits, to a byte; any flag value",
         m::ClientMessage(cmd::Discard, 0, {0, 5, 0, 0x7FFF}), c::DiscardRequest{0xFF, true}},
        {"added kong with its tile in the wrong value",
         m::ClientMessage(cmd::MeldNotice, 0, {c::kAddedKong, 0x2027, 0, 0}),
         c::Claim{c::kAddedKong, 0}},
        {"a kind nobody sends", m::ClientMessage(cmd::MeldNotice, 0, {-1, 0x2031, 0, 0}),
         c::Claim{-1, 0x31}},
        // Lead bytes to the end of the text field: 100 characters, nothing read past the field.
        {"chat of lead bytes only", Filled(0x81, cmd::ChatLine),
         c::Chat{{-0x7E7F, -0x7E7F, -0x7E7F, -0x7E7F}, std::string(200, '\x81')}},
    });
}

}  // namespace
}  // namespace tg::wire
