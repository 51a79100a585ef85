// One table: four seats (people and bots) playing hand after hand on top of the rules engine,
// emitting every protocol message in the order the table client reads them, and relaying the
// chat of its people (bots now and then put in a built-in phrase). The table knows nothing of
// sockets: it talks to its connections through TableHost by connection id, and is driven by
// Tick(now) and OnPacket().
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/rules/banker_pull.h"
#include "server/rules/hand.h"
#include "server/rules/rule_settings.h"
#include "server/rules/settlement.h"
#include "server/store/accounts.h"
#include "wire/client_events.h"
#include "wire/messages.h"

namespace tg::server {

struct TableSettings {
    rules::RuleSettings Rules;
    int Bots = 3;             // seats filled by bots at every table
    int PaceMs = 800;         // bot think time
    bool Fast = false;        // no pacing: bots act at once, and never chat
    bool BotChat = true;      // bots now and then put in a built-in phrase (never when Fast)
    int GraceMs = 3000;       // added to a person's decision time before the seat is auto-played
    int ContinueSeconds = 12; // the client's own continue countdown
    int64_t MinCoins = 50;    // below this a person cannot sit on (--min-coins)
    // What a person who leaves during a hand pays (--leave-penalty); a bot plays the seat on.
    int64_t LeavePenalty = 200;
    // How long after its connection dropped a seat may still be rejoined. The client tries
    // every 3 s, 21 times: about 66 s. The seat is held for its person that long, across the
    // end of a hand and the continue cycle (played as a time-out would); a hand running when
    // the window runs out is played on to its end. Then the seat goes to a bot.
    int RejoinWindowMs = 66000;
    // Props tables: at the end of every hand the table sends the props notice with a bonus for
    // each seat (PropsBonusFor with this seed) and adds it to the balances of the hand.
    bool Props = false;
    uint64_t PropsSeed = 0;
    // Accounts whose clients are told that props are not allowed (UserInfo byte 255 in every
    // profile they receive); they get no bonus and their props records are not relayed.
    std::set<std::string> PropsForbidden;
};

class Table;

class TableHost {
 public:
    virtual ~TableHost() = default;
    // Everything the table sends a seat, whether or not a connection is there to take it:
    // the host passes it on, masked, to whoever watches that seat.
    virtual void Watched(const Table& table, int seat, const wire::PacketBytes& p) {
        (void)table, (void)seat, (void)p;
    }
    // Queues a packet for a connection (the host adds the session key and paces it).
    virtual void Deliver(int conn, const wire::PacketBytes& p) = 0;
    // How long until everything queued for the connection has been released.
    virtual int64_t BacklogMs(int conn) const = 0;
    // The connection still has more than a couple of packets waiting: the table holds its
    // next step so that no client falls behind.
    virtual bool Busy(int conn) const = 0;
    // The table lets go of a connection; it is closed once its queue has gone out.
    virtual void Release(int conn) = 0;
    virtual bool RecordHand(const HandRow& row) = 0;
    // Charges a person who left during a hand.
    virtual bool ChargePenalty(const PenaltyRow& row) {
        (void)row;
        return true;
    }
    virtual void Log(const std::string& line) = 0;
};

class Table {
 public:
    // What the people still at a table that closes are told (command 3).
    static inline const std::string kClosedText = "游戏桌已关闭，请回到大厅重新入座！";
    static constexpr int64_t kNoTime = std::numeric_limits<int64_t>::max();
    // At most this many chat lines of one seat in any kChatBurstMs; the rest are dropped.
    static constexpr int kChatBurstLines = 8;
    static constexpr int64_t kChatBurstMs = 4000;
    // At most this many props records of one seat in any kPropsBurstMs; the rest are dropped.
    static constexpr int kPropsBurstRecords = 16;
    static constexpr int64_t kPropsBurstMs = 4000;

    // The props bonus of a seat (index 0..3) for the table's hand number (from 1), in coins:
    // every other seat gets one, 100..500, which seats and how much turning with the hand.
    static int32_t PropsBonusFor(uint64_t seed, int handNumber, int seat);

    // Without a seed the table's deals and its bots' chat come from keys of the system's; with
    // one they are the same on every run (tests and simulations).
    Table(int64_t id, const TableSettings& settings, TableHost& host, std::optional<uint64_t> seed);

