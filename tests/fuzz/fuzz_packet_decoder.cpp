// Feeds arbitrary server bytes to a logged-in client and lets the timer loop decode and
// dispatch them. Whatever the server sends, the table must not crash, read outside its
// buffers or hang; ending the program (back to the lobby) is an allowed outcome.
//
// Input layout: a sequence of records, each one control byte followed by its bytes.
//   control & 0x3F  length class (see kChunkLengths); 63 repeats the previous chunk
//                   (next byte + 1) times, which lets a small input fill the receive ring
//   control >> 6    delay before the chunk arrives: 0, 1, 2 or 7 ticks of 50 ms
// A record whose bytes run past the end of the input is delivered short. A seed that is
// one whole packet is the control byte 0x00 followed by the 272 bytes.
//
// Every frame of the stream, cut as the client cuts it, also goes through each parser of
// wire/messages.h, which the client decodes with.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <type_traits>
#include <variant>
#include <vector>

#include "fuzz_require.h"
#include "fakes.h"
#include "wire/messages.h"
#include "wire/server_events.h"

namespace {

namespace cmd = tg::wire::cmd;
namespace msg = tg::wire::msg;
namespace ev = tg::wire::ev;
using tg::wire::PacketBytes;

constexpr int32_t kPacket = static_cast<int32_t>(tg::wire::kPacketSize);

// Sizes that cut packets in every interesting way: whole packets, one byte short or over,
// tiny pieces and large bursts.
constexpr std::array<std::size_t, 63> kChunkLengths = {
    272, 1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,
    16,  17,  20,  31,  32,  63,  64,  100, 127, 128, 135, 136, 137, 200, 255, 256,
    260, 261, 268, 270, 271, 273, 274, 300, 400, 500, 511, 512, 543, 544, 545, 600,
    800, 815, 816, 817, 1000, 1024, 1087, 1088, 1089, 1360, 2000, 2048, 2720, 4000, 4096};
constexpr std::array<int64_t, 4> kDelayMs = {0, 50, 100, 350};
constexpr uint8_t kRepeat = 63;
// A little more than the receive ring holds, so an overrun stays reachable; beyond that the
// program has ended and more bytes only cost time.
constexpr std::size_t kMaxBytes = 40'000;
// Each arrival is one event in the virtual pump; the last one takes the rest of the input.
constexpr int kMaxArrivals = 256;

// Virtual time after the last chunk: enough for every queued packet to be worked off at one
// per tick, but bounded so that one input stays cheap.
constexpr int64_t kMaxRunMs = 60'000;

// The shape the rings must keep whatever arrives: positions inside the ring, and read
// positions (and send writes) only ever moved by whole packets.
void CheckRings(const tg::Transport& net) {
    const auto inRing = [](int32_t pos) { return pos >= 0 && pos < tg::Transport::kRingSize; };
    if (!inRing(net.ReceiveReadPos) || !inRing(net.ReceiveWritePos) || !inRing(net.SendReadPos) ||
        !inRing(net.SendWritePos))
        std::abort();
    if (net.ReceiveReadPos % kPacket != 0) std::abort();
    if (net.SendReadPos % kPacket != 0 || net.SendWritePos % kPacket != 0) std::abort();
    if (net.Message.Seat > 15) std::abort();
}

// Where a builder can say everything its parser read, building from the parse and parsing
// again must give the same: a parser that reads past its field, or a builder that writes a
// field elsewhere than its parser reads it, breaks that. The rest of the checks are what the
// client relies on whatever the bytes.
void CheckHead(const PacketBytes& p) {
    const msg::ServerView server = msg::ReadServer(p);
    const msg::ClientView client = msg::ReadClient(p);
    // One head, two readings.
    Require(server.Command == (client.Command & 0xFF));
    Require(server.Seat == (client.Seat & 15));
    Require(server.Decodable || server.Command == cmd::WildcardThrow);
    if (server.Command == cmd::SettlementRecord) Require(server.Values == client.Values);
    if (server.Command != cmd::SettlementRecord && server.Command != cmd::WildcardThrow)
        for (int16_t v : server.Values) Require(v >= 0 && v <= 0xFF);
    const msg::ClientView again =
        msg::ReadClient(msg::ClientMessage(client.Command, client.Seat, client.Values));
    Require(again.Command == client.Command && again.Seat == client.Seat &&
            again.Values == client.Values);
}

void CheckLogin(const PacketBytes& p) {
    const int command = msg::ReadClient(p).Command;
    const auto login = msg::ReadLogin(p);
    Require(login.has_value() == (command == cmd::LoginReply || command == cmd::Rejoin));
    if (!login) return;
    const auto again = msg::ReadLogin(
        login->Rejoin ? msg::Rejoin(login->Name, login->Key, login->SessionKey, login->ReconnectKey)
                      : msg::Login(login->Name, login->Key));
    Require(again && again->Rejoin == login->Rejoin && again->Name == login->Name &&
            again->Key == login->Key && again->SessionKey == login->SessionKey &&
            again->ReconnectKey == login->ReconnectKey);
    if (!login->Rejoin) Require(login->SessionKey == 0 && login->ReconnectKey == 0);
}

void CheckTexts(const PacketBytes& p) {
    const std::string account = msg::ReadAccount(p);
    Require(msg::ReadAccount(msg::SeatName(1, account)) == account);
    // The name that left is the account field, its first byte perhaps one lower.
    const std::string left = msg::ReadUserLeft(p);
    Require(left.size() == account.size() &&
            (account.empty() || left.compare(1, std::string::npos, account, 1) == 0));
    const std::string ad = msg::ReadLoginAdUrl(p);
    Require(msg::ReadLoginAdUrl(msg::LoginReply(msg::kLoginAccepted, 0, 0, ad)) == ad);
    const std::string notice = msg::ReadTableClosed(p);
    Require(msg::ReadTableClosed(msg::TableClosed(notice)) == notice);
    const std::string chat = msg::ReadChatText(p);
    Require(msg::ReadChatText(msg::Chat(1, 0, chat)) == chat);
    const msg::ChatLineView line = msg::ReadChatLine(p);
    Require(line.PropsRecord == (line.Selector == 272 || line.Selector == 260));
    Require(line.Text.size() == tg::wire::kChatTextBytes ||
            (line.Text.size() == tg::wire::kChatTextBytes + 1 &&
             static_cast<uint8_t>(line.Text[tg::wire::kChatTextBytes - 1]) >= 0x80));
    Require(line.Text.compare(0, chat.size(), chat) == 0);
}

void CheckProfile(const PacketBytes& p) {
    const msg::UserProfile u = msg::ReadUserInfo(p);
    msg::UserProfile again = msg::ReadUserInfo(msg::UserInfo(15, u));
    // Two-byte texts come back cut at the first one-byte character; the builder never writes
    // the three stored numbers or the props switch, which the server leaves at 0.
    for (auto field :
         {&msg::UserProfile::Location, &msg::UserProfile::LevelTitle, &msg::UserProfile::Badge}) {
        Require((again.*field).size() % 2 == 0 &&
                (u.*field).compare(0, (again.*field).size(), again.*field) == 0);
        again.*field = u.*field;
    }
    again.StatA = u.StatA, again.StatB = u.StatB, again.StatC = u.StatC;
    again.PropsForbidden = u.PropsForbidden;
    Require(again == u);
}

void CheckHandMessages(const PacketBytes& p) {
    const msg::ServerView head = msg::ReadServer(p);
    const msg::HandOverFields over = msg::ReadHandOver(p);
    Require(msg::ReadHandOver(msg::TableStatusHandOver(over.RoundComplete, over.Wealth)) == over);
    const uint32_t key = msg::ReadReconnectKey(p);
    Require(msg::ReadReconnectKey(msg::TableStatusStarted(1, key)) == key);
    (void)msg::ReadDiceDoubling(p);
    (void)msg::ReadDealTiles(p);
    const int seconds = msg::ReadClaimSeconds(p);
    Require(msg::ReadClaimSeconds(msg::ClaimOffer(1, 0, seconds)) == seconds);
    const std::array<uint8_t, 4> flags = msg::ReadWinFlags(p);
    Require(msg::ReadWinFlags(msg::MeldNotice(1, 128, 0, 0, 0, flags)) == flags);
    const msg::TallyFields tally = msg::ReadSeatTally(p);
    Require(msg::ReadSeatTally(msg::SeatTally(1, tally)) == tally);
    const msg::SeatRestoreView restore = msg::ReadSeatRestore(p);
    const msg::SeatRestoreView restored = msg::ReadSeatRestore(
        msg::SeatRestore(1, restore.DiscardCount, head.Values[1], head.Values[3], restore.Tiles));
    Require(restored.DiscardCount == restore.DiscardCount && restored.Tiles == restore.Tiles);
}

void CheckRecord(const PacketBytes& p) {
    const msg::SettlementRecordView record = msg::ReadSettlementRecord(p);
    // The four value pairs are the last four item pairs.
    const msg::ClientView values = msg::ReadClient(p);
    for (std::size_t i = 0; i < 4; ++i) {
        const auto v = static_cast<uint16_t>(values.Values[i]);
        Require(record.Items[12 + i].Item == (v >> 8) &&
                record.Items[12 + i].Value == static_cast<int8_t>(v & 0xFF));
    }
    // Items the record does not name keep their values.
    constexpr int16_t kUntouched = 0x5A5A;
    std::array<int16_t, 17> items;
    items.fill(kUntouched);
    msg::ApplySettlementItems(record, items);
    std::array<bool, 17> named{};
    named[12] = true;  // the base stake, always
    for (const msg::ItemPair& pair : record.Items)
        if (pair.Item < named.size()) named[pair.Item] = true;
    for (std::size_t i = 0; i < items.size(); ++i) Require(named[i] || items[i] == kUntouched);
}

// The command an event stands for; the two catch-alls name theirs.
int CommandOf(const ev::ServerEvent& e) {
    return std::visit(
        [](const auto& x) -> int {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, ev::ForProps> || std::is_same_v<T, ev::Undecodable>)
                return x.Command;
            else if constexpr (std::is_same_v<T, ev::DealTiles>) return cmd::DealTiles;
            else if constexpr (std::is_same_v<T, ev::Discard>) return cmd::Discard;
            else if constexpr (std::is_same_v<T, ev::SeatName>) return cmd::SeatName;
            else if constexpr (std::is_same_v<T, ev::HandStart>) return cmd::HandStart;
            else if constexpr (std::is_same_v<T, ev::DrawTile>) return cmd::DrawTile;
            else if constexpr (std::is_same_v<T, ev::ClaimOffer>) return cmd::ClaimOffer;
            else if constexpr (std::is_same_v<T, ev::MeldNotice>) return cmd::MeldNotice;
            else if constexpr (std::is_same_v<T, ev::SeatTally>) return cmd::SeatTally;
            else if constexpr (std::is_same_v<T, ev::WildcardThrow>) return cmd::WildcardThrow;
            else if constexpr (std::is_same_v<T, ev::RevealHands>) return cmd::RevealHands;
            else if constexpr (std::is_same_v<T, ev::HandOver> || std::is_same_v<T, ev::SeatsLeft> ||
                               std::is_same_v<T, ev::GameStarted> || std::is_same_v<T, ev::CoinsShort>)
                return cmd::TableStatus;
            else if constexpr (std::is_same_v<T, ev::SettlementRecord>) return cmd::SettlementRecord;
            else if constexpr (std::is_same_v<T, ev::LoginReply>) return cmd::LoginReply;
            else if constexpr (std::is_same_v<T, ev::ChatLine> || std::is_same_v<T, ev::PropsRecord>)
                return cmd::ChatLine;
            else if constexpr (std::is_same_v<T, ev::UserInfo>) return cmd::UserInfo;
            else if constexpr (std::is_same_v<T, ev::UserLeft>) return cmd::UserLeft;
            else if constexpr (std::is_same_v<T, ev::TableClosed>) return cmd::TableClosed;
            else if constexpr (std::is_same_v<T, ev::ReadyMark>) return cmd::ReadyMark;
            else if constexpr (std::is_same_v<T, ev::BankerPull>) return cmd::BankerPull;
            else if constexpr (std::is_same_v<T, ev::RejoinReply>) return cmd::RejoinReply;
            else if constexpr (std::is_same_v<T, ev::SeatRestore>) return cmd::SeatRestore;
            else if constexpr (std::is_same_v<T, ev::TableRestore>) return cmd::TableRestore;
            else static_assert(!sizeof(T), "an event without its command");
        },
        e);
}

