// The game server's network side: one epoll loop on one thread serving every connection and
// every table. Each connection has a paced send queue so that no table client, which reads one
// packet per 50 ms and pauses for its animations, falls behind its 128-packet receive ring.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/net/hold_back.h"
#include "server/store/account_store.h"
#include "server/table/table.h"
#include "wire/hmac.h"
#include "wire/messages.h"
#include "wire/packet.h"

namespace tg::server {

struct ServerSettings {
    std::string Bind = "127.0.0.1";
    int Port = 0;                 // 0: any free port (see Server::Port)
    std::string StateDir;
    std::string Secret;           // never logged
    int64_t KeyLifetimeSeconds = wire::kDefaultKeyLifetimeSeconds;  // --key-lifetime: how far ahead
                                  // a login key may expire; one that has expired is refused
    int64_t DefaultCoins = 10000;
    // --store: a postgresql:// URI (several servers share the accounts), or empty for the SQLite
    // file accounts.sqlite in StateDir. The password comes from StorePasswordFile or libpq's
    // environment (PGPASSWORD), never from the URI.
    std::string Store;
    std::string StorePasswordFile;
    std::string ServerId;         // who holds this server's sessions; empty: see StoreOptions
    int SessionLeaseSeconds = 60; // a crashed server's users are free again after this long
    TableSettings Table;
    int SendGapMs = 60;           // at least this long between two packets to one client
    // The pause after a packet that starts a show on the table (dice, a discard flying), in
    // percent of the table's own time for it: --pause-percent, for tables that run quicker.
    int PausePercent = 100;
    int MaxConnections = 1000;    // --max-connections; more are closed when accepted
    int LoginTimeoutMs = 15000;   // a connection that has not logged in by then is closed
    int SilenceTimeoutMs = 60000; // a seated client that sends nothing (not even keep-alives),
                                  // counted from the end of the hand its last packet came in
    int FloodLimit = 200;         // unused packets per 5 s window; more closes the connection
    // A client that does not read: the bytes released to it that it has not taken (those the
    // server could not send yet, and those the system holds beyond the client's receive window)
    // are capped; past the cap the connection is closed. Checked at every send and once a second.
    // 0: 64 KiB, or 16 MiB with fast tables, where nothing is paced and a test's client may read
    // a whole game late.
    std::size_t SendQueueLimitBytes = 0;
    // Wrong login keys from one address: this many are checked freely; each one after them
    // refuses every login from the address for a time that doubles (from 1 s, at most
    // LoginHoldMaxMs). Failures are forgotten 10 minutes after the last one.
    int FreeLoginFailures = 5;
    int LoginHoldMaxMs = 60000;
    // Rejoins with wrong keys (the login key, the seat's reconnect or session key) count apart
    // from logins, by address and by account, with the same growth. They never keep a rejoin
    // with the right keys out: a wrong one past the free ones is refused as always, but its
    // answer waits until the hold is over, so that guesses come no faster than the holds allow.
    // At most MaxHeldRejoins such answers wait for one address; a rejoin from an address with
    // that many waiting is closed unread.
    int FreeRejoinFailures = 5;
    int RejoinHoldMaxMs = 60000;
    int MaxHeldRejoins = 16;
    // Refused logins and rejoins are logged at most one line per address in this long.
    int64_t RefusalLogMs = 60000;
    // --seed: the games follow from it (tests and simulations); unset, each table's generator
    // takes a key of its own from the system.
    std::optional<uint64_t> Seed;
    bool LogActions = false;      // log every move a person's packet made (tests hold it to the client)
};

class Server : private TableHost {
 public:
    explicit Server(ServerSettings settings);
    ~Server() override;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens the database and the listening socket; false with a reason on failure.
    bool Start(std::string* error);
    int Port() const { return port_; }
    // Runs until `stop` becomes true.
    void Run(const std::atomic<bool>& stop);
    // One turn of the loop: waits at most maxWaitMs for the network.
    void RunOnce(int maxWaitMs);

    std::size_t ConnectionCount() const { return conns_.size(); }
    std::size_t TableCount() const { return tables_.size(); }

