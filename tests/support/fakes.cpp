/*
 * Plays a table client through a game on simulated time, with the server's side scripted by the
 * test. Timers and one-shot events wait in one pump, and the socket queues its connect results and
 * delivered bytes there too, so these reach the client only while the pump runs. What the client
 * sends piles up as plain bytes and is cut into packets on request. The rig's steps build on each
 * other: start, login, seating, then the opening turns, each relying on the state the one before
 * left.
 */
#include "fakes.h"

#include <algorithm>
#include <limits>

#include "rules/tiles.h"
#include "table/general.h"
#include "wire/cp936.h"

namespace tg::test {

// The first tick comes one full interval from now, not at once. Ids count up from 1, which leaves
// 0 free to mean "no timer" in RunUntil.
EventPump::TimerId VirtualPump::StartTimer(int intervalMs, std::function<void()> onTick) {
    const int id = nextId_++;
    timers_[id] = Timer{intervalMs, now_ + intervalMs, seq_++, std::move(onTick)};
    return id;
}

void VirtualPump::StopTimer(TimerId id) { timers_.erase(id); }

void VirtualPump::At(int64_t delayMs, std::function<void()> fn) {
    events_.push_back(Event{now_ + delayMs, seq_++, std::move(fn)});
}

// Each round searches all timers and events afresh, because a callback may add or remove some, or
// run the pump itself through WaitMs. A 50 ms timer started at 0 and run until 120 ticks at 50 and
// 100, and the clock ends at 120.
void VirtualPump::RunUntil(int64_t t) {
    while (!Stopped) {
        // The earliest due item: a timer tick or a one-shot event.
        int64_t bestAt = std::numeric_limits<int64_t>::max();
        uint64_t bestSeq = std::numeric_limits<uint64_t>::max();
        int timerId = 0;
        int eventIndex = -1;
        for (auto& [id, timer] : timers_) {
            if (timer.Next < bestAt || (timer.Next == bestAt && timer.Seq < bestSeq)) {
                bestAt = timer.Next, bestSeq = timer.Seq, timerId = id, eventIndex = -1;
            }
        }
        for (std::size_t i = 0; i < events_.size(); ++i) {
            const Event& e = events_[i];
            if (e.At < bestAt || (e.At == bestAt && e.Seq < bestSeq)) {
                bestAt = e.At, bestSeq = e.Seq, eventIndex = static_cast<int>(i), timerId = 0;
            }
        }
        // An item due exactly at t still runs.
        if (bestAt > t || (timerId == 0 && eventIndex < 0)) break;
        // SleepMs moves the clock past due times without firing anything, so an item may be late.
        // It then runs at the present time, and the clock never goes back.
        now_ = std::max(now_, bestAt);
        if (eventIndex >= 0) {
            // Taken out of the list before it runs: the callback may queue more events and move
            // the vector's storage, and a nested run would otherwise fire this one again.
            auto fn = std::move(events_[static_cast<std::size_t>(eventIndex)].Fn);
            events_.erase(events_.begin() + eventIndex);
            fn();
        } else {
            Timer& timer = timers_[timerId];
            // Counted from the due time, not from now, so ticks missed during a sleep are made up
            // one by one. A 50 ms timer slept through to 120 still ticks for 50 and for 100.
            timer.Next += timer.Interval;
            timer.Seq = seq_++;
            auto fn = timer.Fn;  // the callback may stop (erase) its own timer
            fn();
        }
    }
    // After the program has ended, the clock stays at the moment it stopped.
    if (!Stopped) now_ = std::max(now_, t);
}

void FakeSocket::Connect(const std::string& host, uint16_t port) {
    ConnectedHost = host;
    ConnectedPort = port;
    ++Connects;
    ConnectTimes.push_back(pump_.NowMs());
    state_ = Connecting;
    // Remembers which attempt this is: a later Connect, or a Close before the delay is over, makes
    // the queued result stale, and it is dropped.
    const int attempt = Connects;
    pump_.At(ConnectDelayMs, [this, attempt] {
        if (attempt != Connects || state_ != Connecting) return;
        // A refusal shows only in GetState; no callback tells of it.
        state_ = RefuseConnections ? Error : Connected;
        if (state_ == Connected && OnConnect) OnConnect();
    });
}

bool FakeSocket::Send(const uint8_t* data, std::size_t size) {
    if (state_ != Connected) return false;
    sent_.insert(sent_.end(), data, data + size);
    SendTimes.push_back(pump_.NowMs());
    return true;
}

std::vector<uint8_t> FakeSocket::GetData() {
    std::vector<uint8_t> out;
    out.swap(inbox_);
    return out;
}

void FakeSocket::Deliver(std::vector<uint8_t> bytes, int64_t delayMs) {
    pump_.At(delayMs, [this, bytes = std::move(bytes)] {
        inbox_.insert(inbox_.end(), bytes.begin(), bytes.end());
        if (OnDataArrival) OnDataArrival();
    });
}

// Acts at once, not through the pump, and the state changes first so that the handler already sees
// Closed.
void FakeSocket::PeerClose() {
    state_ = Closed;
    if (OnClose) OnClose();
}

// Cuts from the first byte kept, so a handshake that is not made of packets must be cleared with
// ForgetSent first. An incomplete packet at the end is left out.
std::vector<wire::PacketBytes> FakeSocket::SentPackets() const {
    std::vector<wire::PacketBytes> out;
    for (std::size_t at = 0; at + wire::kPacketSize <= sent_.size(); at += wire::kPacketSize) {
        wire::PacketBytes p;
        std::copy_n(sent_.begin() + static_cast<std::ptrdiff_t>(at), wire::kPacketSize, p.begin());
        out.push_back(p);
    }
    return out;
}

std::vector<int> FakeLobby::MessagesTo(const std::string& title) const {
    std::vector<int> out;
    for (const Posted& p : posted)
        if (p.Title == title) out.push_back(p.Message);
    return out;
}

Rig::Rig(int screenW, int screenH) {
    host.width = screenW;
    host.height = screenH;
    // The program's folder holds the records file: one of its own for every client, under
    // TMPDIR when it is set (a long fuzz campaign keeps its records on a memory disk).
    if (!ownDir_.Path().empty()) host.programDir = ownDir_.Path();
    client = std::make_unique<Client>(ports);
}

Rig::~Rig() {
    client.reset();  // before the folder goes: the client may still write its records
}

std::string Rig::DirectLine(const std::string& user) {
    return user + "$key123$127.0.0.1$8000$Room 1$0$$$$$$$$$$";
}

void Rig::Start() { Start(DirectLine()); }
void Rig::Start(const std::string& commandLine) { client->Load(commandLine); }

// Gives up quietly after 100 steps of 50 ms, five virtual seconds.
void Rig::RunToLogin() {
    for (int i = 0; i < 100 && socket.SentPackets().empty(); ++i) pump.RunFor(50);
}

void Rig::LogIn(int turnNibble, int timeoutLimit) {
    RunToLogin();
    socket.DeliverPacket(
        wire::msg::LoginReply(wire::msg::kLoginAccepted, timeoutLimit, turnNibble, ""));
    pump.RunFor(200);
}

const char* Rig::Account(int seat) {
    static const char* const kAccounts[4] = {"alice", "bob", "carol", "dave"};
    return kAccounts[seat & 3];
}

void Rig::Feed(const wire::PacketBytes& p, int64_t runMs) {
    socket.DeliverPacket(p);
    pump.RunFor(runMs);
}

void Rig::Event(const std::function<void()>& fn) {
    client->Rt.Guard(fn);
}

wire::PacketBytes UserInfoPacket(uint8_t seat, const std::string& account, const std::string& nick,
                                 const std::string& head, uint8_t sex, uint64_t coins,
                                 const std::string& level) {
    wire::msg::UserProfile u;
    u.Nickname = wire::Utf8ToCp936(nick);
    u.HeadCode = head;
    u.Sex = sex;
    u.Coins = coins;
    u.LevelTitle = wire::Utf8ToCp936(level);
    u.Wins = 7;
    u.AccountId = account;
    u.Badge = wire::Utf8ToCp936("高手");
    return wire::msg::UserInfo(seat, u);
}

void Rig::SeatTable(int own) {
    Start(DirectLine(Account(own)));
    LogIn();
    for (int seat = 0; seat < 4; ++seat)
        socket.DeliverPacket(wire::msg::SeatName(wire::msg::MaskOf(seat), Account(seat)));
    // The user's own profile goes out under mask 15, all four seat bits; the others carry their
    // single seat's bit, such as 4 for seat 2.
    socket.DeliverPacket(UserInfoPacket(15, Account(own), "我", "m1", 1, 1000, "新手"));
    for (int seat = 0; seat < 4; ++seat) {
        if (seat == own) continue;
        const std::string nick = std::string("P") + Account(seat);
        socket.DeliverPacket(UserInfoPacket(static_cast<uint8_t>(1 << seat), Account(seat), nick,
                                            seat % 2 ? "w3" : "m5", seat % 2 ? 0 : 1,
                                            500u + 10u * static_cast<unsigned>(seat), "雀圣"));
    }
    socket.DeliverPacket(wire::msg::TableStatusStarted(wire::msg::MaskOf(0), 0));
    pump.RunFor(5000);
}

void Rig::PlayOpeningTurns() {
    PlayOpeningTurns({{0x81, 0x81, 0x81, 0x81, 0x25, 0x25, 0x25, 0x41, 0x42, 0x43, 0x16, 0x16}, 0x17, 0x25, 0x44});
}

void Rig::PlayOpeningTurns(const Opening& o) {
    // The seats' masks by table position (the user's first).
    constexpr uint8_t kMaskAt[4] = {1, 8, 4, 2};
    client->general.ResetTableState(false);
    Feed(wire::msg::HandStart(kMaskAt[0], {1, 2, 3, 4}, false), 3000);
    Feed(wire::msg::WildcardThrow(2, 3, rules::WildcardPair::FromIndicator(o.Indicator).Next, o.Indicator), 2000);
    Feed(wire::msg::DealTiles(kMaskAt[0], o.Dealt), 500);
    // Positions 0, 3, 2, 1 give masks 1, 2, 4, 8, so the draws go in seat order from the banker.
    // Only the user's draw names its tile; the others carry 0.
    for (int pos : {0, 3, 2, 1}) Feed(wire::msg::DrawTile(kMaskAt[pos], pos == 0 ? o.FirstDraw : 0), 1500);
    Feed(wire::msg::DrawTile(kMaskAt[0], o.Fourteenth), 1500);  // the banker's fourteenth
}

wire::PacketBytes ServerPacket(int command, uint8_t seat, std::array<int16_t, 4> values) {
    wire::PacketBytes p = wire::msg::Blank(command, seat);
    for (int i = 0; i < 4; ++i) wire::PutValue(p, i, values[static_cast<std::size_t>(i)]);
    return p;
}

}  // namespace tg::test
