#include "server/net/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/sockios.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "rules/random.h"
#include "wire/account_name.h"
#include "wire/cp936.h"
#include "wire/hmac.h"
#include "wire/messages.h"

namespace tg::server {

namespace msg = wire::msg;
using wire::kPacketSize;
using wire::PacketBytes;

namespace {

// Spectators: how many may watch one seat, and how far behind one may fall before it is
// dropped (the table never waits for a spectator).
constexpr int kMaxSpectatorsPerSeat = 8;
constexpr std::size_t kSpectatorQueueLimit = 400;

// How long a client is busy with the animation a packet starts, beyond the normal gap.
int PauseAfter(int command) {
    switch (command) {
        case wire::cmd::HandStart: return 2600;      // two dice throws and the wall being built
        case wire::cmd::WildcardThrow: return 1300;  // one more throw
        case wire::cmd::DealTiles: return 1200;      // twelve groups flying to the seats
        case wire::cmd::UserInfo: return 250;        // the last one starts the seat-wind show
        case wire::cmd::MeldNotice: return 300;
        // Another seat's discard lifts out of its row, pauses and flies to the centre: up to
        // about 650 ms. Without this pause quick bots run the client's receive ring over.
        case wire::cmd::Discard: return 650;
        case wire::cmd::DrawTile: return 100;
        case wire::cmd::SettlementRecord: return 150;
        default: return 0;
    }
}

// A spectator's table holds every discard enlarged for a second and every claim of the other
// seats in a two-second announcement once it has seen a restore.
int SpectatorPause(int command) {
    if (command == wire::cmd::Discard) return 1150;
    if (command == wire::cmd::MeldNotice) return 2300;
    return PauseAfter(command);
}

}  // namespace

Server::Server(ServerSettings settings)
    : settings_(std::move(settings)),
      loginFailures_(settings_.FreeLoginFailures, settings_.LoginHoldMaxMs),
      rejoinFailuresByAddress_(settings_.FreeRejoinFailures, settings_.RejoinHoldMaxMs),
      rejoinFailuresByAccount_(settings_.FreeRejoinFailures, settings_.RejoinHoldMaxMs),
      refusals_(settings_.RefusalLogMs) {
    if (settings_.Table.Fast) settings_.SendGapMs = 0;
    if (settings_.SendQueueLimitBytes == 0)
        settings_.SendQueueLimitBytes = settings_.Table.Fast ? std::size_t{16} << 20 : std::size_t{64} << 10;
}

Server::~Server() {
    for (auto& [id, c] : conns_)
        if (c->Fd >= 0) close(c->Fd);
    if (listenFd_ >= 0) close(listenFd_);
    if (reserveFd_ >= 0) close(reserveFd_);
    if (epollFd_ >= 0) close(epollFd_);
}

int64_t Server::Now() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Server::Log(const std::string& line) {
    using namespace std::chrono;
    const auto t = system_clock::to_time_t(system_clock::now());
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", std::localtime(&t));
    std::fprintf(stderr, "%s %s\n", stamp, line.c_str());
}

bool Server::Start(std::string* error) {
    StoreOptions store;
    store.Location = settings_.Store.empty() ? settings_.StateDir + "/accounts.sqlite" : settings_.Store;
    store.PasswordFile = settings_.StorePasswordFile;
    store.DefaultCoins = settings_.DefaultCoins;
    store.ServerId = settings_.ServerId;
    store.LeaseSeconds = settings_.SessionLeaseSeconds;
    store_ = OpenAccountStore(store, error);
    if (!store_) return false;
    if (settings_.Seed)
        Log("--seed " + std::to_string(*settings_.Seed) +
            ": every table's banker, dice and wall follow from it, so the games are predictable "
            "(for tests and simulations only)");

    reserveFd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        *error = std::strerror(errno);
        return false;
    }
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(settings_.Port));
    if (inet_pton(AF_INET, settings_.Bind.c_str(), &addr.sin_addr) != 1) {
        *error = "bad bind address " + settings_.Bind;
        return false;
    }
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listenFd_, 128) != 0) {
        *error = std::string("cannot listen: ") + std::strerror(errno);
        return false;
    }
    socklen_t len = sizeof addr;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);

    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    if (epollFd_ < 0) {
        *error = std::strerror(errno);
        return false;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = 0;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
    Log("listening on " + settings_.Bind + ":" + std::to_string(port_) +
        (settings_.Table.Fast ? " (fast)" : ""));
    return true;
}

void Server::Run(const std::atomic<bool>& stop) {
    while (!stop.load()) RunOnce(200);
}