 private:
    struct Queued {
        wire::PacketBytes Bytes;
        int PauseMs = 0;
    };
    struct Conn {
        int Fd = -1;
        int Id = 0;
        std::vector<uint8_t> In;
        std::deque<Queued> Paced;
        std::vector<uint8_t> Out;
        std::size_t OutAt = 0;
        int64_t NextRelease = 0;
        int64_t ConnectedAt = 0;
        int64_t LastReceived = 0;
        // A seated client sends nothing but its moves during a hand, and none at all once the
        // table plays its seat after a time-out. So each packet also covers the silence until
        // the end of the hand it came in (or of the next one, between hands): the silence
        // limit then counts from when that hand's last packet has gone out to the client.
        // kNoCover, kCoverPending (a packet came, no hand seen yet), or the table's count of
        // finished hands while the covering hand is on.
        static constexpr int kNoCover = -2;
        static constexpr int kCoverPending = -1;
        int CoverHand = kNoCover;
        int64_t CoveredUntil = 0;
        int64_t WindowStart = 0;
        int WindowCount = 0;
        bool LoggedIn = false;
        bool Closing = false;     // close once everything queued has gone out
        int64_t ClosingSince = 0;
        uint32_t Addr = 0;         // the peer's IPv4 address, network order
        bool Overflowed = false;   // its send queue reached the cap: closed at the end of the turn
        bool WantWrite = false;
        uint16_t SessionKey = 0;
        std::string Account;
        Table* AtTable = nullptr;
        int Seat = -1;
        // A spectator follows the seat Seat of AtTable; it sits nowhere and plays nothing.
        bool Spectator = false;
        uint64_t WatchedUser = 0;
        std::string WatchedAccount;
        bool HoldsSession = false;  // this connection's login claimed its name in the store
        // A wrong rejoin whose refusal waits for the hold-back (nothing more is read from it).
        bool Refused = false;      // its login or rejoin was refused (and logged, or counted)
        bool RefusalHeld = false;
        int64_t RefuseAt = 0;
    };

    // TableHost
    void Deliver(int conn, const wire::PacketBytes& p) override;
    void Watched(const Table& table, int seat, const wire::PacketBytes& p) override;
    int64_t BacklogMs(int conn) const override;
    bool Busy(int conn) const override;
    void Release(int conn) override;
    bool RecordHand(const HandRow& row) override;
    bool ChargePenalty(const PenaltyRow& row) override;
    void Log(const std::string& line) override;

    int64_t Now() const;
    void Accept();
    void ReadFrom(Conn& c);
    bool HandlePacket(Conn& c, const wire::PacketBytes& p);
    void HandleLogin(Conn& c, const wire::PacketBytes& p);
    void HandleSpectatorLogin(Conn& c, const wire::msg::LoginFields& login);
    // The time a login key is held to: its window for a first login, none for a rejoin.
    wire::KeyWindow KeyWindowFor(const wire::msg::LoginFields& login) const;
    // Ends the watch of spectators whose player has gone (or whose table closed) with the
    // player's leave notice, before the table may be dropped.
    void EndWatches();
    void Flush(Conn& c);
    void ReleasePaced(Conn& c);
    // pauseMs < 0: the pause the packet's command calls for.
    void Enqueue(Conn& c, const wire::PacketBytes& p, int pauseMs = -1);
    void CloseConn(Conn& c, const std::string& why);
    void UpdateInterest(Conn& c);
    void Housekeeping();
    void GuardTable(Table& t, const char* where, const std::exception& e);
    Table& TableForNewcomer();
    int NextTimeoutMs(int maxWaitMs) const;

    ServerSettings settings_;
    std::unique_ptr<AccountStore> store_;
    int64_t sessionsRenewedAt_ = 0;
    // Names whose last connection here closed, and when to give them up in the store.
    std::map<std::string, int64_t> sessionReleases_;
    int listenFd_ = -1;
    // Held open so that, out of descriptors, a pending connection can still be taken and closed
    // (else the listening socket stays readable and the loop spins).
    int reserveFd_ = -1;
    int epollFd_ = -1;
    int port_ = 0;
    // The loop's pass over every table and queue: when it last ran (ms), whether one is due at
    // the next millisecond, and when Housekeeping last ran.
    int64_t lastPassAt_ = 0;
    bool passPending_ = false;
    int64_t housekeptAt_ = 0;
    int nextConnId_ = 1;
    int64_t nextTableId_ = 1;
    std::map<int, std::unique_ptr<Conn>> conns_;
    std::vector<std::unique_ptr<Table>> tables_;
    uint64_t seedCounter_ = 0;
    std::set<const Table*> broken_;  // closed after an error, removed at the end of the turn
    std::set<int> spectators_;       // connection ids
    // Wrong login keys by peer address, and wrong rejoins by address and by account (see
    // ServerSettings::FreeLoginFailures and FreeRejoinFailures).
    HoldBack<uint32_t> loginFailures_;
    HoldBack<uint32_t> rejoinFailuresByAddress_;
    HoldBack<std::string> rejoinFailuresByAccount_;
    std::map<uint32_t, int> heldRejoins_;  // refusals waiting, by address
    RefusalLog refusals_;
    int64_t nextFailurePrune_ = 0;
    int64_t nextUnreadCheck_ = 0;
    // True (and the login refused) while the connection's address is held back.
    bool LoginHeldBack(Conn& c);
    void NoteWrongKey(const Conn& c);
    void HandleRejoin(Conn& c, const wire::msg::LoginFields& login, bool loginKeyOk);
    // Refuses a login or rejoin: the reply goes out (at once, or at `at`) and the connection
    // closes after it; the log hears of it through refusals_. `kind` names it in the counts.
    void Refuse(Conn& c, const wire::PacketBytes& reply, const std::string& kind, const std::string& line,
                int64_t at = 0);
    std::string AddressOf(const Conn& c) const;
    // A new login of an account ends whatever session it had here: its other connections and
    // the keys of its seats, so that none of them can be rejoined.
    void EndEarlierSessions(const Conn& c);
};

}  // namespace tg::server