// The typed event of a frame agrees with the head the byte map reads: the same command, an
// undecodable frame only where the head says so, the sub-code and selector picking the
// event, and the values where the handlers take them.
void CheckEvent(const PacketBytes& p) {
    const msg::ServerView head = msg::ReadServer(p);
    const ev::ServerEvent event = ev::DecodeServer(p);
    Require(CommandOf(event) == head.Command);
    Require(std::holds_alternative<ev::Undecodable>(event) == !head.Decodable);
    if (const auto* u = std::get_if<ev::Undecodable>(&event)) Require(u->Seat == head.Seat);
    if (const auto* f = std::get_if<ev::ForProps>(&event)) Require(f->Seat == head.Seat);
    if (head.Command == cmd::TableStatus && head.Decodable) {
        const int sub = head.Values[3];
        Require(std::holds_alternative<ev::HandOver>(event) == (sub == 0));
        Require(std::holds_alternative<ev::SeatsLeft>(event) == (sub == 1));
        Require(std::holds_alternative<ev::GameStarted>(event) == (sub == 2));
        Require(std::holds_alternative<ev::CoinsShort>(event) == (sub >= 3));
    }
    if (head.Command == cmd::ChatLine)
        Require(std::holds_alternative<ev::PropsRecord>(event) == msg::ReadChatLine(p).PropsRecord);
    if (const auto* w = std::get_if<ev::WildcardThrow>(&event))
        Require(w->DieA * 256 + w->DieB == head.Values[0] && w->NextKind == head.Values[2] &&
                w->Indicator == head.Values[3]);
    if (const auto* d = std::get_if<ev::Discard>(&event))
        Require(d->Discarder == head.Seat && d->Tile == head.Values[3]);
    if (const auto* r = std::get_if<ev::SeatRestore>(&event))
        Require(r->FrontTaken == head.Values[1] && r->BackValue == head.Values[3]);
    Require(ev::DecodeServer(p) == event);
}