int Server::NextTimeoutMs(int maxWaitMs) const {
    const int64_t now = Now();
    int64_t next = now + maxWaitMs;
    for (const auto& [id, c] : conns_)
        if (!c->Paced.empty()) next = std::min(next, c->NextRelease);
    for (const auto& t : tables_) next = std::min(next, t->NextWake());
    return static_cast<int>(std::clamp<int64_t>(next - now, 0, maxWaitMs));
}

void Server::RunOnce(int maxWaitMs) {
    epoll_event events[64];
    const int n = epoll_wait(epollFd_, events, 64, passPending_ ? std::min(1, maxWaitMs) : NextTimeoutMs(maxWaitMs));
    for (int i = 0; i < n; ++i) {
        const uint64_t id = events[i].data.u64;
        if (id == 0) {
            Accept();
            continue;
        }
        auto it = conns_.find(static_cast<int>(id));
        if (it == conns_.end()) continue;
        Conn& c = *it->second;
        if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) ReadFrom(c);
        if (c.Fd >= 0 && (events[i].events & EPOLLOUT)) Flush(c);
    }
    const int64_t now = Now();
    // A pass over every table and queue costs time in proportion to the tables, and with
    // thousands of them the packets come far more often than once a millisecond. The times the
    // pass acts on are whole milliseconds, and a packet's own reply leaves as it is handled, so
    // within the millisecond of the last pass packets are only handled; what they set due runs
    // in the pass at the next millisecond (the wait is then at most 1 ms).
    if (n > 0 && now == lastPassAt_ && !settings_.Table.Fast) {
        passPending_ = true;
        return;
    }
    passPending_ = false;
    lastPassAt_ = now;
    for (auto& t : tables_) {
        if (broken_.count(t.get())) continue;
        try {
            t->Tick(now);
        } catch (const std::exception& e) {
            GuardTable(*t, "tick", e);
        }
    }
    for (auto& [id, c] : conns_) ReleasePaced(*c);
    // Time-outs count in seconds, and a connection done with lingers harmlessly (its socket is
    // closed); every 10 ms is soon enough.
    if (now - housekeptAt_ >= 10 || settings_.Table.Fast) {
        housekeptAt_ = now;
        Housekeeping();
    }
}

void Server::GuardTable(Table& t, const char* where, const std::exception& e) {
    // A table whose state broke is closed; the others go on.
    Log("table " + std::to_string(t.Id()) + ": error in " + where + ": " + e.what() + "; closing it");
    for (auto& [id, c] : conns_) {
        if (c->AtTable == &t) {
            // The people at it are told, as a table that closes tells them.
            if (c->Fd >= 0) Enqueue(*c, msg::TableClosed(wire::Utf8ToCp936(Table::kClosedText)));
            c->AtTable = nullptr;
            c->Closing = true;
            c->ClosingSince = Now();
        }
    }
    broken_.insert(&t);
}

void Server::Accept() {
    for (;;) {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        const int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0 && (errno == EMFILE || errno == ENFILE) && reserveFd_ >= 0) {
            // Out of descriptors: the reserve makes room to take the connection and close it.
            close(reserveFd_);
            const int refused = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (refused >= 0) close(refused);
            reserveFd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (refused < 0) return;
            Log("connection refused: out of file descriptors");
            continue;
        }
        if (fd < 0) return;
        if (static_cast<int>(conns_.size()) >= settings_.MaxConnections) {
            // Full: the oldest connection that has not logged in yet makes room, so that a flood
            // of connections that never log in cannot keep people out.
            Conn* oldest = nullptr;
            for (auto& [id, other] : conns_)
                if (other->Fd >= 0 && !other->LoggedIn && !other->Closing && !other->RefusalHeld &&
                    (!oldest || other->ConnectedAt < oldest->ConnectedAt))
                    oldest = other.get();
            if (!oldest) {
                close(fd);
                Log("connection refused: too many connections");
                continue;
            }
            const int evicted = oldest->Id;
            CloseConn(*oldest, "no login yet, and the server is full");
            // Closed connections leave conns_ at the end of the turn; this one makes room now.
            conns_.erase(evicted);
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Conn>();
        c->Fd = fd;
        c->Addr = addr.sin_addr.s_addr;
        c->Id = nextConnId_++;
        if (nextConnId_ <= 0) nextConnId_ = 1;
        c->ConnectedAt = c->LastReceived = c->WindowStart = Now();
        c->SessionKey = rules::SystemRandom<uint16_t>();
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = static_cast<uint64_t>(c->Id);
        epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
        conns_[c->Id] = std::move(c);
    }
}

