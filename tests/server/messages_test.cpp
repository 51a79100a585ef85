// The message builders and parsers against the golden vectors in tests/fixtures/protocol/. Each
// vector file holds the 272 bytes in hex and the decoded fields; the test reads every field
// straight from the hex (not through the builders), checks that the builder makes exactly those
// bytes, and that the parsers give back from the stored bytes what the builder was given.
//
// TG_WRITE_PROTOCOL_FIXTURES=1 rewrites the files from the builders (review the diff!).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "wire/cp936.h"
#include "wire/hmac.h"
#include "wire/messages.h"
#include "wire/sha256.h"

namespace tg::wire {
namespace {

namespace m = msg;

// A field as the documented layout names it: where, how it is read, what it holds.
struct Field {
    // Byte offset from the start of the packet, counted from 0.
    std::size_t At;
    // For the text types W is the width of the field in bytes. FieldValue knows exactly these
    // spellings, and a new one needs a branch there.
    std::string Type;   // u8 be16 le16 le32 le64 text1:W mixed:W two:W
    // Compared as a string, so it must be spelled just as FieldValue prints it: a number is plain
    // unsigned decimal without leading zeros. The key 0x12345680 has to stand here as 305419904.
    std::string Value;  // a number, or UTF-8 text in quotes
    // Written into the vector file as the comment after the value. ParseVector leaves it empty and
    // no test compares it, so it can be reworded freely.
    std::string Name;
};

using ReadCheck = std::function<void(const PacketBytes&)>;

// One golden vector: the stored file, the call that makes its packet, the check that parses it
// again, and the fields read by offset. The first vector test uses Build and Fields, the second
// uses ReadBack.
struct Vector {
    // File name inside kVectorDir. The s files hold packets from the server, the c files packets
    // from the client.
    std::string File;
    std::string Title;
    // A deferred call, so the table can be made without building a packet, and the read-back test
    // never runs the builders of these vectors.
    std::function<PacketBytes()> Build;
    // Parses the stored bytes and compares them with what Build gave the builder.
    ReadCheck ReadBack;
    // Order and number matter: the test pairs these with the file's field lines by index. They
    // need not cover the whole packet, because all 272 bytes are compared as well.
    std::vector<Field> Fields;
};

// Puts text in the quotes that FieldValue also adds, so an empty text is the visible value "" and
// not a missing one. Quotes inside the text are not escaped.
std::string Q(const std::string& s) { return "\"" + s + "\""; }

// The head of a server message as the client reads it.
void ExpectServerHead(const PacketBytes& p, int command, uint8_t seat) {
    // The seat is checked as the parser returns it, and Decodable must be true for every server
    // vector. The checks are non-fatal, so the caller's own checks still run after a mismatch.
    const m::ServerView v = m::ReadServer(p);
    EXPECT_EQ(v.Command, command);
    EXPECT_EQ(v.Seat, seat);
    EXPECT_TRUE(v.Decodable);
}

// A server message whose content is all in its head.
ReadCheck ServerValues(int command, uint8_t seat, std::array<int16_t, 4> values) {
    // Captures by value because the returned check outlives this call: it is kept in the vector
    // table and runs later, or is called at once by a larger check.
    return [=](const PacketBytes& p) {
        ExpectServerHead(p, command, seat);
        EXPECT_EQ(m::ReadServer(p).Values, values);
    };
}

// A record as the client takes it: the fields, and its items written onto a table of zeros,
// where only the win amount, the base stake and the currency word may show up.
ReadCheck RecordReadBack(uint8_t seat, const m::RecordFields& f) {
    // The copy of f keeps the check independent of the caller's record, which Vectors() destroys
    // when it returns.
    return [=](const PacketBytes& p) {
        ExpectServerHead(p, cmd::SettlementRecord, seat);
        const m::SettlementRecordView r = m::ReadSettlementRecord(p);
        EXPECT_EQ(r.CoinsChange, f.CoinsChange);
        EXPECT_EQ(r.LevelTitle, f.LevelTitle);
        EXPECT_EQ(r.KongReport, f.KongReport);
        EXPECT_EQ(r.WinFlags, f.WinFlags);
        EXPECT_EQ(r.SettleText, f.SettleText);
        // Both arrays start as zeros and are compared whole, so an item written to a slot that
        // should stay untouched fails just as a wrong amount does.
        std::array<int16_t, 17> items{}, expected{};
        m::ApplySettlementItems(r, items);
        // The signed amount is expected here, although the packet carries magnitude and sign
        // apart: the payer's -2 travels as 2 at offset 86 with a 0 at offset 118.
        expected[2] = static_cast<int16_t>(f.WinUnits);
        expected[12] = static_cast<int16_t>(f.BaseStake);
        expected[14] = 1;  // 金币
        EXPECT_EQ(items, expected);
    };
}

// The client-side counterpart of ServerValues. It also insists that ReadLogin finds no login in
// the packet, so an ordinary message can't pass for one.
ReadCheck ClientValues(int command, uint8_t seat, std::array<int16_t, 4> values) {
    // Values are compared as full signed 16-bit numbers here: ReadClient keeps flag bits such as
    // the 0x4000 in 0x4085, whereas most server messages are read by their low byte.
    return [=](const PacketBytes& p) {
        const m::ClientView v = m::ReadClient(p);
        EXPECT_EQ(v.Command, command);
        EXPECT_EQ(v.Seat, seat);
        EXPECT_EQ(v.Values, values);
        EXPECT_FALSE(m::ReadLogin(p));
    };
}

// Serves first logins and rejoins alike. A first login has neither of the two extra keys and is
// expected to read them as 0.
ReadCheck LoginReadBack(bool rejoin, const std::string& name, const std::string& key,
                        uint16_t sessionKey, uint32_t reconnectKey) {
    return [=](const PacketBytes& p) {
        const auto login = m::ReadLogin(p);
        // Fatal, because the lines below dereference the result. It leaves only this check, not
        // the test that called it.
        ASSERT_TRUE(login);
        EXPECT_EQ(login->Rejoin, rejoin);
        EXPECT_EQ(login->Name, name);
        EXPECT_EQ(login->Key, key);
        EXPECT_EQ(login->SessionKey, sessionKey);
        EXPECT_EQ(login->ReconnectKey, reconnectKey);
    };
}

// Builds the whole table anew for each test that asks for it. The lambdas that use the locals
// below capture them by value, so they stay valid after the function returns; capturing by
// reference would leave them dangling.
std::vector<Vector> Vectors() {
    // Text that is not plain ASCII is converted to CP936 first, since the builders take the bytes
    // as they go on the wire. Members not set here keep their defaults and are compared too, as
    // ReadBack checks the whole profile.
    m::UserProfile u;
    u.Nickname = Utf8ToCp936("小王");
    u.HeadCode = "w3";
    u.Sex = 0;
    u.Location = Utf8ToCp936("天津");
    u.Points = 1200;
    u.Credit = 100;
    u.Coins = 98765;
    u.LevelTitle = Utf8ToCp936("新手");
    u.Logins = 7;
    u.Disconnects = 1;
    u.Wins = 3;
    u.Losses = 4;
    u.AccountId = "wang";
    u.Badge = Utf8ToCp936("平民");
    u.Ready = true;
    u.UserKey = 4242;

    // Shared by the win notice and the winner's record, which carry the same four flags at
    // different offsets: 16 to 19 in the notice, from 94 on in the record.
    const std::array<uint8_t, 4> winFlags = {0x01, 0x10, 0x00, 0x10};
    m::RecordFields winner;
    winner.CoinsChange = 16;
    winner.WinUnits = 4;
    winner.BaseStake = 1;
    winner.WinFlags = winFlags;
    winner.KongReport = {1, 0, 0, 0};
    winner.LevelTitle = Utf8ToCp936("新手");
    winner.SettleText = Utf8ToCp936("自摸");
    // A losing seat: negative amounts, and no win flags or kong report set. It exercises the sign
    // bytes that the winner's record leaves positive.
    m::RecordFields payer;
    payer.CoinsChange = -8;
    payer.WinUnits = -2;
    payer.BaseStake = 1;
    payer.LevelTitle = Utf8ToCp936("熟手");
    payer.SettleText = Utf8ToCp936("自摸");

    // Twelve tiles with one kind twice, so a parser that dropped duplicates would fail. Each takes
    // a two-byte little-endian slot from offset 16, which puts the twelfth at 16 + 2 * 11 = 38.
    const std::array<uint8_t, 12> deal = {0x41, 0x42, 0x43, 0x85, 0x85, 0x21, 0x29, 0x11, 0x14, 0x15, 0x47, 0x88};
    // The same tiles widened to 16 bits, the type ReadDealTiles gives back.
    std::array<int16_t, 12> dealRead{};
    std::copy(deal.begin(), deal.end(), dealRead.begin());
    // Four different tiles, so that a wrong order shows: the first goes into Values(3) and the
    // last into Values(0).
    const std::array<uint8_t, 4> reveal = {0x21, 0x22, 0x23, 0x15};
    // Marker and tile pairs of two bytes each from offset 16: the fourth pair, the first concealed
    // one, starts at 16 + 2 * 3 = 22, and the list ends at 28.
    const std::array<m::RestoreTile, 6> restore = {{{m::kRestoreShown, 0x13},
                                                    {m::kRestoreShown, 0x13},
                                                    {m::kRestoreShown, 0x13},
                                                    {m::kRestoreConcealed, 0x41},
                                                    {m::kRestoreConcealed, 0x42},
                                                    {m::kRestoreConcealed, 0x43}}};
    // The view always holds 24 entries, so the expected list is the six pairs followed by zeros.
    std::array<m::RestoreTile, 24> restoreRead{};
    std::copy(restore.begin(), restore.end(), restoreRead.begin());
    // Both amounts are negative, so the packet must hold the magnitude 8 twice, each with its own
    // sign mark of 0.
    const m::TallyFields payerTally = {-8, -8, false, false};
    // Mixes two-byte and one-byte characters: two Chinese characters and three ASCII ones make 7
    // bytes in CP936, not 5.
    const std::string chat = Utf8ToCp936("你好 hi");
    const std::string closed = Utf8ToCp936("桌子关闭");
    const std::string clientChat = Utf8ToCp936("老王说道： 好");
    const std::string botPhrase = Utf8ToCp936("电脑3说道： 快点!");
    const std::string ownPhrase = Utf8ToCp936("老王说道： 再来一把");
    // Any text would do as the key here, since ReadLogin only returns it. Whether a key is valid
    // is the business of CheckLoginKey, tested further down.
    const std::string loginKey = "0123456789abcdef0123456789abcdef";

    // Each entry gives file, title, builder call, read-back check and fields. A new message needs
    // an entry here and its file in the folder; the file can be written by running with
    // TG_WRITE_PROTOCOL_FIXTURES set.
    return {
        {"s01_deal_tiles.txt", "DealTiles (server, 1): the receiver's own twelve tiles",
         [=] { return m::DealTiles(2, deal); },
         [=](const PacketBytes& p) {
             // ServerValues only returns a check, and the trailing (p) runs it. Value 1 is the
             // tile count, which the parsed array can't show because its size is fixed.
             ServerValues(cmd::DealTiles, 2, {0, 12, 0, 0})(p);
             EXPECT_EQ(m::ReadDealTiles(p), dealRead);
         },
         {{3, "u8", "1", "command"}, {6, "u8", "2", "seat: the receiver"}, {10, "be16", "12", "Values(1): tile count"},
          {16, "le16", "65", "tile 1: 1万"}, {38, "le16", "136", "tile 12: 8筒"}}},
        {"s02_discard.txt", "Discard (server, 2): the fourth equal discard, with 铲",
         [] { return m::Discard(4, 0x27, true, true); }, ServerValues(cmd::Discard, 4, {3, 1, 0, 0x27}),
         {{3, "u8", "2", "command"}, {6, "u8", "4", "seat"}, {8, "be16", "3", "Values(0): 3 = 铲"},
          {10, "be16", "1", "Values(1): not the drawn tile"}, {14, "be16", "39", "Values(3): 7条"}}},
        {"s03_seat_name.txt", "SeatName (server, 3)", [] { return m::SeatName(8, "alice"); },
         [](const PacketBytes& p) {
             // Only the head is checked beside the name, as this message has nothing in its four
             // values that the test states.
             ExpectServerHead(p, cmd::SeatName, 8);
             EXPECT_EQ(m::ReadAccount(p), "alice");
         },
         {{3, "u8", "3", "command"}, {6, "u8", "8", "seat"}, {16, "text1:16", Q("alice"), "account name"}}},
        {"s04_hand_start.txt", "HandStart (server, 4): banker and four dice",
         [] { return m::HandStart(2, {3, 4, 2, 5}, false); },
         [](const PacketBytes& p) {
             // The dice sit in the four values, but the doubling is a byte of its own at offset 16
             // and needs its own reader.
             ServerValues(cmd::HandStart, 2, {3, 4, 2, 5})(p);
             EXPECT_EQ(m::ReadDiceDoubling(p), 0);
         },
         {{3, "u8", "4", "command"}, {6, "u8", "2", "seat: banker"}, {8, "be16", "3", "D1"}, {10, "be16", "4", "D2"},
          {12, "be16", "2", "D3"}, {14, "be16", "5", "D4"}, {16, "u8", "0", "dice doubling"}}},
        {"s05_draw_tile_own.txt", "DrawTile (server, 5) to the drawer", [] { return m::DrawTile(1, 0x85); },
         ServerValues(cmd::DrawTile, 1, {0, 0, 0, 0x85}),
         {{3, "u8", "5", "command"}, {6, "u8", "1", "seat"}, {14, "be16", "133", "Values(3): 5筒"}}},
        {"s06_draw_tile_other.txt", "DrawTile (server, 5) to everybody else: no tile",
         [] { return m::DrawTile(1, 0); }, ServerValues(cmd::DrawTile, 1, {0, 0, 0, 0}),
         {{3, "u8", "5", "command"}, {6, "u8", "1", "seat"}, {14, "be16", "0", "Values(3): no tile"}}},
        {"s07_claim_offer.txt", "ClaimOffer (server, 6): pung or kong on a discard, 8 seconds",
         [] { return m::ClaimOffer(1, 0x19, 8); },
         [](const PacketBytes& p) {
             // The offer is a set of bits: 0x19 is 1 + 8 + 16. The client answers with one of
             // them, 1 for a pass and 8 for a pung, as the c04 and c05 vectors show.
             ServerValues(cmd::ClaimOffer, 1, {0x19, 0, 0, 0})(p);
             EXPECT_EQ(m::ReadClaimSeconds(p), 8);
         },
         {{3, "u8", "6", "command"}, {6, "u8", "1", "seat"}, {8, "be16", "25", "Values(0): pass | pung | kong"},
          {100, "u8", "8", "seconds"}}},
        {"s08_meld_notice_win.txt", "MeldNotice (server, 7): a win with its term flags",
         [=] { return m::MeldNotice(8, 128, 0x45, 0x45, 0x45, winFlags); },
         [=](const PacketBytes& p) {
             // 128 is the highest single bit that survives a reading by the low byte, and it must
             // come back as 128, not as a negative number.
             ServerValues(cmd::MeldNotice, 8, {128, 0x45, 0x45, 0x45})(p);
             EXPECT_EQ(m::ReadWinFlags(p), winFlags);
         },
         {{3, "u8", "7", "command"}, {6, "u8", "8", "seat"}, {8, "be16", "128", "Values(0): win"},
          {14, "be16", "69", "Values(3): the winning tile 5万"}, {16, "u8", "1", "flags 0: 杠开"},
          {17, "u8", "16", "flags 1: 素的"}, {19, "u8", "16", "flags 3: 捉五"}}},
        {"s09_seat_tally.txt", "SeatTally (server, 9): a seat that pays",
         [=] { return m::SeatTally(4, payerTally); },
         [=](const PacketBytes& p) {
             // The values are left out because value 1 is really the sign mark of the total.
             // ReadSeatTally puts sign and magnitude together again.
             ExpectServerHead(p, cmd::SeatTally, 4);
             EXPECT_EQ(m::ReadSeatTally(p), payerTally);
         },
         {{3, "u8", "9", "command"}, {6, "u8", "4", "seat"}, {10, "be16", "0", "Values(1): 0 = total negated"},
          {20, "le32", "8", "total magnitude"}, {25, "u8", "0", "subtotal sign: negated"},
          {30, "le32", "8", "subtotal magnitude"}, {35, "u8", "0", "cap"}, {36, "u8", "0", "drawn hand"}}},
        {"s10_wildcard_throw.txt", "WildcardThrow (server, 14): dice 6 and 6, indicator 北, 东 next",
         [] { return m::WildcardThrow(6, 6, 0x11, 0x14); },
         ServerValues(cmd::WildcardThrow, 0, {6 * 256 + 6, 0, 0x11, 0x14}),
         {{3, "u8", "14", "command"}, {8, "be16", "1542", "Values(0): 6 * 256 + 6"},
          {12, "be16", "17", "Values(2): next kind 东"}, {14, "be16", "20", "Values(3): indicator 北"}}},
        {"s11_reveal_hands.txt", "RevealHands (server, 15): four concealed tiles, taken from Values(3) down",
         [=] { return m::RevealHands(2, reveal); },
         ServerValues(cmd::RevealHands, 2, {reveal[3], reveal[2], reveal[1], reveal[0]}),
         {{3, "u8", "15", "command"}, {6, "u8", "2", "seat"}, {14, "be16", "33", "first tile 1条"},
          {12, "be16", "34", "second"}, {10, "be16", "35", "third"}, {8, "be16", "21", "fourth 红中"}}},
        {"s12_table_status_hand_over.txt", "TableStatus 0 (server, 16): the hand is over",
         [] { return m::TableStatusHandOver(false, 0); },
         [](const PacketBytes& p) {
             // The flag is stored the other way round: false, for a round that is not complete,
             // appears as 1 at offset 26.
             ServerValues(cmd::TableStatus, 0, {0, 0, 0, 0})(p);
             EXPECT_EQ(m::ReadHandOver(p), (m::HandOverFields{false, 0}));
         },
         {{3, "u8", "16", "command"}, {14, "be16", "0", "sub-code"}, {16, "le32", "0", "wealth"},
          {26, "u8", "1", "1 = the round is not complete"}}},
        {"s13_table_status_seats_left.txt", "TableStatus 1 (server, 16): seats 1, 2 and 8 remain",
         [] { return m::TableStatusSeatsLeft(11); }, ServerValues(cmd::TableStatus, 11, {0, 0, 0, 1}),
         {{3, "u8", "16", "command"}, {6, "u8", "11", "seats that remain"}, {14, "be16", "1", "sub-code"}}},
        {"s14_table_status_started.txt", "TableStatus 2 (server, 16): a game starts, with the reconnect key",
         [] { return m::TableStatusStarted(4, 0x12345680); },
         [](const PacketBytes& p) {
             // The key takes the last four bytes of the packet, 268 to 271, low byte first:
             // 0x12345680 is stored as 80 56 34 12.
             ServerValues(cmd::TableStatus, 4, {0, 0, 0, 2})(p);
             EXPECT_EQ(m::ReadReconnectKey(p), 0x12345680u);
         },
         {{3, "u8", "16", "command"}, {6, "u8", "4", "banker"}, {14, "be16", "2", "sub-code"},
          {268, "le32", "305419904", "reconnect key (0x12345680, little-endian)"}}},
        {"s15_table_status_coins_short.txt", "TableStatus 3 (server, 16): seat 1 is short of coins",
         [] { return m::TableStatusCoinsShort(14, 0); }, ServerValues(cmd::TableStatus, 14, {0, 0, 0, 3}),
         {{3, "u8", "16", "command"}, {6, "u8", "14", "seats that go on"}, {10, "be16", "0", "change-room seats"},
          {14, "be16", "3", "sub-code"}}},
        {"s16_settlement_record_winner.txt", "SettlementRecord (server, 17): the winner's record",
         [=] { return m::SettlementRecord(1, winner); }, RecordReadBack(1, winner),
         {{3, "u8", "17", "command"}, {6, "u8", "1", "seat"},
          {12, "u8", "14", "pair at 12: item 14 (and Values(2) != 0: coins positive)"}, {13, "u8", "1", "item 14 value"},
          {20, "le32", "16", "coins change magnitude"}, {24, "two:16", Q("新手"), "level title"},
          {40, "u8", "1", "kong report 1"}, {86, "be16", "4", "win amount (item 2)"},
          {92, "be16", "1", "base stake (item 12)"}, {94, "u8", "1", "win flags 0"}, {117, "u8", "2", "item 2"},
          {118, "u8", "1", "item 2 value: 1 = amount as it is"}, {119, "u8", "14", "item 14"},
          {120, "u8", "1", "item 14 value: 金币"}, {146, "mixed:20", Q("自摸"), "settlement text"}}},
        {"s17_settlement_record_payer.txt", "SettlementRecord (server, 17): a seat that pays",
         [=] { return m::SettlementRecord(2, payer); }, RecordReadBack(2, payer),
         {{3, "u8", "17", "command"}, {12, "be16", "0", "Values(2) = 0: coins negated"},
          {20, "le32", "8", "coins change magnitude"}, {86, "be16", "2", "win amount"},
          {118, "u8", "0", "item 2 value: 0 = amount negated"}, {119, "u8", "14", "item 14 (currency) still set"},
          {120, "u8", "1", "item 14 value"}}},
        {"s18_login_reply.txt", "LoginReply (server, 18): accepted", [] { return m::LoginReply(1, 3, 7, ""); },
         [](const PacketBytes& p) {
             // The result code is the builder's first argument but travels in the last value,
             // while the two limits 3 and 7 fill the first two.
             ServerValues(cmd::LoginReply, 0, {3, 7, 0, m::kLoginAccepted})(p);
             EXPECT_EQ(m::ReadLoginAdUrl(p), "");
         },
         {{3, "u8", "18", "command"}, {8, "be16", "3", "Values(0): time-out limit"},
          {10, "be16", "7", "Values(1): turn seconds / 2"}, {14, "be16", "1", "Values(3): accepted"},
          {16, "text1:100", Q(""), "advertisement address"}}},
        {"s19_login_reply_refused.txt", "LoginReply (server, 18): verification error",
         [] { return m::LoginReply(3, 0, 0, ""); }, ServerValues(cmd::LoginReply, 0, {0, 0, 0, m::kLoginRefused}),
         {{3, "u8", "18", "command"}, {14, "be16", "3", "Values(3): 3 = verification error"}}},
        {"s20_chat_line.txt", "ChatLine (server, 19): a line from seat 2 to seat 8",
         [=] { return m::ChatLine(2, 8, chat); },
         [=](const PacketBytes& p) {
             // Speaker and addressee travel apart: the seat byte holds 2, the sender, and value 1
             // holds 8, the receiver.
             ServerValues(cmd::ChatLine, 2, {0, 8, 0, 0})(p);
             const m::ChatLineView line = m::ReadChatLine(p);
             EXPECT_FALSE(line.PropsRecord);
             // The text field as it is, the zeros after the text included.
             EXPECT_EQ(line.Text, chat + std::string(kChatTextBytes - chat.size(), '\0'));
         },
         {{3, "u8", "19", "command"}, {6, "u8", "2", "speaker"}, {10, "be16", "8", "Values(1): addressee"},
          {16, "mixed:200", Q("你好 hi"), "text"}, {236, "le32", "0", "selector: a chat line"}}},
        {"s21_user_info.txt", "UserInfo (server, 20): the receiver's own profile (seat byte 15)",
         [=] { return m::UserInfo(15, u); },
         [=](const PacketBytes& p) {
             // Seat 15 fills all of the low four bits, so it comes through the masking of the seat
             // byte unchanged.
             ExpectServerHead(p, cmd::UserInfo, 15);
             EXPECT_EQ(m::ReadUserInfo(p), u);
         },
         {{3, "u8", "20", "command"}, {6, "u8", "15", "seat: own profile"}, {16, "mixed:32", Q("小王"), "nickname"},
          {48, "text1:16", Q("w3"), "head code"}, {64, "u8", "0", "sex: female"}, {72, "two:8", Q("天津"), "location"},
          {80, "le64", "1200", "points"}, {88, "le64", "100", "credit"}, {96, "le64", "98765", "coins"},
          {112, "two:16", Q("新手"), "level title"}, {152, "le32", "7", "logins"}, {156, "le32", "1", "disconnects"},
          {160, "le32", "3", "wins"}, {164, "le32", "4", "losses"}, {168, "text1:16", Q("wang"), "account"},
          {184, "two:24", Q("平民"), "badge"}, {208, "u8", "1", "ready mark"}, {210, "text1:8", Q("27"), "voice set"},
          {218, "text1:8", Q("10"), "voice number"}, {226, "le64", "4242", "user key"}, {234, "le32", "0", "wealth"},
          {238, "u8", "0", "dice doubling"}, {255, "u8", "0", "props switch"}}},
        {"s22_user_left.txt", "UserLeft (server, 21)", [] { return m::UserLeft("alice"); },
         [](const PacketBytes& p) {
             // The seat is 0 because this message names the person by account, not by place at the
             // table.
             ExpectServerHead(p, cmd::UserLeft, 0);
             EXPECT_EQ(m::ReadUserLeft(p), "alice");
         },
         {{3, "u8", "21", "command"}, {8, "u8", "0", "byte 8: name as it is"}, {16, "text1:16", Q("alice"), "account"}}},
        {"s23_table_closed.txt", "TableClosed (server, 22)", [=] { return m::TableClosed(closed); },
         [=](const PacketBytes& p) {
             ExpectServerHead(p, cmd::TableClosed, 0);
             EXPECT_EQ(m::ReadTableClosed(p), closed);
         },
         {{3, "u8", "22", "command"}, {16, "mixed:200", Q("桌子关闭"), "notice"}}},
        {"s24_ready_mark.txt", "ReadyMark (server, 23)", [] { return m::ReadyMark("alice"); },
         [](const PacketBytes& p) {
             // Checks the mark and the account together, since a ready mark says nothing without
             // the name it belongs to.
             ServerValues(cmd::ReadyMark, 0, {0, 0, 0, 1})(p);
             EXPECT_EQ(m::ReadAccount(p), "alice");
         },
         {{3, "u8", "23", "command"}, {14, "be16", "1", "Values(3): ready"}, {16, "text1:16", Q("alice"), "account"}}},
        {"s25_banker_pull_offer.txt", "BankerPull (server, 26): a pull offer to seat 2",
         [] { return m::BankerPull(2, 1, false); }, ServerValues(cmd::BankerPull, 2, {0, 1, 0, 0}),
         {{3, "u8", "26", "command"}, {6, "u8", "2", "seat"}, {10, "be16", "1", "phase 1: pull offer"},
          {14, "be16", "0", "Values(3)"}}},
        {"s26_banker_pull_sat.txt", "BankerPull (server, 26): the banker sat",
         [] { return m::BankerPull(4, 7, true); }, ServerValues(cmd::BankerPull, 4, {0, 7, 0, 1}),
         {{3, "u8", "26", "command"}, {6, "u8", "4", "seat"}, {10, "be16", "7", "phase 7"},
          {14, "be16", "1", "yes"}}},
        {"s27_rejoin_reply.txt", "RejoinReply (server, 29): accepted", [] { return m::RejoinReply(true); },
         ServerValues(cmd::RejoinReply, 0, {0, 0, 0, 1}),
         {{3, "u8", "29", "command"}, {14, "be16", "1", "Values(3): accepted"}}},
        {"s28_seat_restore.txt", "SeatRestore (server, 40): a pung of 西 and three concealed tiles",
         [=] { return m::SeatRestore(1, 5, 3, 135, restore); },
         [=](const PacketBytes& p) {
             // The discard count sits in byte 7, right after the seat in byte 6, and outside the
             // four values. So the seat, the values and the count are each checked separately.
             ServerValues(cmd::SeatRestore, 1, {0, 3, 0, 135})(p);
             const m::SeatRestoreView r = m::ReadSeatRestore(p);
             EXPECT_EQ(r.DiscardCount, 5);
             EXPECT_EQ(r.Tiles, restoreRead);
         },
         {{3, "u8", "40", "command"}, {6, "u8", "1", "seat"}, {7, "u8", "5", "discard count"},
          {10, "be16", "3", "Values(1): front tiles missed"}, {14, "be16", "135", "Values(3): back unchanged"},
          {16, "u8", "32", "marker: shown"}, {17, "u8", "19", "tile 西"}, {22, "u8", "16", "marker: concealed"},
          {23, "u8", "65", "tile 1万"}, {28, "u8", "0", "no more pairs"}}},
        {"s29_table_restore.txt", "TableRestore (server, 41)", [] { return m::TableRestore(2, 7, 7, 0, 0x14); },
         ServerValues(cmd::TableRestore, 2, {7, 7, 0, 0x14}),
         {{3, "u8", "41", "command"}, {6, "u8", "2", "banker"}, {8, "be16", "7", "first dice sum"},
          {10, "be16", "7", "second dice sum"}, {12, "be16", "0", "aside tile: none"},
          {14, "be16", "20", "indicator 北"}}},
        {"s30_chat_line_phrase.txt", "ChatLine (server, 19): built-in phrase 5 from seat 8 to the table",
         [=] { return m::ChatLine(8, m::ChatFields{2, 0, 97, 5}, botPhrase); },
         [=](const PacketBytes& p) {
             // The fields are read twice, as the plain values of the head and through
             // ReadChatFields, so the two readers have to agree.
             ServerValues(cmd::ChatLine, 8, {2, 0, 97, 5})(p);
             EXPECT_EQ(m::ReadChatFields(p), (m::ChatFields{2, 0, 97, 5}));
             EXPECT_EQ(m::ReadChatText(p), botPhrase);
         },
         {{3, "u8", "19", "command"}, {6, "u8", "8", "speaker"}, {8, "be16", "2", "Values(0): built-in phrase"},
          {10, "be16", "0", "Values(1): the whole table"}, {12, "be16", "97", "Values(2): 'a'"},
          {14, "be16", "5", "Values(3): phrase code"}, {16, "mixed:200", Q("电脑3说道： 快点!"), "text"},
          {236, "le32", "0", "selector: a chat line"}}},
        {"c01_login.txt", "Login (client, 18)", [=] { return m::Login("alice", loginKey); },
         LoginReadBack(false, "alice", loginKey, 0, 0),
         {{2, "be16", "18", "command"}, {14, "u8", "1", "byte 14"}, {16, "text1:16", Q("alice"), "user name"},
          {32, "text1:228", Q("0123456789abcdef0123456789abcdef"), "login key"}}},
        {"c02_rejoin.txt", "Rejoin (client, 28)",
         [=] { return m::Rejoin("alice", loginKey, 0x3412, 0x12345680); },
         LoginReadBack(true, "alice", loginKey, 0x3412, 0x12345680),
         {{2, "be16", "28", "command"}, {14, "u8", "1", "byte 14"}, {16, "text1:16", Q("alice"), "user name"},
          {260, "u8", "18", "session key byte 0"}, {261, "u8", "52", "session key byte 1"},
          {268, "le32", "305419904", "reconnect key"}}},
        {"c03_discard.txt", "Discard (client, 2): a tile that is not the drawn one",
         [] { return m::DiscardRequest(1, 0x85, true); },
         [](const PacketBytes& p) {
             // 0x4085 is the tile 0x85 with the flag 0x4000 added, 16384 + 133 = 16517 in the
             // file. TileOfValue has to strip the flag to give the bare tile back.
             ClientValues(cmd::Discard, 1, {0, 1, 0, 0x4085})(p);
             EXPECT_EQ(m::TileOfValue(m::ReadClient(p).Values[3]), 0x85);
         },
         {{2, "be16", "2", "command"}, {6, "u8", "1", "seat"}, {10, "be16", "1", "Values(1): not the drawn tile"},
          {14, "be16", "16517", "Values(3): 0x4000 | 5筒"}}},
        {"c04_pass.txt", "Pass (client, 7)", [] { return m::Pass(4); },
         ClientValues(cmd::MeldNotice, 4, {1, 0, 0, 0}),
         {{2, "be16", "7", "command"}, {6, "u8", "4", "seat"}, {8, "be16", "1", "Values(0): pass"}}},
        {"c05_pung.txt", "Pung (client, 7): three flagged tiles", [] { return m::Claim(4, 8, 0x27); },
         [](const PacketBytes& p) {
             // A pung repeats the flagged tile 0x2027 in values 1, 2 and 3, and each copy must
             // yield 0x27. An added kong, in the next vector, fills value 3 alone.
             ClientValues(cmd::MeldNotice, 4, {8, 0x2027, 0x2027, 0x2027})(p);
             for (std::size_t i : {1u, 2u, 3u}) EXPECT_EQ(m::TileOfValue(m::ReadClient(p).Values[i]), 0x27);
         },
         {{2, "be16", "7", "command"}, {8, "be16", "8", "Values(0): pung"}, {10, "be16", "8231", "0x2000 | 7条"},
          {12, "be16", "8231", ""}, {14, "be16", "8231", ""}}},
        {"c06_added_kong.txt", "AddedKong (client, 7): the tile in Values(3) only", [] { return m::Claim(4, 64, 0x27); },
         ClientValues(cmd::MeldNotice, 4, {64, 0, 0, 0x2027}),
         {{2, "be16", "7", "command"}, {8, "be16", "64", "Values(0)"}, {10, "be16", "0", ""}, {12, "be16", "0", ""},
          {14, "be16", "8231", "0x2000 | 7条"}}},
        {"c07_continue.txt", "ContinueRequest (client, 16)", [] { return m::ContinueRequest(2); },
         ClientValues(cmd::TableStatus, 2, {0, 0, 0, 1}),
         {{2, "be16", "16", "command"}, {6, "u8", "2", "seat"}, {14, "be16", "1", "Values(3): continue"}}},
        {"c08_leave.txt", "Leave (client, 16): all values 0", [] { return m::Leave(2); },
         ClientValues(cmd::TableStatus, 2, {0, 0, 0, 0}),
         {{2, "be16", "16", "command"}, {6, "u8", "2", "seat"}, {8, "le64", "0", "all four values 0"}}},
        {"c09_chat.txt", "Chat (client, 19): addressed to seat 4", [=] { return m::Chat(1, 4, clientChat); },
         [=](const PacketBytes& p) {
             // The seat is the sender, 1, and value 1 the addressee, 4. The text is checked apart
             // because ClientValues looks only at the head.
             ClientValues(cmd::ChatLine, 1, {0, 4, 0, 0})(p);
             EXPECT_EQ(m::ReadChatText(p), clientChat);
         },
         {{2, "be16", "19", "command"}, {10, "be16", "4", "Values(1): addressee"},
          {16, "mixed:200", Q("老王说道： 好"), "text"}}},
        {"c10_keep_alive.txt", "KeepAlive (client, 24)", [] { return m::KeepAlive(8); },
         ClientValues(cmd::KeepAlive, 8, {0, 0, 0, 0}),
         {{2, "be16", "24", "command"}, {6, "u8", "8", "seat"}}},
        {"c11_pull_answer.txt", "PullAnswer (client, 26): yes to a pull offer", [] { return m::PullAnswer(2, 2, true); },
         ClientValues(cmd::BankerPull, 2, {0, 2, 0, 1}),
         {{2, "be16", "26", "command"}, {10, "be16", "2", "Values(1): 2 = pull"}, {14, "be16", "1", "Values(3): yes"}}},
        {"c12_chat_own_phrase.txt", "Chat (client, 19): row 3 of the own phrases, to seat 2",
         [=] { return m::Chat(1, m::ChatFields{1, 2, 0, 3}, ownPhrase); },
         [=](const PacketBytes& p) {
             // Row 3 of the speaker's own phrases travels as kind 1 in value 0 and the row in
             // value 3, with the text itself sent along.
             ClientValues(cmd::ChatLine, 1, {1, 2, 0, 3})(p);
             EXPECT_EQ(m::ReadChatFields(p), (m::ChatFields{1, 2, 0, 3}));
             EXPECT_EQ(m::ReadChatText(p), ownPhrase);
         },
         {{2, "be16", "19", "command"}, {6, "u8", "1", "seat"}, {8, "be16", "1", "Values(0): own phrase"},
          {10, "be16", "2", "Values(1): addressee"}, {12, "be16", "0", "Values(2)"},
          {14, "be16", "3", "Values(3): row 3"}, {16, "mixed:200", Q("老王说道： 再来一把"), "text"}}},
        {"c13_pull_timed_out.txt", "PullTimedOut (client, 26): the pull offer ran out unanswered",
         [] { return m::PullTimedOut(2, 2); }, ClientValues(cmd::BankerPull, 2, {2, 0, 0, 0}),
         {{2, "be16", "26", "command"}, {6, "u8", "2", "seat"}, {8, "be16", "2", "Values(0): 2 = pull"},
          {10, "be16", "0", "Values(1)"}, {14, "be16", "0", "Values(3): no"}}},
        {"c14_sit_timed_out.txt", "PullTimedOut (client, 26): the sit offer ran out unanswered",
         [] { return m::PullTimedOut(8, 6); }, ClientValues(cmd::BankerPull, 8, {6, 0, 0, 0}),
         {{2, "be16", "26", "command"}, {6, "u8", "8", "seat"}, {8, "be16", "6", "Values(0): 6 = sit"},
          {10, "be16", "0", "Values(1)"}, {14, "be16", "0", "Values(3): no"}}},
    };
}

// Reads a field from the raw bytes by offset and type, without the message builders or parsers, so
// an error in those can't confirm itself. The result is text in the same spelling as Field::Value.
std::string FieldValue(const PacketBytes& p, const Field& f) {
    const std::string& t = f.Type;
    // Run only by the text branches. A type without a colon has no number to find, and stoul would
    // throw on "u8".
    auto width = [&] { return static_cast<std::size_t>(std::stoul(t.substr(t.find(':') + 1))); };
    if (t == "u8") return std::to_string(p[f.At]);
    // The bytes are taken as unsigned, high byte first: 0x40 and 0x85 give 16517. A negative value
    // would print as its unsigned pattern, -2 as 65534.
    if (t == "be16") return std::to_string(p[f.At] << 8 | p[f.At + 1]);
    if (t == "le16") return std::to_string(GetU16LE(p, f.At));
    if (t == "le32") return std::to_string(GetU32LE(p, f.At));
    if (t == "le64") {
        uint64_t v = 0;
        // Goes from the highest byte down, so each step shifts what is already read and adds the
        // next lower byte. For 98765 the last three steps give 0x1, 0x181 and 0x181CD.
        for (int k = 7; k >= 0; --k) v = v << 8 | p[f.At + k];
        return std::to_string(v);
    }
    // The three text types differ in how they find the end of the text in the field. All are
    // converted to UTF-8, which keeps the vector files readable.
    if (t.rfind("text1:", 0) == 0) return Q(Cp936ToUtf8(ReadOneByteText(p, f.At, width())));
    if (t.rfind("mixed:", 0) == 0) return Q(Cp936ToUtf8(ReadMixedText(p, f.At, width())));
    if (t.rfind("two:", 0) == 0) return Q(Cp936ToUtf8(ReadTwoByteText(p, f.At, width())));
    // Equals no documented value, so a misspelled type shows up as a failed comparison that names
    // the offset.
    return "?type";
}

// Writes a vector in the form ParseVector reads. The two have to change together, or stored files
// stop loading.
std::string Render(const Vector& v, const PacketBytes& p) {
    std::ostringstream out;
    out << "# " << v.Title << "\n";
    out << "# field <offset> <how it is read> <value>  # meaning\n";
    // The value is taken from the packet, not from f.Value. A rewrite therefore can't hide a
    // builder that disagrees with the table: the file gets the real value and the comparison with
    // the table still fails.
    for (const Field& f : v.Fields)
        out << "field " << f.At << " " << f.Type << " " << FieldValue(p, f) << (f.Name.empty() ? "" : "  # " + f.Name) << "\n";
    // This line switches ParseVector from field lines to bytes, so no field may follow it.
    out << "hex\n";
    static const char* kHex = "0123456789abcdef";
    // Works in full rows of 16 and reads all 16 bytes of each, which fits because 272 is 17 * 16.
    // The last row starts at 256.
    for (std::size_t row = 0; row < kPacketSize; row += 16) {
        // Room for three digits, the colon and the closing zero, five bytes in all.
        char offset[8];
        std::snprintf(offset, sizeof offset, "%03zu:", row);
        out << offset;
        // The space before every byte is what lets the parser split a row into words. Two
        // lower-case digits per byte keep the files stable from one rewrite to the next.
        for (std::size_t i = row; i < row + 16; ++i) out << ' ' << kHex[p[i] >> 4] << kHex[p[i] & 15];
        out << "\n";
    }
    return out.str();
}

// What a vector file holds. A value-initialized one has Ok false, which is how LoadVector reports
// a file it could not open.
struct Parsed {
    PacketBytes Bytes{};
    std::vector<Field> Fields;
    // True only when the hex part supplied enough bytes for a whole packet. The bytes and fields
    // mean nothing to the tests otherwise.
    bool Ok = false;
};

// Reads line by line with one piece of state, inHex: lines before "hex" are fields, lines after it
// are rows of bytes. Blank lines and lines that start with # are skipped in both parts.
Parsed ParseVector(const std::string& text) {
    Parsed out;
    std::istringstream in(text);
    std::string line;
    bool inHex = false;
    // Counts bytes over all rows, so the place of a byte follows from its order in the file and
    // not from the offset printed before its row.
    std::size_t n = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line == "hex") {
            inHex = true;
            continue;
        }
        if (!inHex) {
            // field <offset> <type> <value...>  # comment
            const auto hash = line.find("  #");
            // The comment starts at two spaces and a #. Where there is none, hash is npos and
            // substr takes the whole line, as for the c05 fields without a name.
            std::istringstream f(line.substr(0, hash));
            std::string word, type, value;
            std::size_t at = 0;
            // The leading word is read only to step over it. The offset is decimal, as Render
            // prints it.
            f >> word >> at >> type;
            // Takes the rest of the line, not one word, because a text value may hold spaces, as
            // "你好 hi" does. The ws skips the gap after the type, which would otherwise become part
            // of the value.
            std::getline(f >> std::ws, value);
            out.Fields.push_back({at, type, value, ""});
            continue;
        }
        // Starts after the colon, which drops the row's printed offset so that it is not taken for
        // a byte.
        std::istringstream h(line.substr(line.find(':') + 1));
        std::string byte;
        while (h >> byte && n < kPacketSize) out.Bytes[n++] = static_cast<uint8_t>(std::stoul(byte, nullptr, 16));
    }
    // A file cut short leaves n below 272 and is refused, so the zeros that remain in Bytes are
    // never compared as if they had been stored.
    out.Ok = n == kPacketSize;
    return out;
}

