// The typed server events: every builder of wire/messages.h read back into its event, and
// frames no honest server sends read into a defined event all the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wire/messages.h"
#include "wire/server_events.h"

namespace tg::wire::ev {
namespace {

// The chat text field as the client takes it: all 200 bytes, zeros included.
std::string ChatField(std::string_view text) {
    // The field keeps its length because replace swaps text.size() bytes for as many: "hi" gives
    // h, i and zeros up to the end. This holds while the text is no longer than the field; a
    // longer one would make the string grow past it.
    std::string field(kChatTextBytes, '\0');
    field.replace(0, text.size(), text);
    return field;
}

// One row of a table: Frame goes through DecodeServer and must give Expected. Name is what a
// failure prints, as the loop does not stop at a failing row.
struct Case {
    const char* Name;
    PacketBytes Frame;
    ServerEvent Expected;
};

void ExpectEvents(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const ServerEvent got = DecodeServer(c.Frame);
        // Variant equality compares the alternative too. Checking the index first makes a failure
        // show whether the wrong kind of event came out, or the right kind with wrong contents.
        EXPECT_EQ(got.index(), c.Expected.index()) << c.Name;
        EXPECT_TRUE(got == c.Expected) << c.Name;
    }
}

// Serves both as the builder's input and as the expected event, so a field lost or altered on the
// way shows as a difference. The strings are CP936 bytes.
msg::UserProfile SomeProfile() {
    msg::UserProfile u;
    u.Nickname = "\xD5\xC5\xC8\xFD";  // 张三
    u.HeadCode = "w7";
    u.Sex = 0;
    u.Location = "\xCC\xEC\xBD\xF2";  // 天津
    // More than 32 bits can hold (4294967295), so coins cut to four bytes would be caught.
    u.Coins = 123456789012ull;
    u.LevelTitle = "\xD0\xC2\xCA\xD6";  // 新手
    u.Wins = 7;
    u.AccountId = "ann";
    u.Badge = "\xC6\xBD\xC3\xF1";  // 平民
    // Eight different bytes: dropping or misplacing one between writer and reader changes the
    // number.
    u.UserKey = 0x0102030405060708ull;
    u.DiceDoubling = true;
    u.PropsForbidden = true;
    return u;
}

msg::SettlementRecordView PayerRecord() {
    // What SettlementRecord(2, {CoinsChange -40, WinUnits 0, BaseStake 5, ...}) carries: item 2
    // with sign 0 (no win), the currency item, and value 2 = 0, which negates the coins.
    msg::SettlementRecordView r;
    // Items[14], the pair that mirrors value 2, is left at its zero default; that zero is what
    // turns the frame's 40 coins into -40.
    r.Items[0] = {2, 0};
    r.Items[1] = {14, 1};
    r.BaseStake = 5;
    r.CoinsChange = -40;
    r.LevelTitle = "\xD0\xC2\xCA\xD6";
    r.KongReport = {1, 0, 0, 0};
    return r;
}

TEST(ServerEvents, EveryBuilderReadsBackAsItsEvent) {
    const std::array<uint8_t, 12> deal = {0x41, 0x42, 0x43, 0x21, 0x22, 0x23, 0x81, 0x82, 0x83, 0x11, 0x15, 0x17};
    // The builder takes tile codes as bytes and the event holds them as int16_t, so the same
    // twelve codes are widened for the expected side.
    std::array<int16_t, 12> dealCodes{};
    std::copy(deal.begin(), deal.end(), dealCodes.begin());
    const std::array<msg::RestoreTile, 3> restored = {{{msg::kRestoreShown, 0x27},
                                                       {msg::kRestoreShown, 0x27},
                                                       {msg::kRestoreConcealed, 0}}};
    // The event has room for 24 tiles whatever the number sent; three are filled here and the
    // other 21 must read back as zero.
    std::array<msg::RestoreTile, 24> restoredAll{};
    std::copy(restored.begin(), restored.end(), restoredAll.begin());
    // These come back as {0, 0x15, 0x42, 0x41}: the order is turned round and a zero stands in
    // front.
    const std::array<uint8_t, 3> reveal = {0x41, 0x42, 0x15};
    msg::SettlementRecordView winner;
    winner.Items[0] = {2, 1};
    winner.Items[1] = {14, 1};
    winner.Items[14] = {14, 1};  // value 2: the currency item again, so the change stays positive
    // The view's AmountA is what the builder's fields call WinUnits, 12 on both sides.
    winner.AmountA = 12;
    winner.BaseStake = 5;
    winner.CoinsChange = 60;
    winner.WinFlags = {1, 0, 2, 0};
    winner.SettleText = "\xD7\xD4\xC3\xFE";  // 自摸

    // RecordFields is what the builder takes, SettlementRecordView what the reader gives. The item
    // pairs are not set here, because the builder works them out itself; that is why they are
    // spelled out by hand in the view.
    msg::RecordFields winnerFields;
    winnerFields.CoinsChange = 60;
    winnerFields.WinUnits = 12;
    winnerFields.BaseStake = 5;
    winnerFields.WinFlags = {1, 0, 2, 0};
    winnerFields.SettleText = "\xD7\xD4\xC3\xFE";
    // WinUnits stays at its default, which gives item 2 the sign 0 where the winner's 12 units
    // gave it 1.
    msg::RecordFields payerFields;
    payerFields.CoinsChange = -40;
    payerFields.BaseStake = 5;
    payerFields.KongReport = {1, 0, 0, 0};
    payerFields.LevelTitle = "\xD0\xC2\xCA\xD6";

    // Some rows do not return what was put in. A login's 7 comes back doubled as 14. A pung (kind
    // 8) drops its four numbers {9, 9, 9, 9}, while a win (kind 128) keeps {1, 2, 3, 4}. A user
    // who left with {true, true} reads back with one flag, and a props record with its selector
    // but not its three bytes.
    ExpectEvents({
        {"deal", msg::DealTiles(4, deal), DealTiles{4, 12, dealCodes}},
        {"discard with 铲", msg::Discard(8, 0x27, true, true), Discard{8, true, true, 0x27}},
        {"plain discard", msg::Discard(1, 0x81, false, false), Discard{1, false, false, 0x81}},
        {"seat name", msg::SeatName(2, "bob"), SeatName{2, "bob"}},
        {"hand start", msg::HandStart(8, {6, 1, 3, 4}, true), HandStart{8, {6, 1, 3, 4}, 1}},
        {"own draw", msg::DrawTile(1, 0x45), DrawTile{1, 0x45}},
        {"another's draw", msg::DrawTile(4, 0), DrawTile{4, 0}},
        {"claim offer", msg::ClaimOffer(2, 0x89, 12), ClaimOffer{2, 0x89, 12}},
        {"win", msg::MeldNotice(4, 128, 0x23, 0x23, 0x23, {1, 2, 3, 4}),
         MeldNotice{4, 128, {0x23, 0x23, 0x23}, {1, 2, 3, 4}}},
        {"pung", msg::MeldNotice(1, 8, 0x17, 0x17, 0x17, {9, 9, 9, 9}),
         MeldNotice{1, 8, {0x17, 0x17, 0x17}, {}}},
        {"tally", msg::SeatTally(8, {-30, 12, false, true}), SeatTally{8, {-30, 12, false, true}}},
        {"wildcard throw", msg::WildcardThrow(5, 2, 0x43, 0x42), WildcardThrow{5, 2, 0x43, 0x42}},
        {"reveal", msg::RevealHands(2, reveal), RevealHands{2, {0, 0x15, 0x42, 0x41}}},
        {"hand over", msg::TableStatusHandOver(true, 3), HandOver{true, 3, false, false}},
        {"seats left", msg::TableStatusSeatsLeft(0b1011), SeatsLeft{0b1011}},
        {"game started", msg::TableStatusStarted(4, 0xCAFEF00Du), GameStarted{4, 0xCAFEF00Du}},
        {"coins short", msg::TableStatusCoinsShort(0b0111, 0b0010), CoinsShort{0b0111, 0b0010}},
        {"winner's record", msg::SettlementRecord(1, winnerFields), SettlementRecord{1, winner}},
        {"payer's record", msg::SettlementRecord(2, payerFields), SettlementRecord{2, PayerRecord()}},
        {"login accepted", msg::LoginReply(msg::kLoginAccepted, 3, 7, "http://ad/"),
         LoginReply{msg::kLoginAccepted, 3, 14, "http://ad/"}},
        {"login refused", msg::LoginReply(msg::kLoginRefused, 0, 0, ""),
         LoginReply{msg::kLoginRefused, 0, 0, ""}},
        {"typed chat", msg::ChatLine(4, 2, "hi"), ChatLine{4, {msg::kChatTyped, 2, 0, 0}, ChatField("hi")}},
        {"built-in phrase",
         msg::ChatLine(8, {msg::kChatBuiltInPhrase, 0, msg::kChatBuiltInMark, 6}, "x"),
         ChatLine{8, {msg::kChatBuiltInPhrase, 0, msg::kChatBuiltInMark, 6}, ChatField("x")}},
        {"props record", msg::PropsRecord(2, std::vector<uint8_t>{1, 2, 3}),
         PropsRecord{2, msg::kPropsRecordSelector}},
        {"own profile", msg::UserInfo(15, SomeProfile()), UserInfo{15, SomeProfile()}},
        {"user left", msg::UserLeft("ann"), UserLeft{"ann", false}},
        {"user left, raised, short", msg::UserLeft("ann", {true, true}), UserLeft{"ann", true}},
        {"table closed", msg::TableClosed("\xB1\xD5"), TableClosed{"\xB1\xD5"}},
        {"ready mark", msg::ReadyMark("bob"), ReadyMark{"bob", true}},
        {"pull offer", msg::BankerPull(1, 1, false), BankerPull{1, 1, false}},
        {"banker sits", msg::BankerPull(8, 7, true), BankerPull{8, 7, true}},
        {"rejoin accepted", msg::RejoinReply(true), RejoinReply{true}},
        {"rejoin refused", msg::RejoinReply(false), RejoinReply{false}},
        {"seat restore", msg::SeatRestore(4, 9, 61, 133, restored), SeatRestore{4, 9, 61, 133, restoredAll}},
        {"table restore", msg::TableRestore(2, 7, 11, 0x15, 0x42), TableRestore{2, 7, 11, 0x15, 0x42}},
        {"props notice", msg::PropsNotice({3, {10, -10, 0, 0}}), ForProps{cmd::PropsNotice, 0}},
    });
}

// A frame with its command, seat byte and value pairs set by hand.
PacketBytes Frame(int commandHigh, int commandLow, int seatByte, std::array<uint16_t, 4> values) {
    // All bytes start at zero, so a test names just what it sets. The values are uint16_t to allow
    // patterns such as 0xFF0C; the cast for PutValue keeps the bits, here as -244.
    PacketBytes p{};
    p[kCommandHigh] = static_cast<uint8_t>(commandHigh);
    p[kCommandLow] = static_cast<uint8_t>(commandLow);
    p[kSeatByte] = static_cast<uint8_t>(seatByte);
    for (int i = 0; i < 4; ++i) PutValue(p, i, static_cast<int16_t>(values[static_cast<std::size_t>(i)]));
    return p;
}

// Works on its own copy, so it can wrap a Frame call inside a table row. The selector is
// big-endian, unlike the settlement record's coins, which are little-endian.
PacketBytes WithChatSelector(PacketBytes p, uint32_t selector) {
    PutU32BE(p, kChatSelectorAt, selector);
    return p;
}

TEST(ServerEvents, FramesNoServerSendsStillReadAsOneEvent) {
    PacketBytes allOnes;
    allOnes.fill(0xFF);
    // The low byte of value 1 is the tile count, 0x0C = 12, and its high byte must not matter. The
    // loop then sets 24 bytes, twelve 16-bit codes, to ones; they read as -1 because a deal's
    // codes are taken whole and signed.
    PacketBytes wideDeal = Frame(0, 1, 1, {0, 0xFF0C, 0, 0});
    for (std::size_t i = 16; i < 40; ++i) wideDeal[i] = 0xFF;
    std::array<int16_t, 12> minusOnes;
    minusOnes.fill(-1);
    PacketBytes keyed = msg::Discard(2, 0x27, false, false);
    // The key lands in bytes the discard's event does not read, so its row expects the same event
    // as without a key.
    msg::PutSessionKey(keyed, 0xBEEF);

    // For the login, 0xFFFF is cut to its low four bits, 15, and doubled to 30. A flag is true for
    // a nonzero low byte, so 0x0103 counts like 1. The wildcard's value 0 holds both dice, high
    // byte first: 0x7FFF gives 0x7F and 0xFF. Its value 1 reaches no field, yet 0xFFFF there still
    // makes the frame undecodable. An Undecodable keeps the command and the seat.
    ExpectEvents({
        {"zeros", PacketBytes{}, ForProps{0, 0}},
        {"all 0xFF", allOnes, ForProps{0xFF, 15}},
        {"unknown command", Frame(0, 200, 3, {1, 2, 3, 4}), ForProps{200, 3}},
        {"props command 44", Frame(0, 44, 1, {}), ForProps{44, 1}},
        {"props command 45", Frame(0, 45, 0, {}), ForProps{45, 0}},
        {"the client's keep-alive", Frame(0, 24, 1, {}), ForProps{24, 1}},
        // The command is byte 3 alone, and the seat the low four bits of byte 6.
        {"command high byte set", Frame(1, 2, 0xF4, {0, 0, 0, 0x27}), Discard{4, false, false, 0x27}},
        {"session key", keyed, Discard{2, false, false, 0x27}},
        // Outside commands 14 and 17 only the low byte of a value counts.
        {"high bytes ignored", Frame(0, 2, 1, {0x0103, 0xFF01, 0x7777, 0x8015}), Discard{1, true, true, 0x15}},
        {"sub-code 0x100 is 0", Frame(0, 16, 0, {0, 0x0101, 0, 0x0100}), HandOver{true, 0, true, false}},
        {"sub-code 255", Frame(0, 16, 0xFF, {0, 0xAB, 0, 0xFF}), CoinsShort{15, 0xAB}},
        {"turn seconds cut to four bits", Frame(0, 18, 0, {0xFFFF, 0xFFFF, 0, 0x0101}),
         LoginReply{1, 0xFF, 30, ""}},
        {"deal of wide codes", wideDeal, DealTiles{1, 12, minusOnes}},
        // Command 14 reads whole values, which must stay below 0x8000.
        {"wildcard at the limit", Frame(0, 14, 0, {0x7FFF, 0, 0x7FFF, 0x7FFF}),
         WildcardThrow{0x7F, 0xFF, 0x7FFF, 0x7FFF}},
        {"wildcard dice undecodable", Frame(0, 14, 9, {0x8001, 0, 0, 0}), Undecodable{14, 9}},
        {"wildcard unused value undecodable", Frame(0, 14, 0, {0x0102, 0xFFFF, 0, 0}), Undecodable{14, 0}},
        {"wildcard tile undecodable", Frame(0, 14, 0, {0x0102, 0, 0, 0x8000}), Undecodable{14, 0}},
        // Only a chat line's selector tells a props record.
        {"selector 260", WithChatSelector(Frame(0, 19, 2, {}), 260), PropsRecord{2, 260}},
        {"selector 273", WithChatSelector(Frame(0, 19, 2, {1, 0x0102, 0, 0x0105}), 273),
         ChatLine{2, {1, 2, 0, 5}, ChatField("")}},
    });
}

TEST(ServerEvents, TheRecordReadsItsValuesSignedAndAsItems) {
    // Value 2 = 0x0100: low byte 0 but signed 256, so the change keeps its sign; the same
    // bytes are the item pair (1, 0).
    PacketBytes p = Frame(0, 17, 1, {0, 0, 0x0100, 0xFFFF});
    // The coins sit at byte 20 as an amount without a sign of its own; value 2 decides the sign.
    PutU32LE(p, 20, 40);
    ServerEvent event = DecodeServer(p);
    // get_if gives a pointer into event, or null for another alternative, so the ASSERT has to
    // come before the first use.
    const auto* record = std::get_if<SettlementRecord>(&event);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Record.CoinsChange, 40);
    EXPECT_EQ(record->Record.Items[14], (msg::ItemPair{1, 0}));
    // A pair is the value's high byte unsigned and its low byte signed, so 0xFFFF reads as 255 and
    // -1.
    EXPECT_EQ(record->Record.Items[15], (msg::ItemPair{0xFF, -1}));
    // Now all 16 bits of value 2 are zero, and the same 40 coins read as -40.
    PutValue(p, 2, 0);
    event = DecodeServer(p);
    // The assignment replaced the variant's contents, so the pointer is fetched again.
    record = std::get_if<SettlementRecord>(&event);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Record.CoinsChange, -40);
}

}  // namespace
}  // namespace tg::wire::ev