void Server::ReadFrom(Conn& c) {
    uint8_t buf[16384];
    for (int rounds = 0; rounds < 8 && c.Fd >= 0; ++rounds) {
        const ssize_t n = recv(c.Fd, buf, sizeof buf, 0);
        if (n == 0) return CloseConn(c, "closed by peer");
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
            return CloseConn(c, "read error");
        }
        c.LastReceived = Now();
        // Covers the hand on (or the next one); a cover whose hand has just ended gives way.
        if (c.CoverHand == Conn::kNoCover || (c.CoverHand >= 0 && c.AtTable && c.AtTable->HandsPlayed() != c.CoverHand))
            c.CoverHand = Conn::kCoverPending;
        c.In.insert(c.In.end(), buf, buf + n);
        std::size_t at = 0;
        while (c.Fd >= 0 && c.In.size() - at >= kPacketSize) {
            PacketBytes p;
            std::copy_n(c.In.begin() + static_cast<std::ptrdiff_t>(at), kPacketSize, p.begin());
            at += kPacketSize;
            if (c.Closing || c.RefusalHeld) continue;
            // Packets the table had no use for (keep-alives, moves out of turn, unknown
            // commands) are counted: a client sends a keep-alive every 5 s, so hundreds of them
            // in a few seconds are a flood.
            if (!HandlePacket(c, p)) {
                const int64_t now = Now();
                if (now - c.WindowStart > 5000) {
                    c.WindowStart = now;
                    c.WindowCount = 0;
                }
                if (++c.WindowCount > settings_.FloodLimit) return CloseConn(c, "flooding");
            }
        }
        if (c.Fd < 0) return;
        c.In.erase(c.In.begin(), c.In.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

bool Server::HandlePacket(Conn& c, const PacketBytes& p) {
    if (!c.LoggedIn) {
        HandleLogin(c, p);
        return true;
    }
    if (c.Spectator) return false;  // a spectator's packets change nothing (and count as unused)
    const int command = msg::ReadClient(p).Command;
    if (command == wire::cmd::LoginReply || command == wire::cmd::Rejoin) return false;  // already in
    if (!c.AtTable) return false;
    Table& t = *c.AtTable;
    try {
        const bool used = t.OnPacket(c.Seat, p, Now());
        if (used && settings_.LogActions) {
            Log("table " + std::to_string(t.Id()) + ": seat " + std::to_string(c.Seat) + " sends " +
                msg::DescribeClient(p));
        }
        return used;
    } catch (const std::exception& e) {
        GuardTable(t, "packet", e);
        return false;
    }
}

wire::KeyWindow Server::KeyWindowFor(const msg::LoginFields& login) const {
    wire::KeyWindow w;
    w.Now = wire::UnixNow();
    w.LifetimeSeconds = settings_.KeyLifetimeSeconds;
    w.CheckTime = !login.Rejoin;
    return w;
}

void Server::HandleLogin(Conn& c, const PacketBytes& p) {
    const auto login = msg::ReadLogin(p);
    if (!login) {
        // Anything before a login is not our client.
        return CloseConn(c, "no login");
    }
    if (wire::WatchedUserOfKey(login->Key)) {
        if (LoginHeldBack(c)) return;
        return HandleSpectatorLogin(c, *login);
    }
    // Names are plain printable characters, so the bytes on the wire are the name itself in
    // UTF-8 too: no two spellings can meet in one account.
    const bool nameOk = wire::AccountNameProblem(login->Name).empty();
    const std::string& name = login->Name;
    // The key's time counts for a first login only: a rejoin is held to its seat's reconnect
    // and session keys, and may come long after the key was minted.
    const wire::KeyVerdict verdict =
        nameOk ? wire::CheckLoginKey(settings_.Secret, name, login->Key, KeyWindowFor(*login)) : wire::KeyVerdict::Forged;
    const bool keyOk = verdict == wire::KeyVerdict::Accepted;
    if (login->Rejoin) return HandleRejoin(c, *login, keyOk);

    if (LoginHeldBack(c)) return;
    if (!keyOk) {
        NoteWrongKey(c);
        const std::string why = nameOk ? wire::DescribeKeyVerdict(verdict) : "not a name";
        return Refuse(c, msg::LoginReply(msg::kLoginRefused, 0, 0, ""), "login refused (" + why + ")",
                      "login refused (" + why + ")");
    }
    c.Account = name;
    // A name plays at one server at a time: the shared store decides.
    if (const SessionClaim claim = store_->ClaimSession(name); claim != SessionClaim::Granted) {
        Log("login of " + name + " refused: " +
            (claim == SessionClaim::HeldElsewhere ? "logged in at another server" : "session store error"));
        Enqueue(c, msg::LoginReply(msg::kLoginStartFailed, 0, 0, ""));
        c.Closing = true;
        c.ClosingSince = Now();
        return;
    }
    c.HoldsSession = true;
    sessionReleases_.erase(name);  // back here before its name was given up
    EndEarlierSessions(c);

    const auto account = store_->LoginOrCreate(name);
    if (!account) {
        Log("login of " + name + " failed: account store error");
        Enqueue(c, msg::LoginReply(msg::kLoginStartFailed, 0, 0, ""));
        c.Closing = true;
        c.ClosingSince = Now();
        return;
    }
    if (account->Coins < settings_.Table.MinCoins) {
        Log("login of " + name + " refused: not enough coins");
        Enqueue(c, msg::LoginReply(msg::kLoginStartFailed, 0, 0, ""));
        c.Closing = true;
        c.ClosingSince = Now();
        return;
    }
    c.LoggedIn = true;
    const auto& rules = settings_.Table.Rules;
    Enqueue(c, msg::LoginReply(msg::kLoginAccepted, rules.TimeoutLimit, rules.TurnSeconds / 2, ""));
    Table& t = TableForNewcomer();
    c.AtTable = &t;
    c.Seat = t.SeatPerson(c.Id, *account, c.SessionKey, Now());
    Log("login of " + name + " at table " + std::to_string(t.Id()) + " seat " + std::to_string(c.Seat));
}

// One connection and one seat per account: a new login closes the account's older connection
// (its seat is then played automatically until its hand ends) and voids the keys of every seat
// the account holds here, so that the older client cannot come back to one of them.
void Server::EndEarlierSessions(const Conn& c) {
    for (auto& [id, other] : conns_) {
        if (other.get() != &c && other->LoggedIn && !other->Spectator && other->Account == c.Account && other->Fd >= 0) {
            Log("login of " + c.Account + " replaces an older connection");
            CloseConn(*other, "replaced by a new login");
        }
    }
    for (auto& t : tables_)
        if (!broken_.count(t.get())) t->EndSession(c.Account);
}

// A rejoin is answered on its keys alone: the login key's MAC, then a seat of that account at
// which both the reconnect and the session key match. Right keys get the seat back at once,
// whatever anyone else has tried. Wrong ones count against the address and the account, and
// past the free ones their refusal waits out the hold, so that keys cannot be guessed quickly.
void Server::HandleRejoin(Conn& c, const msg::LoginFields& login, bool loginKeyOk) {
    const int64_t now = Now();
    const std::string& name = login.Name;
    if (const auto held = heldRejoins_.find(c.Addr); held != heldRejoins_.end() && held->second >= settings_.MaxHeldRejoins) {
        // Closed with its keys unchecked: a guesser learns nothing from it, and no answer goes
        // out faster than the holds allow.
        if (const std::string logged = refusals_.Refused(AddressOf(c), "rejoin closed unread (too many waiting)",
                                                         "rejoin closed unread: " + std::to_string(settings_.MaxHeldRejoins) +
                                                             " refusals already wait for this address",
                                                         now);
            !logged.empty())
            Log(logged);
        c.Refused = true;
        return CloseConn(c, "too many rejoins waiting");
    }
    Table* table = nullptr;
    int seat = -1;
    std::string late;
    for (auto& t : tables_) {
        if (!loginKeyOk) break;
        if (broken_.count(t.get())) continue;
        std::string why;
        seat = t->SeatForRejoin(name, login.ReconnectKey, login.SessionKey, now, &why);
        if (!why.empty()) {
            // The keys were right, but too late: no guess, and nothing to hold back.
            late = "table " + std::to_string(t->Id()) + " " + why;
            break;
        }
        if (seat >= 0) {
            table = t.get();
            break;
        }
    }
    if (!late.empty())
        return Refuse(c, msg::RejoinReply(false), "rejoin refused (late)", "rejoin of " + name + " refused: " + late);
    if (!table) {
        // An account is only counted against under its genuine login key: nobody else can slow
        // the refusals of its own mistakes (and nothing here slows a right rejoin anyway).
        rejoinFailuresByAddress_.NoteWrong(c.Addr, now);
        if (loginKeyOk) rejoinFailuresByAccount_.NoteWrong(name, now);
        const int64_t wait = std::max(rejoinFailuresByAddress_.HeldFor(c.Addr, now),
                                      loginKeyOk ? rejoinFailuresByAccount_.HeldFor(name, now) : 0);
        // The same words whether the keys were wrong or the seat has gone: the answer tells a
        // guesser nothing.
        return Refuse(c, msg::RejoinReply(false), "rejoin refused (no seat to return to)",
                      "rejoin of " + (wire::AccountNameProblem(name).empty() ? name : std::string("?")) +
                          " refused: no seat to return to",
                      wait > 0 ? now + wait : 0);
    }
    // A name plays at one server at a time: the shared store decides, also for a rejoin (the
    // name may have been taken up elsewhere since the line dropped).
    if (const SessionClaim claim = store_->ClaimSession(name); claim != SessionClaim::Granted) {
        Log("rejoin of " + name + " refused: " +
            (claim == SessionClaim::HeldElsewhere ? "logged in at another server" : "session store error"));
        Enqueue(c, msg::RejoinReply(false));
        c.Closing = true;
        c.ClosingSince = now;
        return;
    }
    c.Account = name;
    c.HoldsSession = true;
    sessionReleases_.erase(name);
    c.LoggedIn = true;
    c.AtTable = table;
    c.Seat = seat;
    c.SessionKey = table->SessionKeyOf(seat);
    const int old = table->ConnOf(seat);
    if (old >= 0 && old != c.Id) {
        auto it = conns_.find(old);
        if (it != conns_.end()) it->second->AtTable = nullptr;
    }
    try {
        table->Rejoin(seat, c.Id, now);
    } catch (const std::exception& e) {
        GuardTable(*table, "rejoin", e);
    }
}

void Server::Refuse(Conn& c, const PacketBytes& reply, const std::string& kind, const std::string& line, int64_t at) {
    const int64_t now = Now();
    if (const std::string logged = refusals_.Refused(AddressOf(c), kind, line, now); !logged.empty()) Log(logged);
    c.Refused = true;
    if (at > now) {
        // Nothing more is read from the connection; Housekeeping answers it when the time comes.
        c.RefusalHeld = true;
        c.RefuseAt = at;
        ++heldRejoins_[c.Addr];
        return;
    }
    Enqueue(c, reply);
    c.Closing = true;
    c.ClosingSince = now;
}

std::string Server::AddressOf(const Conn& c) const {
    char addr[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &c.Addr, addr, sizeof addr);
    return addr;
}

// Wrong keys from one address: the first FreeLoginFailures are checked like any; each one after
// them holds every login from the address back for 1 s, 2 s, 4 s ... (at most LoginHoldMaxMs),
// refused unread. The people already seated, rejoins, and other addresses never wait.
bool Server::LoginHeldBack(Conn& c) {
    if (loginFailures_.HeldFor(c.Addr, Now()) == 0) return false;
    Refuse(c, msg::LoginReply(msg::kLoginRefused, 0, 0, ""), "login refused (held back)",
           "login refused (held back after " + std::to_string(loginFailures_.FailureCount(c.Addr)) + " wrong login keys)");
    return true;
}

void Server::NoteWrongKey(const Conn& c) { loginFailures_.NoteWrong(c.Addr, Now()); }

// A spectator's key names the player it may watch and is minted for the pair by the lobby
// with the server's secret: nobody watches anyone else. The spectator is not seated and has no
// account here; it follows the player's seat at whichever table the player sits.
void Server::HandleSpectatorLogin(Conn& c, const msg::LoginFields& login) {
    const std::string& utf8Name = login.Name;  // plain printable characters, once checked
    const bool nameOk = wire::AccountNameProblem(login.Name).empty();
    const uint64_t watched = wire::WatchedUserOfKey(login.Key).value_or(0);
    const auto refuse = [&](int result, const std::string& why) {
        Refuse(c, login.Rejoin ? msg::RejoinReply(false) : msg::LoginReply(result, 0, 0, ""),
               "spectator refused",
               "spectator " + (nameOk ? utf8Name : std::string("?")) + " refused: " + why);
    };
    const wire::KeyVerdict verdict = nameOk ? wire::CheckSpectatorKey(settings_.Secret, utf8Name, login.Key, KeyWindowFor(login))
                                            : wire::KeyVerdict::Forged;
    if (verdict != wire::KeyVerdict::Accepted) {
        NoteWrongKey(c);
        return refuse(msg::kLoginRefused, nameOk ? wire::DescribeKeyVerdict(verdict) : "not a name");
    }
    // A spectator whose line dropped starts again from the lobby: its view is rebuilt whole.
    if (login.Rejoin) return refuse(msg::kLoginRefused, "a spectator does not rejoin");
    Table* table = nullptr;
    int seat = -1;
    for (auto& t : tables_) {
        if (broken_.count(t.get())) continue;
        seat = t->SeatOfUser(watched);
        if (seat >= 0) {
            table = t.get();
            break;
        }
    }
    if (!table) return refuse(msg::kLoginStartFailed, "user " + std::to_string(watched) + " is at no table");
    int watching = 0;
    for (int id : spectators_) {
        auto it = conns_.find(id);
        if (it != conns_.end() && it->second->Fd >= 0 && it->second->AtTable == table && it->second->Seat == seat)
            ++watching;
    }
    if (watching >= kMaxSpectatorsPerSeat) return refuse(msg::kLoginStartFailed, "the seat has all the spectators it takes");
    c.Account = utf8Name;
    c.LoggedIn = true;
    c.Spectator = true;
    c.AtTable = table;
    c.Seat = seat;
    c.WatchedUser = watched;
    c.WatchedAccount = table->AccountAt(seat);
    spectators_.insert(c.Id);
    const auto& rules = settings_.Table.Rules;
    Enqueue(c, msg::LoginReply(msg::kLoginAccepted, rules.TimeoutLimit, rules.TurnSeconds / 2, ""));
    for (const PacketBytes& p : table->SpectatorArrival(seat)) {
        Enqueue(c, p, SpectatorPause(msg::ReadServer(p).Command));
        if (msg::ReadServer(p).Command != wire::cmd::SeatRestore) continue;
        // What the spectator's table is to lay out, seat by seat (never a concealed tile):
        //   spectator NAME restore seat S: melds <codes|-> discards N concealed M
        const msg::SeatRestoreView r = msg::ReadSeatRestore(p);
        std::string melds;
        int concealed = 0;
        for (const msg::RestoreTile& t : r.Tiles) {
            if (t.Marker == msg::kRestoreConcealed) ++concealed;
            if (t.Marker != msg::kRestoreShown) continue;
            char code[8];
            std::snprintf(code, sizeof code, "0x%02x", t.Tile);
            melds += (melds.empty() ? "" : ",") + std::string(code);
        }
        Log("spectator " + utf8Name + " restore seat " + std::to_string(msg::IndexOfMask(msg::ReadServer(p).Seat)) +
            ": melds " + (melds.empty() ? "-" : melds) + " discards " + std::to_string(r.DiscardCount) +
            " concealed " + std::to_string(concealed));
    }
    Log("spectator " + utf8Name + " watches " + c.WatchedAccount + " at table " + std::to_string(table->Id()) +
        " seat " + std::to_string(seat));
}

void Server::Watched(const Table& table, int seat, const PacketBytes& p) {
    std::optional<PacketBytes> shown;
    bool looked = false;
    for (int id : spectators_) {
        auto it = conns_.find(id);
        if (it == conns_.end()) continue;
        Conn& c = *it->second;
        if (c.Fd < 0 || c.Closing || c.AtTable != &table || c.Seat != seat) continue;
        if (!looked) {
            shown = Table::ForSpectator(p);
            looked = true;
        }
        if (!shown) return;
        if (c.Paced.size() >= kSpectatorQueueLimit) {
            CloseConn(c, "spectator too far behind");
            continue;
        }
        Enqueue(c, *shown, SpectatorPause(msg::ReadServer(*shown).Command));
    }
}

void Server::EndWatches() {
    for (int id : spectators_) {
        auto it = conns_.find(id);
        if (it == conns_.end()) continue;
        Conn& c = *it->second;
        if (c.Fd < 0 || c.Closing) continue;
        const Table* t = c.AtTable;
        const bool gone = !t || t->Closed() || broken_.count(t) || t->SeatOfUser(c.WatchedUser) != c.Seat;
        if (!gone) continue;
        // What still waits for the spectator is of no use now: the notice goes out next.
        c.Paced.clear();
        Enqueue(c, msg::UserLeft(c.WatchedAccount));
        c.AtTable = nullptr;
        c.Closing = true;
        c.ClosingSince = Now();
        Log("spectator " + c.Account + ": " + c.WatchedAccount + " has left; the watch ends");
    }
}

Table& Server::TableForNewcomer() {
    for (auto& t : tables_)
        if (t->WaitingForPeople() && !broken_.count(t.get())) return *t;
    // Under --seed each table's games follow from the seed and the table's number; otherwise
    // every table draws a key of its own from the system.
    std::optional<uint64_t> seed;
    if (settings_.Seed) seed = *settings_.Seed + 0x9E3779B97F4A7C15ULL * ++seedCounter_;
    tables_.push_back(std::make_unique<Table>(nextTableId_++, settings_.Table, static_cast<TableHost&>(*this), seed));
    return *tables_.back();
}

// ---------------------------------------------------------------------------------------------
// Sending

void Server::Enqueue(Conn& c, const PacketBytes& p, int pauseMs) {
    PacketBytes out = p;
    msg::PutSessionKey(out, c.SessionKey);
    // Over the cap the packet is dropped and the connection closed at the end of the turn (not
    // here, in the middle of a table's sending).
    if (c.Overflowed) return;
    if (c.Out.size() - c.OutAt + kPacketSize > settings_.SendQueueLimitBytes) {
        c.Overflowed = true;
        return;
    }
    if (settings_.Table.Fast) {
        c.Out.insert(c.Out.end(), out.begin(), out.end());
        Flush(c);
        return;
    }
    c.Paced.push_back({out, pauseMs >= 0 ? pauseMs : PauseAfter(msg::ReadServer(out).Command) * settings_.PausePercent / 100});
    ReleasePaced(c);
}

void Server::ReleasePaced(Conn& c) {
    if (c.Fd < 0 || c.Paced.empty()) return;
    const int64_t now = Now();
    if (now < c.NextRelease) return;
    const Queued q = c.Paced.front();
    c.Paced.pop_front();
    c.Out.insert(c.Out.end(), q.Bytes.begin(), q.Bytes.end());
    c.NextRelease = now + settings_.SendGapMs + q.PauseMs;
    Flush(c);
}

void Server::Flush(Conn& c) {
    while (c.Fd >= 0 && c.OutAt < c.Out.size()) {
        const ssize_t n = send(c.Fd, c.Out.data() + c.OutAt, c.Out.size() - c.OutAt, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            if (errno == EINTR) continue;
            return CloseConn(c, "write error");
        }
        c.OutAt += static_cast<std::size_t>(n);
    }
    if (c.Fd < 0) return;
    if (c.OutAt == c.Out.size()) {
        c.Out.clear();
        c.OutAt = 0;
    } else if (c.Out.size() - c.OutAt > settings_.SendQueueLimitBytes) {
        c.Overflowed = true;
    }
    UpdateInterest(c);
}

void Server::UpdateInterest(Conn& c) {
    const bool want = c.OutAt < c.Out.size();
    if (want == c.WantWrite || c.Fd < 0) return;
    c.WantWrite = want;
    epoll_event ev{};
    ev.events = EPOLLIN | (want ? EPOLLOUT : 0u);
    ev.data.u64 = static_cast<uint64_t>(c.Id);
    epoll_ctl(epollFd_, EPOLL_CTL_MOD, c.Fd, &ev);
}

void Server::CloseConn(Conn& c, const std::string& why) {
    if (c.Fd < 0) return;
    const std::string line = "connection " + std::to_string(c.Id) + (c.Account.empty() ? "" : " (" + c.Account + ")") +
                             " closed: " + why;
    // Connections that never logged in come by the thousand in a flood: the log tells of them
    // as it tells of refusals, and not at all of those whose refusal it has told of already.
    if (c.LoggedIn) {
        Log(line);
    } else if (!c.Refused) {
        if (const std::string logged = refusals_.Refused(AddressOf(c), "closed before a login (" + why + ")", line, Now());
            !logged.empty())
            Log(logged);
    }
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, c.Fd, nullptr);
    close(c.Fd);
    c.Fd = -1;
    if (c.RefusalHeld) {
        c.RefusalHeld = false;
        if (--heldRejoins_[c.Addr] <= 0) heldRejoins_.erase(c.Addr);
    }
    if (c.Spectator) c.AtTable = nullptr;  // nothing at the table is the spectator's
    if (c.HoldsSession) {
        // The name is free for other servers once no connection of it is left here; a seated
        // person's name stays held while the seat waits for the rejoin, which comes back here.
        c.HoldsSession = false;
        const bool seated = c.AtTable && !c.Spectator && c.Seat >= 0 && c.AtTable->ConnOf(c.Seat) == c.Id;
        const int64_t at = seated ? Now() + settings_.Table.RejoinWindowMs + 1000 : Now();
        int64_t& pending = sessionReleases_[c.Account];
        pending = std::max(pending, at);
    }
    if (c.AtTable) {
        Table& t = *c.AtTable;
        c.AtTable = nullptr;
        if (c.LoggedIn && !c.Account.empty()) store_->CountDisconnect(c.Account);
        try {
            if (t.ConnOf(c.Seat) == c.Id) t.OnDisconnect(c.Seat, Now());
        } catch (const std::exception& e) {
            GuardTable(t, "disconnect", e);
        }
    }
}

void Server::Housekeeping() {
    EndWatches();
    const int64_t now = Now();
    // The leases of the names logged in here, renewed three times per lease.
    for (auto it = sessionReleases_.begin(); it != sessionReleases_.end();) {
        if (now < it->second) {
            ++it;
            continue;
        }
        bool held = false;
        for (const auto& [id, other] : conns_)
            if (other->HoldsSession && other->Fd >= 0 && other->Account == it->first) held = true;
        if (!held) store_->ReleaseSession(it->first);
        it = sessionReleases_.erase(it);
    }
    if (now - sessionsRenewedAt_ >= std::max<int64_t>(1000, settings_.SessionLeaseSeconds * 1000 / 3)) {
        sessionsRenewedAt_ = now;
        if (!store_->RenewSessions()) Log("could not renew the sessions' leases");
    }
    for (auto& [id, c] : conns_) {
        if (c->Fd < 0) continue;
        if (c->RefusalHeld) {
            // Its hold is over: the refusal goes out, and the connection with it.
            if (now < c->RefuseAt) continue;
            c->RefusalHeld = false;
            if (--heldRejoins_[c->Addr] <= 0) heldRejoins_.erase(c->Addr);
            Enqueue(*c, msg::RejoinReply(false));
            c->Closing = true;
            c->ClosingSince = now;
        }
        if (c->CoverHand != Conn::kNoCover) {
            const Table* t = c->AtTable;
            if (c->Spectator || !t || c->Seat < 0 || t->ConnOf(c->Seat) != c->Id) {
                c->CoverHand = Conn::kNoCover;  // not playing a seat: nothing to cover
            } else {
                if (c->CoverHand == Conn::kCoverPending && t->PlayingHand()) c->CoverHand = t->HandsPlayed();
                if (c->CoverHand >= 0 && t->HandsPlayed() == c->CoverHand) {
                    c->CoveredUntil = now;
                } else if (c->CoverHand >= 0) {
                    // That hand is over: the limit counts once its settlement has gone out.
                    c->CoveredUntil = now + BacklogMs(c->Id);
                    c->CoverHand = Conn::kNoCover;
                }
            }
        }
        const int64_t quietSince = std::max(c->LastReceived, c->CoveredUntil);
        if (!c->LoggedIn && !c->Closing && now - c->ConnectedAt > settings_.LoginTimeoutMs)
            CloseConn(*c, "no login in time");
        else if (c->LoggedIn && !c->Closing && now - quietSince > settings_.SilenceTimeoutMs)
            CloseConn(*c, "silent");
        else if (c->Closing && ((c->Paced.empty() && c->Out.empty()) || now - c->ClosingSince > 5000))
            CloseConn(*c, "done");
        else if (c->Overflowed)
            CloseConn(*c, "not reading (send queue full)");
    }
    // What the system holds for a client beyond its receive window is what it has not read.
    if (now >= nextUnreadCheck_) {
        nextUnreadCheck_ = now + 1000;
        for (auto& [id, c] : conns_) {
            int held = 0;
            if (c->Fd < 0 || ioctl(c->Fd, SIOCOUTQ, &held) != 0) continue;
            const std::size_t unread = static_cast<std::size_t>(std::max(held, 0)) + (c->Out.size() - c->OutAt);
            if (unread > settings_.SendQueueLimitBytes)
                CloseConn(*c, "not reading (" + std::to_string(unread) + " bytes not taken)");
        }
    }
    for (const std::string& line : refusals_.Due(now)) Log(line);
    if (now >= nextFailurePrune_) {
        nextFailurePrune_ = now + 10000;
        loginFailures_.Prune(now);
        rejoinFailuresByAddress_.Prune(now);
        rejoinFailuresByAccount_.Prune(now);
    }
    for (auto it = conns_.begin(); it != conns_.end();) {
        if (it->second->Fd < 0)
            spectators_.erase(it->first), it = conns_.erase(it);
        else
            ++it;
    }
    tables_.erase(std::remove_if(tables_.begin(), tables_.end(),
                                 [&](const std::unique_ptr<Table>& t) {
                                     return t->Closed() || broken_.count(t.get()) > 0;
                                 }),
                  tables_.end());
    broken_.clear();
}

// ---------------------------------------------------------------------------------------------
// TableHost

void Server::Deliver(int conn, const PacketBytes& p) {
    auto it = conns_.find(conn);
    if (it == conns_.end() || it->second->Fd < 0) return;
    Enqueue(*it->second, p);
}

int64_t Server::BacklogMs(int conn) const {
    auto it = conns_.find(conn);
    if (it == conns_.end() || settings_.Table.Fast) return 0;
    const Conn& c = *it->second;
    int64_t ms = std::max<int64_t>(0, c.NextRelease - Now());
    for (const Queued& q : c.Paced) ms += settings_.SendGapMs + q.PauseMs;
    return ms;
}

bool Server::Busy(int conn) const {
    auto it = conns_.find(conn);
    return it != conns_.end() && it->second->Paced.size() > 2;
}

void Server::Release(int conn) {
    auto it = conns_.find(conn);
    if (it == conns_.end()) return;
    Conn& c = *it->second;
    c.AtTable = nullptr;
    c.Seat = -1;
    if (!c.Closing) {
        c.Closing = true;
        c.ClosingSince = Now();
    }
}

bool Server::RecordHand(const HandRow& row) { return store_->RecordHand(row); }
bool Server::ChargePenalty(const PenaltyRow& row) { return store_->ChargePenalty(row); }

}  // namespace tg::server