// TG_FIXTURES_DIR has to be defined by the build as a string literal, since the path is made from
// it directly.
const std::filesystem::path kVectorDir = std::filesystem::path(TG_FIXTURES_DIR) / "protocol";

// Gives a result with Ok false for a file that can't be opened; the callers assert on that and
// stop.
Parsed LoadVector(const std::string& file) {
    std::ifstream in(kVectorDir / file);
    if (!in) return {};
    // The stream buffer is read character by character with nothing skipped, since ParseVector
    // depends on spaces and line ends.
    return ParseVector(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

TEST(ProtocolVectors, BuildersMakeTheDocumentedBytes) {
    // Only the presence of the variable counts, so TG_WRITE_PROTOCOL_FIXTURES=0 also rewrites the
    // files.
    const bool write = std::getenv("TG_WRITE_PROTOCOL_FIXTURES") != nullptr;
    for (const Vector& v : Vectors()) {
        SCOPED_TRACE(v.File);
        const PacketBytes built = v.Build();
        // The stream is a temporary that closes at the end of this statement. The file is
        // therefore complete on disk before LoadVector reads it back on the next line.
        if (write) std::ofstream(kVectorDir / v.File) << Render(v, built);
        const Parsed parsed = LoadVector(v.File);
        ASSERT_TRUE(parsed.Ok) << "missing vector, or its hex does not hold 272 bytes";
        // The fields as documented, read from the stored bytes...
        ASSERT_EQ(parsed.Fields.size(), v.Fields.size());
        // The equal sizes asserted above let one index serve both lists.
        for (std::size_t i = 0; i < v.Fields.size(); ++i) {
            // First the file against itself: its field lines must say what its own hex holds. This
            // catches a vector whose bytes or notes were edited without the other.
            EXPECT_EQ(FieldValue(parsed.Bytes, parsed.Fields[i]), parsed.Fields[i].Value)
                << "field at " << parsed.Fields[i].At;
            // Then the file against the table above, so a rewritten file can't bring in a new
            // value without the table being changed too.
            EXPECT_EQ(parsed.Fields[i].Value, v.Fields[i].Value) << "field at " << v.Fields[i].At;
        }
        // ...and the builder makes exactly the stored bytes.
        EXPECT_EQ(built, parsed.Bytes);
    }
}

// The other direction: what the client reads from the stored bytes is what the builder was
// given, so a builder and its parser cannot drift apart in the same way unnoticed.
TEST(ProtocolVectors, ParsersGiveBackWhatTheBuildersWereGiven) {
    // Works on the stored bytes alone and never calls Build, so the parsers are held to the
    // documented packets even while a builder is wrong.
    for (const Vector& v : Vectors()) {
        SCOPED_TRACE(v.File);
        // Calling an empty std::function throws, so a vector without a check is reported here by
        // name.
        ASSERT_TRUE(v.ReadBack) << "a vector without a read-back check";
        const Parsed parsed = LoadVector(v.File);
        ASSERT_TRUE(parsed.Ok) << "missing vector, or its hex does not hold 272 bytes";
        v.ReadBack(parsed.Bytes);
    }
}

// Signs sent apart from their magnitudes, and the record's value pairs that are item pairs too.
TEST(ProtocolVectors, SignsAndOverlappingPairsReadBack) {
    // Coins are 64 bits wide and win units 32, like the members they are assigned to.
    struct RecordCase {
        int64_t Coins;
        int32_t Units;
    };
    // Covers both signs, zero, and amounts that need more than one byte or more than 16 bits:
    // 70000 is 0x11170, and 300 and 1000 both need two bytes in the win amount.
    for (const RecordCase c : {RecordCase{16, 4}, RecordCase{-8, -2}, RecordCase{0, 0},
                               RecordCase{-70000, -300}, RecordCase{123456, 1000}}) {
        SCOPED_TRACE(c.Coins);
        m::RecordFields f;
        f.CoinsChange = c.Coins;
        f.WinUnits = c.Units;
        // RecordReadBack returns a check, which is run at once on a freshly built packet. No
        // stored file is involved, so cases can be added without a fixture.
        RecordReadBack(1, f)(m::SettlementRecord(1, f));
    }
    // The magnitude of the lowest 32-bit number is 2147483648, one more than a signed 32-bit
    // number can hold. Builder and parser both have to get through it without overflow.
    constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();
    constexpr int32_t kHighest = std::numeric_limits<int32_t>::max();
    // The two amounts of a row differ in size, so a mix-up between them fails. Rows with two
    // entries leave the flags at their defaults, and both flags occur alone and together.
    const m::TallyFields tallies[] = {
        {0, 0, false, true},      {5, 10, true, false},          {-5, -10, false, false},
        {2000000, 4000000},       {-2000000, -4000000, true, true},
        {kLowest, kHighest},      {kHighest, kLowest},  // a magnitude of 0x80000000
    };
    for (const m::TallyFields& f : tallies)
        EXPECT_EQ(m::ReadSeatTally(m::SeatTally(2, f)), f) << f.RoundValue << " " << f.Subtotal;
}

TEST(ServerParsers, HeadAsTheClientReadsIt) {
    // The command from byte 3 alone, the seat from the low four bits.
    const m::ServerView head = m::ReadServer(m::Blank(0x100 | cmd::DrawTile, 0xF4));
    // The extra 0x100 lands in byte 2, which the client's reading ignores. The server's reading of
    // client packets differs: there 0x0107 is not 7 but an unknown command.
    EXPECT_EQ(head.Command, cmd::DrawTile);
    // 0xF4 keeps only its low four bits, which is 4.
    EXPECT_EQ(head.Seat, 4);
    // One raw 16-bit value and what the client makes of it, which depends on the command it
    // arrives with.
    struct Case {
        const char* Name;
        int Command;
        // Unsigned, so that patterns such as 0x8001 can be written as they stand on the wire.
        uint16_t Sent;
        int16_t Read;
        // Whether the client can decode the message at all. Where it is false, Read is not looked
        // at and is just 0.
        bool Decodable;
    };
    // The same 0x012C reads as 0x2C, or 44, in a draw but as 300 in a throw, and 0xFFFE is -2 in a
    // record. In a throw a high byte of 0x80 or above makes the message undecodable, with 0x7FFF
    // the last value below that line.
    const Case cases[] = {
        {"low byte only", cmd::DrawTile, 0x012C, 0x2C, true},
        {"a high bit set elsewhere", cmd::DrawTile, 0x8001, 1, true},
        {"signed in a record", cmd::SettlementRecord, 0xFFFE, -2, true},
        {"whole in a throw", cmd::WildcardThrow, 0x012C, 300, true},
        {"highest decodable throw", cmd::WildcardThrow, 0x7FFF, 0x7FFF, true},
        {"high byte 0x80 in a throw", cmd::WildcardThrow, 0x8000, 0, false},
        {"high byte 0xFF in a throw", cmd::WildcardThrow, 0xFF06, 0, false},
    };
    for (const Case& c : cases) {
        // Each value is tried in all four places, one at a time, because the rule must hold for
        // whichever slot carries it.
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(std::string(c.Name) + ", value " + std::to_string(i));
            PacketBytes p = m::Blank(c.Command, 1);
            // The cast keeps the bit pattern: 0xFFFE goes in as -2 and is the same two bytes in
            // the packet.
            PutValue(p, i, static_cast<int16_t>(c.Sent));
            const m::ServerView v = m::ReadServer(p);
            EXPECT_EQ(v.Decodable, c.Decodable);
            // The values of an undecodable message are not promised to be anything, so only the
            // flag is checked for it.
            if (c.Decodable) {
                EXPECT_EQ(v.Values[static_cast<std::size_t>(i)], c.Read);
            }
        }
    }
}

TEST(ServerParsers, ChatLineSelectorAndTextEnd) {
    // Selector as written into the packet, and whether it turns the chat line into a props record.
    struct SelectorCase {
        uint32_t Selector;
        bool Props;
    };
    // Only 272 and 260 mark a props record; their neighbour 261 does not. 0x10010000 is 272 with
    // its bytes reversed, so a reader that took the selector in the wrong byte order would fail on
    // it.
    for (const SelectorCase c : {SelectorCase{0, false}, SelectorCase{272, true}, SelectorCase{260, true},
                                 SelectorCase{261, false}, SelectorCase{0x10010000, false}}) {
        PacketBytes p = m::ChatLine(2, 0, "hi");
        // Overwrites the selector of an ordinary line, leaving the rest of the packet unchanged,
        // so any difference in the result comes from the selector alone.
        PutU32BE(p, kChatSelectorAt, c.Selector);
        const m::ChatLineView line = m::ReadChatLine(p);
        EXPECT_EQ(line.Selector, c.Selector);
        EXPECT_EQ(line.PropsRecord, c.Props) << c.Selector;
    }
    // The 200 text bytes as they are; a two-byte character that starts on the last of them
    // takes its second byte from beyond the field.
    const std::string wide = "\xD6\xD0";
    // Written is the text put into the packet, Read what ReadChatLine must return, zeros included.
    struct TextCase {
        std::string Written, Read;
    };
    // "hi" comes back as 200 bytes, its two and 198 zeros. With 198 letters the wide character
    // ends exactly on byte 200, and with 199 it starts there, so 201 bytes are read.
    const TextCase cases[] = {
        {"hi", "hi" + std::string(198, '\0')},
        {std::string(200, 'a'), std::string(200, 'a')},
        {std::string(198, 'a') + wide, std::string(198, 'a') + wide},
        {std::string(199, 'a') + wide, std::string(199, 'a') + wide},
    };
    for (const TextCase& c : cases) {
        PacketBytes p = m::ChatLine(2, 0, "");
        // Written straight into the packet with one byte more than the field is wide, so the
        // 199-letter case can place the second half of its last character beyond the field.
        WriteText(p, kChatTextAt, kChatTextBytes + 1, c.Written);
        EXPECT_EQ(m::ReadChatLine(p).Text, c.Read) << c.Written.size();
    }
}

TEST(ServerParsers, UserLeftFlagsReadBack) {
    // The flags given to the builder, the name as it then stands in the packet, and the value that
    // carries the countdown flag.
    struct Case {
        m::UserLeftFlags Flags;
        std::string OnTheWire;
        // Value 1 is 1 when the short countdown is asked for and 0 when not, whatever the other
        // flag says.
        int16_t Value1;
    };
    // The two flags are tried in all four combinations, since they travel in different places and
    // must not disturb each other.
    const Case cases[] = {
        {{}, "alice", 0},
        {{.FirstByteRaised = true}, "blice", 0},
        {{.ShortCountdown = true}, "alice", 1},
        {{.FirstByteRaised = true, .ShortCountdown = true}, "blice", 1},
    };
    for (const Case& c : cases) {
        const PacketBytes p = m::UserLeft("alice", c.Flags);
        // ReadAccount shows the bytes as sent, with "alice" turned into "blice" when the first
        // byte is raised by one. ReadUserLeft has to undo that and return the real name, which is
        // why the raw reader is wrong for this message.
        EXPECT_EQ(m::ReadAccount(p), c.OnTheWire);
        EXPECT_EQ(m::ReadUserLeft(p), "alice") << c.OnTheWire;
        EXPECT_EQ(m::ReadServer(p).Values[1], c.Value1);
    }
}

// The props component's command-45 requests name themselves in Values(0) / 8, whatever their low
// three bits; no other command is a props request.
TEST(ClientParsers, PropsRequestIsValueZeroInEighths) {
    struct Case {
        int Command;
        int16_t Value0;
        // Empty means the packet is not a props request at all. Zero is different: it is a request
        // whose number is 0.
        std::optional<int> Request;
    };
    // 1032 is 129 * 8 and 1039 is 129 * 8 + 7, so both name request 129, while 1031 is still 128.
    // In the same way 3088 and 3095 both give 386. The last row shows that the high byte of the
    // command is ignored here.
    const Case cases[] = {
        {cmd::PropsMessageB, 1032, m::kPropsRequestForNextHand},
        {cmd::PropsMessageB, 1039, m::kPropsRequestForNextHand},
        {cmd::PropsMessageB, 1031, 128},
        {cmd::PropsMessageB, 3088, m::kPropsRequestBetweenHands},
        {cmd::PropsMessageB, 3095, m::kPropsRequestBetweenHands},
        {cmd::PropsMessageB, -1032, -129},
        {cmd::PropsMessageB, 0, 0},
        {cmd::PropsMessageA, 1032, std::nullopt},
        {cmd::ChatLine, 3088, std::nullopt},
        {0x100 | cmd::PropsMessageB, 1032, m::kPropsRequestForNextHand},  // the low byte names it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Command) + " " + std::to_string(c.Value0));
        // The seat and the other three values are fixed, as they play no part in naming the
        // request.
        EXPECT_EQ(m::ReadPropsRequest(m::ClientMessage(c.Command, 2, {c.Value0, 0, 0, 0})), c.Request);
    }
}

TEST(ProtocolVectors, ClientPacketsParseBack) {
    // Both keys use their full width with the high bit set, so a reader that went through a signed
    // type or swapped bytes would not give them back.
    const auto login = m::ReadLogin(m::Rejoin("bob", "abc", 0xBEEF, 0xCAFEF00D));
    // The checks below dereference the login, so the test has to stop here if there is none.
    ASSERT_TRUE(login);
    EXPECT_TRUE(login->Rejoin);
    EXPECT_EQ(login->Name, "bob");
    EXPECT_EQ(login->Key, "abc");
    EXPECT_EQ(login->SessionKey, 0xBEEF);
    EXPECT_EQ(login->ReconnectKey, 0xCAFEF00Du);
    EXPECT_FALSE(m::ReadLogin(m::KeepAlive(1)));
    const auto v = m::ReadClient(m::DiscardRequest(2, 0x47, false));
    EXPECT_EQ(v.Command, cmd::Discard);
    // Goes through TileOfValue because the value may carry flag bits beside the tile.
    EXPECT_EQ(m::TileOfValue(v.Values[3]), 0x47);
    // A claim of kind 32 has its tile in value 1, unlike the added kong of kind 64, which leaves
    // that value 0.
    EXPECT_EQ(m::TileOfValue(m::ReadClient(m::Claim(2, 32, 0x47)).Values[1]), 0x47);
    // A 16-byte name and a key that runs to the end of its field are cut, never overrun.
    PacketBytes p = m::Login(std::string(40, 'n'), std::string(300, 'k'));
    // The name fills all 16 bytes and leaves no closing zero, so the reader must stop at the width
    // of the field. The bytes after it already belong to the key.
    EXPECT_EQ(m::ReadLogin(p)->Name, std::string(16, 'n'));
    EXPECT_EQ(m::ReadLogin(p)->Key.size(), m::kLoginKeyBytes);
}

TEST(Hmac, KnownAnswersAndLoginKey) {
    // RFC 4231, test cases 2 and 6 (a key longer than the block).
    auto hex = [](const std::array<uint8_t, 32>& d) {
        // Prints the 32 bytes as 64 lower-case digits, the form the expected answers are written
        // in.
        std::string s;
        // Two digits and the closing zero that snprintf adds.
        char b[3];
        for (uint8_t x : d) {
            std::snprintf(b, sizeof b, "%02x", x);
            s += b;
        }
        return s;
    };
    EXPECT_EQ(hex(HmacSha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // HMAC hashes a key longer than SHA-256's 64-byte block before using it. This 131-byte key
    // takes that path, which the short key above does not.
    EXPECT_EQ(hex(HmacSha256(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    // Keys as docs/protocol.md spells them (worked out apart from this code): the expiry in 8
    // hex digits, then 24 hex digits of HMAC-SHA256(secret, "login\n" user "\n" expiry).
    EXPECT_EQ(LoginKeyFor("key", "The quick brown fox jumps over the lazy dog", 0x6a000000),
              "6a00000097d005654a64f0fe2f7c0b9e");
    // 1700000000 is 0x6553f100, which is how the key begins. The other 24 digits are the cut MAC,
    // making 32 characters in all.
    EXPECT_EQ(LoginKeyFor("Jefe", "alice", 1700000000), "6553f1006b47b59aab88320156b50441");
    // The watched number stands in decimal between the w and the dot, and the same form of 8
    // expiry digits and 24 MAC digits follows.
    EXPECT_EQ(SpectatorKeyFor("key", "eve", 12345, 0x6a000000), "w12345.6a000000dca6540614299a4cdbf35464");
    // Times the 8 digits cannot hold are pinned to their ends, never wrapped.
    EXPECT_EQ(LoginKeyFor("k", "a", -5).substr(0, 8), "00000000");
    // 2^40 needs eleven hex digits. Wrapped to 32 bits it would become 0, a key long expired,
    // where the pinned value keeps it in the far future.
    EXPECT_EQ(LoginKeyFor("k", "a", int64_t{1} << 40).substr(0, 8), "ffffffff");
    const std::string key = "5bdcc146bf60754e6a042426089575c7";
    EXPECT_TRUE(ConstantTimeEqual(key, "5bdcc146bf60754e6a042426089575c7"));
    // The keys differ in their last character alone, so a comparison that ended early would miss
    // it.
    EXPECT_FALSE(ConstantTimeEqual(key, "5bdcc146bf60754e6a042426089575c8"));
    // Equal as far as it goes but one character short: different lengths must never compare equal.
    EXPECT_FALSE(ConstantTimeEqual(key, key.substr(0, 31)));
}

// What the server makes of a key it is offered, for a first login and for a rejoin.
TEST(Hmac, LoginKeysHoldOnlyInsideTheirWindow) {
    const std::string secret = "s3cret";
    // A fixed time instead of the real clock, so the cases at the very edge of the window give the
    // same result on every run.
    const int64_t now = 1800000000;
    // Together they set the window: an expiry is accepted from now - skew up to now + life + skew,
    // both ends included.
    const int64_t life = kDefaultKeyLifetimeSeconds, skew = kKeyClockSkewSeconds;
    // Expires exactly one lifetime from now, like a key minted this second. The tampering cases
    // start from it, so the window can't be what refuses them.
    const std::string fresh = LoginKeyFor(secret, "alice", now + life);
    // One character of a key changed (hex stays hex).
    const auto flip = [](std::string k, std::size_t at) {
        // A digit 0 becomes 1 and anything else becomes 0, so the result always differs from the
        // original and is still valid hex.
        k[at] = k[at] == '0' ? '1' : '0';
        return k;
    };
    // One offered key and the verdict on it. The verdicts are told apart, so a key refused for the
    // wrong reason fails too.
    struct Case {
        const char* what;
        std::string user, key;
        // A rejoin is checked with the time window switched off, while the MAC must still match.
        bool rejoin;
        KeyVerdict expected;
    };
    // The cases one second inside and outside each end of the window pin down its limits. The
    // tampered ones show what the MAC covers: the name, the expiry and the secret. Joining the
    // expiry of a fresh key to the MAC of an old one is Forged, not Accepted.
    const Case cases[] = {
        {"fresh", "alice", fresh, false, KeyVerdict::Accepted},
        {"minted a while ago, not yet expired", "alice", LoginKeyFor(secret, "alice", now + 1), false, KeyVerdict::Accepted},
        {"expired, within the skew", "alice", LoginKeyFor(secret, "alice", now - skew), false, KeyVerdict::Accepted},
        {"expired beyond the skew", "alice", LoginKeyFor(secret, "alice", now - skew - 1), false, KeyVerdict::Expired},
        {"expired long ago", "alice", LoginKeyFor(secret, "alice", now - 86400), false, KeyVerdict::Expired},
        {"ahead by the lifetime and the skew", "alice", LoginKeyFor(secret, "alice", now + life + skew), false,
         KeyVerdict::Accepted},
        {"from the future beyond the skew", "alice", LoginKeyFor(secret, "alice", now + life + skew + 1), false,
         KeyVerdict::TooFarAhead},
        {"the last expiry there is", "alice", LoginKeyFor(secret, "alice", 0xFFFFFFFFLL), false, KeyVerdict::TooFarAhead},
        {"tampered user", "alicf", fresh, false, KeyVerdict::Forged},
        {"another user's key", "bob", fresh, false, KeyVerdict::Forged},
        {"an expired key given a later expiry", "alice", fresh.substr(0, 8) + LoginKeyFor(secret, "alice", now - 3600).substr(8),
         false, KeyVerdict::Forged},
        {"tampered expiry (one digit)", "alice", flip(fresh, 7), false, KeyVerdict::Forged},
        {"tampered MAC", "alice", flip(fresh, 31), false, KeyVerdict::Forged},
        {"wrong secret", "alice", LoginKeyFor("s3cres", "alice", now + life), false, KeyVerdict::Forged},
        {"the old form (the MAC of the name alone)", "alice", "765542af1f1d587bc60c218dca532a25", false, KeyVerdict::Forged},
        {"upper-case digits", "alice", [&] {
             // Only the letters a to f change. The key would mean the same number, yet the
             // spelling must match exactly.
             std::string k = fresh;
             for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             return k;
         }(), false, KeyVerdict::Forged},
        {"cut short", "alice", fresh.substr(0, 31), false, KeyVerdict::Forged},
        {"one too many", "alice", fresh + "0", false, KeyVerdict::Forged},
        {"empty", "alice", "", false, KeyVerdict::Forged},
        {"not hex", "alice", std::string(32, 'z'), false, KeyVerdict::Forged},
        // A rejoin is held to its seat's reconnect and session keys: an old key still names the
        // user, but a forged one does not.
        {"replayed as a rejoin, expired", "alice", LoginKeyFor(secret, "alice", now - 86400), true, KeyVerdict::Accepted},
        {"rejoin, tampered user", "alicf", LoginKeyFor(secret, "alice", now - 86400), true, KeyVerdict::Forged},
        {"rejoin, wrong secret", "alice", LoginKeyFor("s3cres", "alice", now), true, KeyVerdict::Forged},
    };
    for (const Case& c : cases) {
        KeyWindow w;
        w.Now = now;
        // Switched off for a rejoin, which is why a key a day past its expiry is Accepted there
        // and Expired on a first login.
        w.CheckTime = !c.rejoin;
        EXPECT_EQ(CheckLoginKey(secret, c.user, c.key, w), c.expected) << c.what;
    }
    // A shorter lifetime set on the server narrows what it takes from the future.
    KeyWindow shortLife;
    // The current time is part of the window and not read from a clock, so every caller has to set
    // it.
    shortLife.Now = now;
    // With 30 seconds of lifetime the key 90 seconds ahead passes only because of the skew added
    // on top, while the fresh key, a full default lifetime ahead, is now too far in the future.
    shortLife.LifetimeSeconds = 30;
    EXPECT_EQ(CheckLoginKey(secret, "alice", LoginKeyFor(secret, "alice", now + 90), shortLife), KeyVerdict::Accepted);
    EXPECT_EQ(CheckLoginKey(secret, "alice", fresh, shortLife), KeyVerdict::TooFarAhead);
}

TEST(Hmac, SpectatorKeysHoldOnlyInsideTheirWindowAndForTheirPair) {
    const std::string secret = "s3cret";
    const int64_t now = 1800000000;
    // Ties three things together: the spectator's name, the watched number 77 and an expiry five
    // minutes ahead. The cases below change one of them at a time.
    const std::string fresh = SpectatorKeyFor(secret, "eve", 77, now + 300);
    // The part after the dot, expiry and MAC without the number. Putting it behind another number
    // tests whether the MAC covers the number as well.
    const std::string stamped = fresh.substr(fresh.find('.') + 1);
    struct Case {
        const char* what;
        std::string spectator, key;
        KeyVerdict expected;
    };
    // "w78." before the stamp made for 77 is Forged, so a key can't be moved to another player. A
    // login key for the same name and expiry fails behind "w77." too: the two kinds of key are not
    // interchangeable even under one secret.
    const Case cases[] = {
        {"fresh", "eve", fresh, KeyVerdict::Accepted},
        {"expired", "eve", SpectatorKeyFor(secret, "eve", 77, now - kKeyClockSkewSeconds - 1), KeyVerdict::Expired},
        {"from the future", "eve", SpectatorKeyFor(secret, "eve", 77, now + 86400), KeyVerdict::TooFarAhead},
        {"another spectator", "eva", fresh, KeyVerdict::Forged},
        {"another watched player", "eve", "w78." + stamped, KeyVerdict::Forged},
        {"a login key for the name, in the spectator's form", "eve", "w77." + LoginKeyFor(secret, "eve", now + 300),
         KeyVerdict::Forged},
        {"wrong secret", "eve", SpectatorKeyFor("other", "eve", 77, now + 300), KeyVerdict::Forged},
        {"no number", "eve", "w." + stamped, KeyVerdict::Forged},
        {"cut short", "eve", fresh.substr(0, fresh.size() - 1), KeyVerdict::Forged},
    };
    // Only the time is set. The lifetime and the time check stay at their defaults, and the
    // expired and future cases depend on that check being on.
    KeyWindow w;
    w.Now = now;
    for (const Case& c : cases) EXPECT_EQ(CheckSpectatorKey(secret, c.spectator, c.key, w), c.expected) << c.what;
    // An ordinary key is not a spectator's, whatever its text.
    EXPECT_EQ(CheckLoginKey(secret, "eve", stamped, w), KeyVerdict::Forged);
}

}  // namespace
}  // namespace tg::wire