    int64_t Id() const { return id_; }
    bool Closed() const { return stage_ == Stage::Closed; }
    bool WaitingForPeople() const { return stage_ == Stage::Waiting; }
    // From the banker pull to the settlement: the clients send nothing but their moves then.
    bool PlayingHand() const { return HandRunning() || stage_ == Stage::Pull || stage_ == Stage::Throw; }
    // Seats a person who has just logged in (the login reply has gone out); -1 when full.
    int SeatPerson(int conn, const Account& account, uint16_t sessionKey, int64_t now);
    // A seated person's packet (anything but login and rejoin). True when it was a move the
    // table used; anything else (keep-alives, moves out of turn) counts towards a flood.
    bool OnPacket(int seat, const wire::PacketBytes& p, int64_t now);
    // The person's connection is gone; the seat is played automatically from now on.
    void OnDisconnect(int seat, int64_t now);
    // The seat of an account whose connection may come back, if the keys match; -1 when none
    // does. A seat that matches but comes back too late is -1 too, with the reason in whyNot.
    int SeatForRejoin(const std::string& account, uint32_t reconnectKey, uint16_t sessionKey,
                      int64_t now, std::string* whyNot = nullptr) const;
    // The account has logged in anew: the keys of its seats here are void, so no earlier
    // client of it can come back to one (the seat is played on, as for a dropped line).
    void EndSession(const std::string& account);
    // Hands the seat to a new connection and restores the hand for it.
    void Rejoin(int seat, int conn, int64_t now);
    uint16_t SessionKeyOf(int seat) const { return seats_[seat].SessionKey; }
    // Spectators (table_spectators.cpp). The seat of the person with this user number who is
    // still playing at this table, or -1.
    int SeatOfUser(uint64_t userKey) const;
    std::string AccountAt(int seat) const { return seats_[seat & 3].Profile.Name; }
    // What a spectator of the seat is sent on arrival: the running hand's table restore, the
    // four profiles (each with its own seat byte, the watched one with its user number), the
    // four names, and the four seat restores with every concealed tile masked.
    std::vector<wire::PacketBytes> SpectatorArrival(int seat) const;
    // What of a packet sent to the watched seat its spectators may see: nothing of the seat's
    // own concealed tiles, none of its offers, none of its own login or rejoin.
    static std::optional<wire::PacketBytes> ForSpectator(const wire::PacketBytes& p);
    int ConnOf(int seat) const { return seats_[seat].Conn; }

    void Tick(int64_t now);
    // When Tick next has something to do (now when blocked by a client's queue: the host
    // calls again once that queue moves).
    int64_t NextWake() const;
    int HandsPlayed() const { return handsPlayed_; }

 private:
    enum class Stage { Waiting, Seating, StartHand, Pull, Throw, Deal, Draw, Turn, Claims, EndHand,
                       Continue, Closed };
    enum class AwaitKind { None, Pull, Own, Claim, Continue };

    struct SeatState {
        bool Occupied = false;
        bool Bot = false;
        int Conn = -1;            // -1: no live connection
        bool Silent = false;      // timed out once; played at bot pace until it acts again
        bool Leaving = false;     // asked to leave, or gone between hands
        bool Ready = false;
        // Pressed continue by the table, for a held seat whose countdown ran out.
        bool ReadyByTable = false;
        // Between hands: when the seat's continue time is over (a live client presses by
        // then; a held seat is pressed for then). kNoTime: not waited for.
        int64_t ContinueBy = kNoTime;
        bool CoinsShort = false;
        // Left during a hand: a bot plays the seat to the end of the hand, which no longer
        // counts for the account; the seat is handed over between hands.
        bool LeftDuringHand = false;
        uint32_t ReconnectKey = 0;
        uint16_t SessionKey = 0;
        bool SessionEnded = false;  // the account logged in again: no rejoin takes this seat
        int64_t DisconnectedAt = -1;  // when the connection dropped; -1 while it is there
        // What the end of the last hand sent the seat while its line was down (the tiles laid
        // open, the tallies, the records, the hand-over status): a rejoin between hands gets it.
        std::vector<wire::PacketBytes> MissedHandEnd;
        bool RecordingHandEnd = false;
        bool MissedHandStart = false;  // its line was down when this hand started
        // When the seat's lines of the last kChatBurstMs were relayed, and whether lines of
        // the current burst are being dropped.
        std::deque<int64_t> ChatTimes;
        bool ChatDropping = false;
        // The same for props records, which have a limit of their own.
        std::deque<int64_t> PropsTimes;
        bool PropsDropping = false;
        Account Profile;
    };

    struct Await {
        AwaitKind Kind = AwaitKind::None;
        int Seat = -1;
        uint8_t Bits = 0;
        int64_t Deadline = 0;
        int Phase = 0;  // the pull offer's phase
        int OfferNumber = 1;
        int64_t HurryAt = kNoTime;  // a person still deciding by then may be hurried by a bot
    };