void CheckParsers(const PacketBytes& p) {
    CheckHead(p);
    CheckEvent(p);
    CheckLogin(p);
    CheckTexts(p);
    CheckProfile(p);
    CheckHandMessages(p);
    CheckRecord(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    tg::test::Rig rig;
    rig.Start(tg::test::Rig::DirectLine());
    if (rig.host.ended) return 0;
    rig.LogIn();
    if (rig.host.ended) return 0;

    int64_t at = 0;
    std::size_t bytes = 0;
    std::vector<uint8_t> stream;
    std::vector<uint8_t> previous;
    std::size_t i = 0;
    int arrivals = 0;
    while (i < size && bytes < kMaxBytes) {
        std::vector<uint8_t> chunk;
        if (++arrivals == kMaxArrivals) {
            chunk.assign(data + i, data + size);
            i = size;
        } else {
            const uint8_t control = data[i++];
            at += kDelayMs[control >> 6];
            const uint8_t kind = control & 0x3F;
            if (kind == kRepeat) {
                const int times = (i < size ? data[i++] : 0) + 1;
                // The copies arrive together, as one burst from the socket.
                for (int k = 0; k < times && chunk.size() < kMaxBytes; ++k)
                    chunk.insert(chunk.end(), previous.begin(), previous.end());
            } else {
                const std::size_t n = std::min(kChunkLengths[kind], size - i);
                chunk.assign(data + i, data + i + n);
                previous = chunk;
                i += n;
            }
        }
        bytes += chunk.size();
        stream.insert(stream.end(), chunk.begin(), chunk.end());
        rig.socket.Deliver(std::move(chunk), at);
    }
    // The parsers are pure: a frame seen before (repeated chunks make many) is not checked
    // again.
    std::set<PacketBytes> checked;
    for (std::size_t frame = 0; frame + tg::wire::kPacketSize <= stream.size();
         frame += tg::wire::kPacketSize) {
        PacketBytes p;
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(frame), p.size(), p.begin());
        if (checked.insert(p).second) CheckParsers(p);
    }

    // One packet per tick, a tick of slack for the receive step's pacing, and room for the
    // short waits some handlers make.
    const int64_t packets = static_cast<int64_t>(bytes) / kPacket + 1;
    int64_t runMs = at + packets * 100 + 1000;
    if (runMs > kMaxRunMs) runMs = kMaxRunMs;
    rig.pump.RunFor(runMs);

    if (!rig.host.ended) CheckRings(rig.client->Net);
    return 0;
}