    // A built-in phrase a bot is going to say.
    struct BotLine {
        int Seat = -1;  // -1: none
        int Code = 0;
        int64_t At = 0;
    };

    bool Person(int s) const { return seats_[s].Occupied && !seats_[s].Bot; }
    bool BotsChat() const { return settings_.BotChat && !settings_.Fast; }
    bool Live(int s) const { return Person(s) && seats_[s].Conn >= 0; }
    // A person whose line is down but whose client may still come back within the rejoin
    // window: the seat is theirs until it has run out (or their keys were voided).
    bool Held(int s) const;
    int64_t HeldUntil(int s) const { return seats_[s].DisconnectedAt + settings_.RejoinWindowMs + 1; }
    int PeopleSeated() const;
    void Send(int s, const wire::PacketBytes& p);
    void SendAll(const wire::PacketBytes& p);
    bool Blocked() const;
    int64_t DecisionDeadline(int s, int seconds) const;
    void Log(const std::string& line);

    void Advance();
    void SendSeating(int to);
    wire::msg::UserProfile ProfileFor(int s, bool ready) const;
    void StartHand();
    void NextPull();
    void Throw();
    void Deal();
    void DrawStep();
    void OfferOwnTurn();
    void OfferClaims();
    void EndHand();
    // Between hands: the seats the table still waits for, and when; moves on once none is left.
    void AwaitContinue();
    void RejoinBetweenHands(int seat);
    void FinishContinue();
    // Tells the people still seated (command 3 with `text`) and lets them go.
    void CloseTable(const std::string& why, const std::string& text = kClosedText);

    // Decisions, whoever made them.
    void AnswerPull(int seat, bool yes);
    void DoDiscard(int seat, rules::TileCode tile);
    void DoWin(int seat);
    void DoConcealedKong(int seat, rules::TileCode tile);
    void DoAddedKong(int seat, rules::TileCode tile);
    void DoPung(int seat);
    void DoDiscardKong(int seat);
    void DoPassClaim(int seat);
    void MarkReady(int seat);
    void ActForSeat();  // a bot's move, or a person's when the time ran out
    void ResendOffer(int seat);
    void LeaveDuringHand(int seat);

    void Handle(int seat, const wire::PacketBytes& p, int64_t now);
    // A person's commands, each once it has been read from its packet.
    void OnDiscardRequest(int seat, const wire::client::DiscardRequest& c);
    void OnPass(int seat);
    void OnClaim(int seat, const wire::client::Claim& c);
    void OnPullAnswer(int seat, const wire::client::PullAnswer& c);
    void OnContinue(int seat);
    void OnLeave(int seat);
    // Chat: a person's line relayed to the table, and what the bots put in.
    void RelayChat(int seat, const wire::client::Chat& line);
    // Props: a seat's props record relayed to the table, and the notice and bonuses of a hand.
    void RelayProps(int seat, const wire::client::PropsRecord& record);
    bool PropsForbiddenFor(int s) const;
    std::array<int32_t, 4> PropsBonuses() const;
    int64_t HurryTime(int s) const;
    int RandomBot();
    void BotChatter();
    int64_t BotChatterWake() const;
    void SayPhrase(int seat, int code);
    bool HandRunning() const;
    void SendRestore(int to);
    // The restore as packets; concealed tiles are shown only to seat `to` (-1: to nobody).
    std::vector<wire::PacketBytes> RestorePackets(int to, std::array<std::vector<wire::msg::RestoreTile>, 4>& tiles,
                                                  std::array<std::size_t, 4>& discards) const;
    void LogRestore(int to, int seat, const std::vector<wire::msg::RestoreTile>& tiles,
                    std::size_t discards);

    int64_t id_;
    TableSettings settings_;
    TableHost& host_;
    rules::Rng rng_;
    int64_t now_ = 0;
    Stage stage_ = Stage::Waiting;
    int64_t wake_ = 0;
    Await await_;
    std::array<SeatState, 4> seats_{};

    int banker_ = 0;
    bool bankerStays_ = false;
    rules::BankerPull pull_;
    rules::HandSetup setup_;
    std::unique_ptr<rules::Hand> hand_;
    std::array<std::vector<rules::TileCode>, 4> dealt_{};
    rules::TileCode lastDrawn_ = 0;
    int handsPlayed_ = 0;
    uint64_t moves_ = 0;

    // The bots' chat draws from its own generator: what they say and when tells nothing of the
    // deals, and a chat line never changes one.
    rules::Rng chatRng_;
    bool lastLineByBot_ = false;  // the table's last chat line was a bot's
    BotLine botLine_;
};

}  // namespace tg::server
