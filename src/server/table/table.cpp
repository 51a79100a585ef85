#include "server/table/table.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string_view>

#include "server/rules/bot.h"
#include "wire/cp936.h"

namespace tg::server {

namespace msg = wire::msg;
namespace ClaimBit = rules::ClaimBit;
using rules::Hand;
using rules::TileCode;

namespace {

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

uint64_t NonNegative(int64_t v) { return v < 0 ? 0 : static_cast<uint64_t>(v); }

// The concealed tiles of a seat in hand order, the winning tile last for the winner (the
// client turns the last revealed tile of the winner face up on its own).
std::vector<TileCode> ConcealedList(const rules::SeatHand& seat, TileCode last) {
    std::vector<TileCode> out;
    rules::TileCounts counts = seat.Concealed;
    const int lastKind = last ? rules::KindOf(last) : -1;
    if (lastKind >= 0 && counts[lastKind] > 0) --counts[lastKind];
    for (int k = 0; k < rules::KindCount; ++k)
        for (int n = 0; n < counts[k]; ++n) out.push_back(rules::CodeOf(k));
    if (lastKind >= 0 && seat.Concealed[lastKind] > 0) out.push_back(last);
    return out;
}

// The table client's built-in chat phrases by code (code 4 is never sent), in UTF-8.
constexpr std::array<std::string_view, 16> kPhrases = {
    "",
    "想跑了是吧,全国都解放了!",
    "别磨叽了,快打!",
    "要不我先睡一觉?",
    "",
    "快点!",
    "愣嘛神,相面了?",
    "嘛钱不钱的，乐呵乐呵得了!",
    "打大不打小，打小胡不了!",
    "水上后门 -都是对儿!",
    "满把十三不靠!",
    "全是字儿了!",
    "混都浆了!",
    "会玩吗?净放生张!",
    "吊了?",
    "还玩吗?别过话!",
};
// What bots say. They judge nobody's hand, so only the phrases that fit any moment: an answer
// to a person's line, and a hurry for a person who takes long.
constexpr std::array<int, 6> kReplyCodes = {1, 3, 6, 7, 8, 15};
constexpr std::array<int, 2> kHurryCodes = {5, 2};
constexpr uint64_t kReplyOneIn = 3;       // a person's line gets a bot's answer one time in three
constexpr int64_t kReplyDelayMs = 1200;   // ... after 1.2 s and up to kReplyJitterMs more
constexpr uint64_t kReplyJitterMs = 600;
constexpr int64_t kHurryAfterMs = 10000;  // a person deciding this long may be hurried
constexpr uint64_t kHurryOneIn = 2;       // ... one time in two
// Under a fixed seed, the streams of one table: its deals and the bots' chat. A chat line never
// changes a deal.
constexpr uint64_t kDealStream = 0;
constexpr uint64_t kChatStream = 1;

}  // namespace

Table::Table(int64_t id, const TableSettings& settings, TableHost& host, std::optional<uint64_t> seed)
    : id_(id),
      settings_(settings),
      host_(host),
      rng_(seed ? rules::Rng(*seed, kDealStream) : rules::Rng::FromSystem()),
      chatRng_(seed ? rules::Rng(*seed, kChatStream) : rules::Rng::FromSystem()) {
    const int bots = std::clamp(settings_.Bots, 0, 3);
    // Bots take the highest seats, so the first person is seat 0 and sees the bots to the
    // right, opposite and left.
    for (int s = 4 - bots; s < 4; ++s) {
        SeatState& seat = seats_[s];
        seat.Occupied = true;
        seat.Bot = true;
        seat.Profile.Name = "#bot" + std::to_string(s);
        seat.Profile.Nickname = "电脑" + std::to_string(s);
        seat.Profile.Sex = s % 2;
        seat.Profile.HeadCode = (s % 2 ? "m" : "w") + std::to_string(s + 1);
        seat.Profile.Location = "天津";
        seat.Profile.Coins = 100000;
        seat.Profile.Points = 1000;
        seat.Profile.LevelTitle = "机器人";
        seat.Profile.Badge = "电脑";
        seat.Profile.UserKey = 0;
    }
}

int Table::PeopleSeated() const {
    int n = 0;
    for (int s = 0; s < 4; ++s)
        if (Person(s) && !seats_[s].Leaving) ++n;
    return n;
}

void Table::Log(const std::string& line) { host_.Log("table " + std::to_string(id_) + ": " + line); }

void Table::Send(int s, const wire::PacketBytes& p) {
    host_.Watched(*this, s, p);
    if (seats_[s].RecordingHandEnd) seats_[s].MissedHandEnd.push_back(p);
    if (Live(s)) host_.Deliver(seats_[s].Conn, p);
}

bool Table::Held(int s) const {
    const SeatState& st = seats_[s];
    return Person(s) && !st.Leaving && !st.SessionEnded && st.Conn < 0 && st.DisconnectedAt >= 0 &&
           now_ < HeldUntil(s);
}

void Table::SendAll(const wire::PacketBytes& p) {
    for (int s = 0; s < 4; ++s) Send(s, p);
}

bool Table::Blocked() const {
    for (int s = 0; s < 4; ++s)
        if (Live(s) && host_.Busy(seats_[s].Conn)) return true;
    return false;
}

int64_t Table::DecisionDeadline(int s, int seconds) const {
    const SeatState& seat = seats_[s];
    if (seat.Bot) return now_ + (settings_.Fast ? 0 : settings_.PaceMs);
    // Nobody is there to answer: play the seat at bot pace until its client acts again.
    if (seat.Conn < 0 || seat.Silent) return now_ + (settings_.Fast ? 0 : settings_.PaceMs);
    return now_ + host_.BacklogMs(seat.Conn) + int64_t{seconds} * 1000 + settings_.GraceMs;
}

int Table::SeatPerson(int conn, const Account& account, uint16_t sessionKey, int64_t now) {
    now_ = now;
    if (stage_ != Stage::Waiting) return -1;
    for (int s = 0; s < 4; ++s) {
        if (seats_[s].Occupied) continue;
        SeatState& seat = seats_[s];
        seat = SeatState{};
        seat.Occupied = true;
        seat.Conn = conn;
        seat.Profile = account;
        seat.SessionKey = sessionKey;
        // The key a dropped connection comes back with: from the system, never from the deals'
        // generator, so that knowing it tells nothing about the wall (and the wall nothing
        // about it).
        do seat.ReconnectKey = rules::SystemRandom<uint32_t>();
        while (seat.ReconnectKey == 0);
        Log("seat " + std::to_string(s) + " taken by " + account.Name);
        bool full = true;
        for (const SeatState& other : seats_) full = full && other.Occupied;
        if (full) {
            banker_ = static_cast<int>(rng_.Below(4));
            stage_ = Stage::Seating;
            wake_ = now_;
        }
        return s;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// The course of the table

void Table::Tick(int64_t now) {
    now_ = now;
    if (stage_ != Stage::Closed) BotChatter();
    // A bounded number of steps per call keeps one table from starving the others.
    // The clock is read before the clients' queues: the server ticks every table on each turn
    // of its loop, and most of them have nothing due.
    for (int guard = 0; guard < 64; ++guard) {
        if (stage_ == Stage::Closed || stage_ == Stage::Waiting) return;
        const bool awaiting = await_.Kind != AwaitKind::None;
        if (now_ < (awaiting ? await_.Deadline : wake_)) return;
        if (!settings_.Fast && Blocked()) return;
        if (awaiting) {
            ActForSeat();
            continue;
        }
        Advance();
    }
}

int64_t Table::NextWake() const {
    if (stage_ == Stage::Closed) return kNever;
    const int64_t chatter = BotChatterWake();
    if (stage_ == Stage::Waiting) return chatter;
    const int64_t due = await_.Kind != AwaitKind::None ? await_.Deadline : wake_;
    if (due >= chatter) return chatter;
    // While a client still has paced packets to take, its queue's release wakes the loop;
    // waking for the table meanwhile would only spin. A time still ahead of the last tick is
    // kept without asking the queues: at worst it wakes the loop once, and the tick then finds
    // the table blocked.
    if (due > now_ || settings_.Fast || !Blocked()) return due;
    return chatter;
}

void Table::Advance() {
    wake_ = now_;
    switch (stage_) {
        case Stage::Seating:
            for (int s = 0; s < 4; ++s) SendSeating(s);
            stage_ = Stage::StartHand;
            break;
        case Stage::StartHand: StartHand(); break;
        case Stage::Pull: NextPull(); break;
        case Stage::Throw: Throw(); break;
        case Stage::Deal: Deal(); break;
        case Stage::Draw: DrawStep(); break;
        case Stage::EndHand: EndHand(); break;
        case Stage::Continue: FinishContinue(); break;
        default: break;
    }
}

msg::UserProfile Table::ProfileFor(int s, bool ready) const {
    const Account& a = seats_[s].Profile;
    msg::UserProfile u;
    u.Nickname = wire::Utf8ToCp936(a.Nickname);
    u.HeadCode = a.HeadCode;
    u.Sex = static_cast<uint8_t>(a.Sex ? 1 : 0);
    u.Location = wire::Utf8ToCp936(a.Location);
    u.Points = NonNegative(a.Points);
    u.Credit = NonNegative(a.Credit);
    u.Coins = NonNegative(a.Coins);
    u.LevelTitle = wire::Utf8ToCp936(a.LevelTitle);
    u.Logins = static_cast<uint32_t>(NonNegative(a.Logins));
    u.Disconnects = static_cast<uint32_t>(NonNegative(a.Disconnects));
    u.Wins = static_cast<uint32_t>(NonNegative(a.Wins));
    u.Losses = static_cast<uint32_t>(NonNegative(a.Losses));
    u.AccountId = a.Name;
    u.Badge = wire::Utf8ToCp936(a.Badge);
    u.Ready = ready;
    u.UserKey = NonNegative(a.UserKey);
    u.DiceDoubling = settings_.Rules.DiceDoubling;
    return u;
}

// Four names, then the receiver's own profile (seat byte 15), then the other three.
void Table::SendSeating(int to) {
    if (!Live(to)) return;
    for (int s = 0; s < 4; ++s) Send(to, msg::SeatName(msg::MaskOf(s), seats_[s].Profile.Name));
    // A client that may not use props is told so in every profile it receives (and nobody
    // else is: the client switches its props off on any profile that says so).
    const bool noProps = PropsForbiddenFor(to);
    msg::UserProfile own = ProfileFor(to, false);
    own.PropsForbidden = noProps;
    Send(to, msg::UserInfo(15, own));
    for (int i = 1; i < 4; ++i) {
        const int s = (to + i) % 4;
        msg::UserProfile other = ProfileFor(s, false);
        other.PropsForbidden = noProps;
        Send(to, msg::UserInfo(msg::MaskOf(s), other));
    }
}

void Table::StartHand() {
    for (SeatState& seat : seats_) {
        seat.Ready = seat.ReadyByTable = false;
        seat.ContinueBy = kNoTime;
        // A client that comes back in this hand is restored to it; the last hand's end is past.
        seat.MissedHandEnd.clear();
        seat.MissedHandStart = !seat.Bot && seat.Conn < 0;
    }
    setup_ = rules::HandSetup{};
    setup_.Banker = banker_;
    setup_.StartDice = rules::RollDice(rng_);
    setup_.IndicatorA = rules::RollDie(rng_);
    setup_.IndicatorB = rules::RollDie(rng_);
    Log("hand " + std::to_string(handsPlayed_ + 1) + " starts, banker " + std::to_string(banker_));
    for (int s = 0; s < 4; ++s)
        Send(s, msg::TableStatusStarted(msg::MaskOf(banker_), seats_[s].ReconnectKey));
    const auto& d = setup_.StartDice;
    SendAll(msg::HandStart(msg::MaskOf(banker_), {d.D1, d.D2, d.D3, d.D4},
                           settings_.Rules.DiceDoubling));
    // Pulling comes after HandStart: the client forgets the pull states of the last hand when
    // a hand starts, and needs this hand's to word the settlement.
    pull_.StartHand(banker_, bankerStays_);
    stage_ = settings_.Rules.BankerPulling ? Stage::Pull : Stage::Throw;
}

void Table::NextPull() {
    const auto offer = pull_.NextOffer();
    if (!offer) {
        stage_ = Stage::Throw;
        return;
    }
    await_ = Await{};
    await_.Kind = AwaitKind::Pull;
    await_.Seat = offer->Seat;
    await_.Phase = offer->Phase;
    await_.OfferNumber = offer->OfferNumber;
    await_.Deadline = DecisionDeadline(offer->Seat, settings_.Rules.PullSeconds);
    await_.HurryAt = HurryTime(offer->Seat);
    Send(offer->Seat, msg::BankerPull(msg::MaskOf(offer->Seat), offer->Phase, false));
}

void Table::AnswerPull(int seat, bool yes) {
    ++moves_;
    await_ = Await{};
    const rules::PullNotice notice = pull_.Answer(seat, yes);
    SendAll(msg::BankerPull(msg::MaskOf(seat), notice.Phase, notice.Yes != 0));
    stage_ = Stage::Pull;
    wake_ = now_;
}

void Table::Throw() {
    rules::Wall wall = rules::Wall::Shuffled(rng_);
    // The engine deals inside the hand; the same deal on a copy of the wall gives each seat's
    // tiles in the order they leave the wall.
    rules::Wall copy = wall;
    copy.Open(setup_.Banker, setup_.StartDice);
    copy.TurnIndicator(setup_.IndicatorA, setup_.IndicatorB);
    dealt_ = rules::DealHands(copy, setup_.Banker);
    hand_ = std::make_unique<Hand>(std::move(wall), setup_);
    const auto& wild = hand_->Wild();
    SendAll(msg::WildcardThrow(setup_.IndicatorA, setup_.IndicatorB, wild.Next, wild.Indicator));
    stage_ = Stage::Deal;
}

void Table::Deal() {
    for (int s = 0; s < 4; ++s) {
        std::array<uint8_t, 12> twelve{};
        for (int i = 0; i < 12; ++i) twelve[i] = dealt_[s][i];
        Send(s, msg::DealTiles(msg::MaskOf(s), twelve));
    }
    // The thirteenth tiles, banker first; each client learns only its own.
    for (int k = 0; k < 4; ++k) {
        const int s = (banker_ + k) % 4;
        for (int to = 0; to < 4; ++to) Send(to, msg::DrawTile(msg::MaskOf(s), to == s ? dealt_[s][12] : 0));
    }
    stage_ = Stage::Draw;
}

void Table::DrawStep() {
    const int seat = hand_->Turn();
    const TileCode tile = hand_->Draw();
    if (tile == 0) {
        stage_ = Stage::EndHand;
        return;
    }
    lastDrawn_ = tile;
    for (int to = 0; to < 4; ++to) Send(to, msg::DrawTile(msg::MaskOf(seat), to == seat ? tile : 0));
    OfferOwnTurn();
}

void Table::OfferOwnTurn() {
    const int seat = hand_->Turn();
    stage_ = Stage::Turn;
    const uint8_t options =
        hand_->CurrentPhase() == Hand::Phase::Act ? hand_->OwnTurnOptions() : uint8_t{0};
    await_ = Await{};
    await_.Kind = AwaitKind::Own;
    await_.Seat = seat;
    await_.Bits = options ? static_cast<uint8_t>(options | ClaimBit::Pass) : uint8_t{0};
    await_.Deadline = DecisionDeadline(seat, settings_.Rules.TurnSeconds);
    await_.HurryAt = HurryTime(seat);
    Send(seat, msg::ClaimOffer(msg::MaskOf(seat), await_.Bits, settings_.Rules.TurnSeconds));
}

void Table::OfferClaims() {
    const int from = hand_->LastDiscarder();
    for (int i = 1; i < 4; ++i) {
        const int seat = (from + i) % 4;
        const uint8_t options = hand_->ClaimOptions(seat);
        if (!options) continue;
        stage_ = Stage::Claims;
        await_ = Await{};
        await_.Kind = AwaitKind::Claim;
        await_.Seat = seat;
        await_.Bits = static_cast<uint8_t>(options | ClaimBit::Pass);
        await_.Deadline = DecisionDeadline(seat, settings_.Rules.ClaimSeconds);
        await_.HurryAt = HurryTime(seat);
        Send(seat, msg::ClaimOffer(msg::MaskOf(seat), await_.Bits, settings_.Rules.ClaimSeconds));
        return;
    }
    hand_->PassClaims();
    stage_ = Stage::Draw;
    wake_ = now_;
}

void Table::DoDiscard(int seat, TileCode tile) {
    ++moves_;
    const bool notDrawn = !(hand_->CurrentPhase() == Hand::Phase::Act && tile == lastDrawn_);
    await_ = Await{};
    const bool chan = hand_->Discard(tile);
    SendAll(msg::Discard(msg::MaskOf(seat), tile, chan, notDrawn));
    OfferClaims();
}

void Table::DoWin(int seat) {
    ++moves_;
    await_ = Await{};
    const rules::WinEvaluation win = hand_->Win();
    const auto flags = rules::EncodeWinFlags(win.WinTerms);
    SendAll(msg::MeldNotice(msg::MaskOf(seat), 128, lastDrawn_, lastDrawn_, lastDrawn_, flags));
    Log("seat " + std::to_string(seat) + " wins " + rules::TermText(win.WinTerms) + " " +
        std::to_string(win.Value) + " units");
    stage_ = Stage::EndHand;
    wake_ = now_;
}

void Table::DoConcealedKong(int seat, TileCode tile) {
    ++moves_;
    await_ = Await{};
    hand_->ConcealedKong(tile);
    SendAll(msg::MeldNotice(msg::MaskOf(seat), ClaimBit::ConcealedKong, tile, tile, tile, {}));
    stage_ = Stage::Draw;
    wake_ = now_;
}

void Table::DoAddedKong(int seat, TileCode tile) {
    ++moves_;
    await_ = Await{};
    hand_->AddedKong(tile);
    SendAll(msg::MeldNotice(msg::MaskOf(seat), ClaimBit::AddedKong, tile, tile, tile, {}));
    stage_ = Stage::Draw;
    wake_ = now_;
}

void Table::DoPung(int seat) {
    ++moves_;
    await_ = Await{};
    const TileCode tile = hand_->LastDiscard();
    hand_->Pung(seat);
    SendAll(msg::MeldNotice(msg::MaskOf(seat), ClaimBit::Pung, tile, tile, tile, {}));
    OfferOwnTurn();
}

void Table::DoDiscardKong(int seat) {
    ++moves_;
    await_ = Await{};
    const TileCode tile = hand_->LastDiscard();
    hand_->DiscardKong(seat);
    SendAll(msg::MeldNotice(msg::MaskOf(seat), ClaimBit::DiscardKong, tile, tile, tile, {}));
    stage_ = Stage::Draw;
    wake_ = now_;
}

void Table::DoPassClaim(int /*seat*/) {
    ++moves_;
    await_ = Await{};
    // Our rules give at most one seat a claim on a discard, so a pass ends the claims.
    hand_->PassClaims();
    stage_ = Stage::Draw;
    wake_ = now_;
}

// A bot's move, or the automatic answer for a person whose time ran out: pass on every offer,
// throw the drawn tile, continue after a hand, no to banker pulling.
void Table::ActForSeat() {
    const int seat = await_.Seat;
    SeatState& st = seats_[seat];
    const bool bot = st.Bot || st.LeftDuringHand;
    if (!bot && st.Conn >= 0 && !st.Silent && await_.Kind != AwaitKind::Continue) {
        st.Silent = true;
        Log("seat " + std::to_string(seat) + " did not answer in time; played automatically");
    }
    switch (await_.Kind) {
        case AwaitKind::Pull: {
            bool yes = false;
            if (bot) {
                const uint64_t oneIn = await_.Phase == 5 ? 2 : (await_.OfferNumber == 1 ? 4 : 3);
                yes = rng_.Below(oneIn) == 0;
            }
            AnswerPull(seat, yes);
            break;
        }
        case AwaitKind::Own: {
            if (bot) {
                if (hand_->CanWin()) return DoWin(seat);
                const auto concealed = hand_->ConcealedKongTiles();
                if (!concealed.empty()) return DoConcealedKong(seat, concealed.front());
                const auto added = hand_->AddedKongTiles();
                if (!added.empty()) return DoAddedKong(seat, added.front());
            }
            const auto& concealed = hand_->Seat(seat).Concealed;
            TileCode tile = 0;
            if (!bot && hand_->CurrentPhase() == Hand::Phase::Act && lastDrawn_ &&
                concealed[rules::KindOf(lastDrawn_)] > 0)
                tile = lastDrawn_;
            if (!tile) tile = rules::bot::ChooseDiscard(concealed, hand_->Wild());
            DoDiscard(seat, tile);
            break;
        }
        case AwaitKind::Claim: {
            const uint8_t options = hand_->ClaimOptions(seat);
            if (bot && (options & ClaimBit::DiscardKong)) return DoDiscardKong(seat);
            if (bot && (options & ClaimBit::Pung) &&
                rules::bot::WantsPung(hand_->Seat(seat).Concealed, hand_->LastDiscard()))
                return DoPung(seat);
            DoPassClaim(seat);
            break;
        }
        case AwaitKind::Continue:
            // Someone's continue time is over, or a held seat's window.
            AwaitContinue();
            break;
        case AwaitKind::None: break;
    }
}

void Table::EndHand() {
    ++handsPlayed_;
    // Whatever of the hand's end goes to a seat whose line is down is kept for its rejoin.
    for (int s = 0; s < 4; ++s) {
        seats_[s].MissedHandEnd.clear();
        seats_[s].RecordingHandEnd = Held(s);
    }
    const rules::HandOutcome outcome = rules::OutcomeOf(*hand_, pull_.States());
    const auto settled = rules::Settle(outcome, settings_.Rules);
    const int winner = outcome.Winner;

    // Every seat's concealed tiles, four to a message; the client ignores its own.
    for (int s = 0; s < 4; ++s) {
        const auto tiles = ConcealedList(hand_->Seat(s), s == winner ? lastDrawn_ : 0);
        for (std::size_t at = 0; at < tiles.size(); at += 4) {
            const std::size_t n = std::min<std::size_t>(4, tiles.size() - at);
            const auto p = msg::RevealHands(msg::MaskOf(s), std::span(tiles).subspan(at, n));
            for (int to = 0; to < 4; ++to)
                if (to != s) Send(to, p);
        }
    }
    // A props table's notice goes out before the tallies: the client decides whether its
    // props component shows the end of the hand (chests, prize count) right after it has
    // dispatched the fourth SettlementRecord, and only a notice dispatched before that counts.
    std::array<int32_t, 4> propsBonus{};
    if (settings_.Props) {
        propsBonus = PropsBonuses();
        msg::PropsNoticeFields notice;
        notice.HandNumber = static_cast<uint32_t>(handsPlayed_);
        notice.Bonus = propsBonus;
        SendAll(msg::PropsNotice(notice));
        Log("hand " + std::to_string(handsPlayed_) + " props bonuses " + std::to_string(propsBonus[0]) + " " +
            std::to_string(propsBonus[1]) + " " + std::to_string(propsBonus[2]) + " " +
            std::to_string(propsBonus[3]));
    }
    for (int s = 0; s < 4; ++s) {
        msg::TallyFields f;
        f.RoundValue = Clamp32(settled[s].Coins);
        f.Subtotal = Clamp32(settled[s].Subtotal);
        f.Drawn = outcome.Drawn;
        SendAll(msg::SeatTally(msg::MaskOf(s), f));
    }
    // Balances first, so that the level titles and coins are those after the hand.
    HandRow row;
    row.TableId = id_;
    row.HandNumber = handsPlayed_;
    row.Banker = banker_;
    row.Winner = winner;
    row.Drawn = outcome.Drawn;
    for (int s = 0; s < 4; ++s) {
        row.Seats[s].CoinsChange = settled[s].Coins;
        row.Seats[s].RoundValue = settled[s].Coins;
        row.Seats[s].PropsBonus = propsBonus[s];
        // A seat its person left during the hand was played by a bot: not the account's hand.
        if (Person(s) && !seats_[s].LeftDuringHand) row.Seats[s].Name = seats_[s].Profile.Name;
    }
    if (!host_.RecordHand(row)) Log("could not store hand " + std::to_string(handsPlayed_));
    for (int s = 0; s < 4; ++s) {
        Account& a = seats_[s].Profile;
        const int64_t change = settled[s].Coins;
        if (seats_[s].Bot || seats_[s].LeftDuringHand) continue;
        a.Coins += change + propsBonus[s];
        a.Points = std::max<int64_t>(1, a.Points + change);
        if (change > 0) ++a.Wins;
        else ++a.Losses;
    }
    for (int s = 0; s < 4; ++s) {
        msg::RecordFields f;
        f.CoinsChange = settled[s].Coins;
        f.WinUnits = Clamp32(settled[s].WinUnits);
        f.BaseStake = static_cast<int>(settings_.Rules.BaseStake);
        f.WinFlags = settled[s].WinFlags;
        f.KongReport = settled[s].KongReport;
        f.LevelTitle = wire::Utf8ToCp936(seats_[s].Profile.LevelTitle);
        f.SettleText = winner >= 0 ? wire::Utf8ToCp936("自摸") : std::string();
        SendAll(msg::SettlementRecord(msg::MaskOf(s), f));
    }
    SendAll(msg::TableStatusHandOver(handsPlayed_ >= 4, 0));

    std::string line = "hand " + std::to_string(handsPlayed_) + " over:";
    for (int s = 0; s < 4; ++s) line += " " + std::to_string(settled[s].Coins);
    Log(line);

    // People who cannot pay for another hand leave the table now.
    uint8_t goingOn = 0;
    for (int s = 0; s < 4; ++s) {
        seats_[s].CoinsShort =
            Person(s) && !seats_[s].LeftDuringHand && seats_[s].Profile.Coins < settings_.MinCoins;
        if (!seats_[s].CoinsShort) goingOn |= msg::MaskOf(s);
    }
    if (goingOn != 0x0F) {
        SendAll(msg::TableStatusCoinsShort(goingOn, 0));
        for (int s = 0; s < 4; ++s) {
            if (!seats_[s].CoinsShort) continue;
            Log("seat " + std::to_string(s) + " is short of coins and leaves");
            seats_[s].Leaving = true;
            if (seats_[s].Conn >= 0) host_.Release(seats_[s].Conn);
            seats_[s].Conn = -1;
        }
    }

    // Banker: keeps the bank on a win or a drawn hand, else it passes on.
    bankerStays_ = outcome.Drawn || winner == banker_;
    if (!bankerStays_) banker_ = (banker_ + 1) % 4;

    for (SeatState& seat : seats_) seat.RecordingHandEnd = false;

    // The continue cycle: bots are ready at once, people press continue (their client does so
    // by itself after its countdown). A held seat has nobody to see the countdown: the
    // continue is pressed for it when the countdown would have run out, as for a client that
    // does nothing.
    stage_ = Stage::Continue;
    for (int s = 0; s < 4; ++s) {
        SeatState& st = seats_[s];
        st.Ready = st.ReadyByTable = false;
        st.ContinueBy = kNoTime;
        if (st.Bot) MarkReady(s);
        else if (Live(s)) st.ContinueBy = DecisionDeadline(s, settings_.ContinueSeconds);
        else if (Held(s)) st.ContinueBy = now_ + int64_t{settings_.ContinueSeconds} * 1000 + settings_.GraceMs;
    }
    AwaitContinue();
}

void Table::MarkReady(int seat) {
    ++moves_;
    if (seats_[seat].Ready) return;
    seats_[seat].Ready = true;
    SendAll(msg::ReadyMark(seats_[seat].Profile.Name));
}

void Table::AwaitContinue() {
    int64_t next = kNever;
    for (int s = 0; s < 4; ++s) {
        SeatState& st = seats_[s];
        if (st.Ready || st.ContinueBy == kNoTime) continue;
        if (Held(s)) {
            if (now_ >= st.ContinueBy) {
                Log("seat " + std::to_string(s) + " continues: pressed for it, its line is down");
                MarkReady(s);
                st.ReadyByTable = true;
                continue;
            }
            next = std::min({next, st.ContinueBy, HeldUntil(s)});
        } else if (Live(s) && now_ < st.ContinueBy) {
            next = std::min(next, st.ContinueBy);
        }
    }
    await_ = Await{};
    if (next == kNever) {
        wake_ = now_;
        return;
    }
    await_.Kind = AwaitKind::Continue;
    await_.Seat = 0;
    await_.Deadline = next;
}

// Between hands: seats whose people left, or whose line is down and can no longer come back,
// go to bots, or the table closes when nobody is left; then the next hand. A seat still held
// for its person stays theirs and is played automatically until its client is back.
void Table::FinishContinue() {
    std::vector<int> freed;
    for (int s = 0; s < 4; ++s) {
        if (!Person(s)) continue;
        if (Held(s))
            Log("seat " + std::to_string(s) + " is held for " + seats_[s].Profile.Name +
                " until its rejoin window runs out; played automatically");
        else if (seats_[s].Conn < 0)
            seats_[s].Leaving = true;
        if (seats_[s].Leaving) freed.push_back(s);
    }
    if (PeopleSeated() == 0) return CloseTable("nobody left at the table");
    for (int s : freed) {
        const std::string name = seats_[s].Profile.Name;
        Log("seat " + std::to_string(s) + " (" + name + ") left; a bot takes it");
        SendAll(msg::UserLeft(name));
        SeatState& seat = seats_[s];
        seat = SeatState{};
        seat.Occupied = true;
        seat.Bot = true;
        seat.Profile.Name = "#bot" + std::to_string(s);
        seat.Profile.Nickname = "电脑" + std::to_string(s);
        seat.Profile.HeadCode = "m1";
        seat.Profile.Coins = 100000;
        seat.Profile.LevelTitle = "机器人";
        seat.Profile.Badge = "电脑";
    }
    if (!freed.empty())
        for (int s = 0; s < 4; ++s) SendSeating(s);
    stage_ = Stage::StartHand;
    wake_ = now_ + (settings_.Fast ? 0 : 500);
}

void Table::CloseTable(const std::string& why, const std::string& text) {
    Log("closed: " + why);
    for (int s = 0; s < 4; ++s) {
        if (Live(s)) Send(s, msg::TableClosed(wire::Utf8ToCp936(text)));
        if (Person(s) && seats_[s].Conn >= 0) host_.Release(seats_[s].Conn);
        seats_[s].Conn = -1;
    }
    await_ = Await{};
    stage_ = Stage::Closed;
}

bool Table::HandRunning() const {
    return hand_ && (stage_ == Stage::Deal || stage_ == Stage::Draw || stage_ == Stage::Turn ||
                     stage_ == Stage::Claims || stage_ == Stage::EndHand);
}

void Table::LeaveDuringHand(int seat) {
    ++moves_;
    // The leaver pays the penalty the client warned of; a bot plays the seat to the end of the
    // hand and the others play on. Between hands the seat goes to a bot for good (UserLeft).
    SeatState& st = seats_[seat];
    PenaltyRow penalty;
    penalty.Name = st.Profile.Name;
    penalty.TableId = id_;
    penalty.HandNumber = handsPlayed_ + 1;  // the hand being played
    penalty.Coins = std::max<int64_t>(0, settings_.LeavePenalty);
    const bool charged = penalty.Coins == 0 || host_.ChargePenalty(penalty);
    if (charged) st.Profile.Coins = std::max<int64_t>(0, st.Profile.Coins - penalty.Coins);
    Log("seat " + std::to_string(seat) + " (" + st.Profile.Name + ") left during a hand" +
        (charged ? ", penalty " + std::to_string(penalty.Coins) + " coins"
                 : ", the penalty could not be stored") +
        "; a bot plays the seat");
    st.LeftDuringHand = true;
    st.Leaving = true;
    st.Silent = false;
    if (st.Conn >= 0) host_.Release(st.Conn);
    st.Conn = -1;
    if (PeopleSeated() == 0) return CloseTable("nobody left at the table");
    // A decision waiting for the seat is the bot's now.
    if (await_.Kind != AwaitKind::None && await_.Kind != AwaitKind::Continue && await_.Seat == seat)
        await_.Deadline = std::min(await_.Deadline, DecisionDeadline(seat, 0));
}

// ---------------------------------------------------------------------------------------------
// Packets from people

bool Table::OnPacket(int seat, const wire::PacketBytes& p, int64_t now) {
    const uint64_t before = moves_;
    Handle(seat, p, now);
    return moves_ != before;
}

void Table::Handle(int seat, const wire::PacketBytes& p, int64_t now) {
    now_ = now;
    if (seat < 0 || seat > 3 || !Person(seat) || stage_ == Stage::Closed) return;
    namespace client = wire::client;
    struct Visit {
        Table& t;
        int seat;
        void operator()(const client::DiscardRequest& c) const { t.OnDiscardRequest(seat, c); }
        void operator()(const client::Pass&) const { t.OnPass(seat); }
        void operator()(const client::Claim& c) const { t.OnClaim(seat, c); }
        void operator()(const client::PullAnswer& c) const { t.OnPullAnswer(seat, c); }
        void operator()(const client::Continue&) const { t.OnContinue(seat); }
        void operator()(const client::Leave&) const { t.OnLeave(seat); }
        // A props record rides on the chat command; it is relayed as it came, never as chat.
        void operator()(const client::PropsRecord& c) const { t.RelayProps(seat, c); }
        void operator()(const client::Chat& c) const { t.RelayChat(seat, c); }
        // Keep-alives, a login on a line already in, props packets and anything unknown change
        // nothing here.
        void operator()(const client::KeepAlive&) const {}
        void operator()(const client::Login&) const {}
        void operator()(const client::Unknown&) const {}
    };
    std::visit(Visit{*this, seat}, client::ReadCommand(p));
}

void Table::OnDiscardRequest(int seat, const wire::client::DiscardRequest& c) {
    if (await_.Kind != AwaitKind::Own || await_.Seat != seat) return;
    const TileCode tile = c.Tile;
    const int kind = rules::KindOf(tile);
    if (kind < 0 || hand_->Seat(seat).Concealed[kind] == 0) {
        Log("seat " + std::to_string(seat) + " discarded a tile it does not hold");
        return;
    }
    seats_[seat].Silent = false;
    DoDiscard(seat, tile);
}

void Table::OnPass(int seat) {
    if (await_.Seat != seat) return;
    if (await_.Kind == AwaitKind::Claim) {
        seats_[seat].Silent = false;
        return DoPassClaim(seat);
    }
    // A pass on the own turn declines the offer; the discard still has to come.
    if (await_.Kind == AwaitKind::Own) seats_[seat].Silent = false;
}

void Table::OnClaim(int seat, const wire::client::Claim& c) {
    if (await_.Seat != seat) return;
    SeatState& st = seats_[seat];
    if (await_.Kind == AwaitKind::Claim) {
        const uint8_t options = hand_->ClaimOptions(seat);
        st.Silent = false;
        if (c.Kind == ClaimBit::Pung && (options & ClaimBit::Pung)) return DoPung(seat);
        if (c.Kind == ClaimBit::DiscardKong && (options & ClaimBit::DiscardKong))
            return DoDiscardKong(seat);
        return;
    }
    if (await_.Kind == AwaitKind::Own) {
        st.Silent = false;
        if (c.Kind == ClaimBit::Win && hand_->CanWin()) return DoWin(seat);
        if (c.Kind == ClaimBit::ConcealedKong) {
            const auto ok = hand_->ConcealedKongTiles();
            if (std::find(ok.begin(), ok.end(), c.Tile) != ok.end())
                return DoConcealedKong(seat, c.Tile);
        }
        if (c.Kind == ClaimBit::AddedKong) {
            const auto ok = hand_->AddedKongTiles();
            if (std::find(ok.begin(), ok.end(), c.Tile) != ok.end())
                return DoAddedKong(seat, c.Tile);
        }
    }
}

void Table::OnPullAnswer(int seat, const wire::client::PullAnswer& c) {
    if (await_.Kind != AwaitKind::Pull || await_.Seat != seat) return;
    seats_[seat].Silent = false;
    AnswerPull(seat, c.Yes);
}

void Table::OnLeave(int seat) {
    if (HandRunning() || stage_ == Stage::Pull || stage_ == Stage::Throw)
        return LeaveDuringHand(seat);
    SeatState& st = seats_[seat];
    Log("seat " + std::to_string(seat) + " leaves between hands");
    ++moves_;
    st.Leaving = true;
    host_.Release(st.Conn);
    st.Conn = -1;
    if (PeopleSeated() == 0) CloseTable("nobody left at the table");
}

void Table::OnContinue(int seat) {
    if (stage_ != Stage::Continue) return;
    SeatState& st = seats_[seat];
    st.Silent = false;
    st.ReadyByTable = false;
    MarkReady(seat);
    AwaitContinue();
}

// ---------------------------------------------------------------------------------------------
// Chat

// A person's line goes to every seat, the speaker's own client included (it shows only what
// comes back), with its values as sent, but for what the table will not pass on: the seat is
// always the speaker's; an addressee that is not one seat of the table becomes 0 (the whole
// table); a kind other than 0..2 or a mark other than 0 or 97 makes it plain typed text
// (kind, mark and phrase number 0). The text is cut to its 200 bytes without splitting a
// character; an empty line is dropped. So is a line beyond kChatBurstLines in kChatBurstMs,
// which no one typing or clicking meets (the client lets Enter through every 800 ms).
void Table::RelayChat(int seat, const wire::client::Chat& line) {
    SeatState& st = seats_[seat];
    const std::string& text = line.Text;
    if (text.empty()) return;
    while (!st.ChatTimes.empty() && now_ - st.ChatTimes.front() >= kChatBurstMs) st.ChatTimes.pop_front();
    if (st.ChatTimes.size() >= static_cast<std::size_t>(kChatBurstLines)) {
        if (!st.ChatDropping)
            Log("seat " + std::to_string(seat) + " sends chat lines too fast (more than " +
                std::to_string(kChatBurstLines) + " in " + std::to_string(kChatBurstMs / 1000) +
                " s); dropping them until it slows down");
        st.ChatDropping = true;
        return;
    }
    st.ChatDropping = false;
    st.ChatTimes.push_back(now_);
    ++moves_;

    msg::ChatFields f = line.Fields;
    if (f.Addressee < 0 || f.Addressee > 8 || msg::IndexOfMask(static_cast<uint8_t>(f.Addressee)) < 0)
        f.Addressee = 0;
    const bool knownKind = f.Kind >= msg::kChatTyped && f.Kind <= msg::kChatBuiltInPhrase &&
                           (f.Mark == 0 || f.Mark == msg::kChatBuiltInMark);
    if (!knownKind) f.Kind = f.Mark = f.Phrase = 0;
    lastLineByBot_ = false;
    SendAll(msg::ChatLine(msg::MaskOf(seat), f, text));

    // Now and then a bot answers a line to the whole table or to a bot: the one addressed,
    // else any of them.
    if (!BotsChat() || botLine_.Seat >= 0) return;
    const int addressed = f.Addressee ? msg::IndexOfMask(static_cast<uint8_t>(f.Addressee)) : -1;
    if (addressed >= 0 && !seats_[addressed].Bot) return;
    bool anyBot = false;
    for (const SeatState& other : seats_) anyBot = anyBot || (other.Occupied && other.Bot);
    if (!anyBot || chatRng_.Below(kReplyOneIn) != 0) return;
    const int bot = addressed >= 0 ? addressed : RandomBot();
    const int code = kReplyCodes[chatRng_.Below(kReplyCodes.size())];
    const int64_t delay = kReplyDelayMs + static_cast<int64_t>(chatRng_.Below(kReplyJitterMs));
    botLine_ = BotLine{bot, code, now_ + delay};
}

// When a person deciding this offer will have taken long enough to be hurried.
int64_t Table::HurryTime(int s) const {
    if (!BotsChat() || !Live(s) || seats_[s].Silent) return kNoTime;
    return now_ + host_.BacklogMs(seats_[s].Conn) + kHurryAfterMs;
}

int Table::RandomBot() {
    std::vector<int> bots;
    for (int s = 0; s < 4; ++s)
        if (seats_[s].Occupied && seats_[s].Bot) bots.push_back(s);
    if (bots.empty()) return -1;
    return bots[chatRng_.Below(bots.size())];
}

// A bot's answer when its time has come, and a hurry for a person who takes long. Never a bot's
// phrase right after a bot's line: a person has to speak in between.
void Table::BotChatter() {
    if (!BotsChat()) return;
    if (botLine_.Seat >= 0 && now_ >= botLine_.At) {
        const BotLine line = botLine_;
        botLine_ = BotLine{};
        if (seats_[line.Seat].Bot && !lastLineByBot_) SayPhrase(line.Seat, line.Code);
    }
    const bool deciding =
        await_.Kind == AwaitKind::Pull || await_.Kind == AwaitKind::Own || await_.Kind == AwaitKind::Claim;
    if (!deciding || now_ < await_.HurryAt) return;
    await_.HurryAt = kNoTime;
    if (!Live(await_.Seat) || seats_[await_.Seat].Silent || lastLineByBot_ || botLine_.Seat >= 0) return;
    if (chatRng_.Below(kHurryOneIn) != 0) return;
    const int bot = RandomBot();
    if (bot >= 0) SayPhrase(bot, kHurryCodes[chatRng_.Below(kHurryCodes.size())]);
}

int64_t Table::BotChatterWake() const {
    if (!BotsChat()) return kNever;
    int64_t at = botLine_.Seat >= 0 ? botLine_.At : kNever;
    if (await_.Kind == AwaitKind::Pull || await_.Kind == AwaitKind::Own || await_.Kind == AwaitKind::Claim)
        at = std::min(at, await_.HurryAt);
    return at;
}

// The line as a person's client would word it: "电脑3说道： 快点!", a built-in phrase to the table.
void Table::SayPhrase(int seat, int code) {
    const std::string& nickname = seats_[seat].Profile.Nickname;
    const std::string phrase(kPhrases[static_cast<std::size_t>(code)]);
    Log("seat " + std::to_string(seat) + " (" + nickname + ") says phrase " + std::to_string(code) + " " + phrase);
    lastLineByBot_ = true;
    const msg::ChatFields f{msg::kChatBuiltInPhrase, 0, msg::kChatBuiltInMark, static_cast<int16_t>(code)};
    SendAll(msg::ChatLine(msg::MaskOf(seat), f, wire::Utf8ToCp936(nickname + "说道： " + phrase)));
}

void Table::OnDisconnect(int seat, int64_t now) {
    now_ = now;
    if (seat < 0 || seat > 3 || !Person(seat)) return;
    SeatState& st = seats_[seat];
    st.Conn = -1;
    st.DisconnectedAt = now;
    Log("seat " + std::to_string(seat) + " lost its connection; played automatically");
    if (stage_ == Stage::Waiting) {
        st = SeatState{};
        return;
    }
    // A decision waiting for this seat is taken at bot pace from now on; between hands the
    // seat is held, and its continue pressed for it when its countdown would have run out.
    if (await_.Kind != AwaitKind::None && await_.Kind != AwaitKind::Continue && await_.Seat == seat)
        await_.Deadline = std::min(await_.Deadline, DecisionDeadline(seat, 0));
    if (stage_ == Stage::Continue) AwaitContinue();
    if (PeopleSeated() == 0) CloseTable("nobody left at the table");
}

int Table::SeatForRejoin(const std::string& account, uint32_t reconnectKey, uint16_t sessionKey,
                         int64_t now, std::string* whyNot) const {
    if (stage_ == Stage::Closed) return -1;
    for (int s = 0; s < 4; ++s) {
        const SeatState& st = seats_[s];
        if (!Person(s) || st.Leaving || st.SessionEnded || st.Profile.Name != account || st.ReconnectKey != reconnectKey ||
            st.SessionKey != sessionKey)
            continue;
        // The client has given up by then; a rejoin this late is not the one it was waiting for.
        const int64_t away = now - st.DisconnectedAt;
        if (st.Conn < 0 && st.DisconnectedAt >= 0 && away > settings_.RejoinWindowMs) {
            if (whyNot)
                *whyNot = "seat " + std::to_string(s) + " came back " + std::to_string(away) +
                          " ms after its connection dropped, later than " +
                          std::to_string(settings_.RejoinWindowMs) + " ms";
            return -1;
        }
        return s;
    }
    return -1;
}

void Table::EndSession(const std::string& account) {
    for (int s = 0; s < 4; ++s) {
        SeatState& st = seats_[s];
        if (!Person(s) || st.Profile.Name != account || st.SessionEnded) continue;
        st.SessionEnded = true;
        Log("seat " + std::to_string(s) + ": " + account + " has logged in again; the seat's keys are void");
        // Nobody can come back to it now: between hands the table need not wait for it.
        if (stage_ == Stage::Continue) AwaitContinue();
    }
}

void Table::Rejoin(int seat, int conn, int64_t now) {
    now_ = now;
    SeatState& st = seats_[seat];
    if (st.Conn >= 0 && st.Conn != conn) host_.Release(st.Conn);
    st.Conn = conn;
    st.Silent = false;
    st.DisconnectedAt = -1;
    Log("seat " + std::to_string(seat) + " rejoined");
    Send(seat, msg::RejoinReply(true));
    if (HandRunning()) {
        SendRestore(seat);
    } else if (stage_ == Stage::Continue) {
        RejoinBetweenHands(seat);
    } else if ((stage_ == Stage::Pull || stage_ == Stage::Throw) && st.MissedHandStart) {
        // Nothing to restore before the deal, but the client has to start this hand: its
        // table still shows the last one.
        Log("seat " + std::to_string(seat) + " missed the start of hand " + std::to_string(handsPlayed_ + 1) +
            "; it is sent again");
        const auto& d = setup_.StartDice;
        host_.Deliver(conn, msg::TableStatusStarted(msg::MaskOf(banker_), st.ReconnectKey));
        host_.Deliver(conn, msg::HandStart(msg::MaskOf(banker_), {d.D1, d.D2, d.D3, d.D4}, settings_.Rules.DiceDoubling));
    }
    st.MissedHandStart = false;
    ResendOffer(seat);
}

// Back between hands. A client whose line was down when the hand ended saw nothing of its end:
// it gets the hand as it ended, then the end as the others had it (the tiles laid open, the
// settlement, the continue prompt). Then who is ready. The table waits for its continue as for
// any live client's, with a countdown of its own; a press the table made for the seat while its
// line was down is taken back, since the client counts down again.
void Table::RejoinBetweenHands(int seat) {
    SeatState& st = seats_[seat];
    if (!st.MissedHandEnd.empty() && hand_) {
        Log("seat " + std::to_string(seat) + " missed the end of hand " + std::to_string(handsPlayed_) +
            "; it is sent again");
        SendRestore(seat);
        // To the client only: the seat's spectators have had all of it.
        for (const wire::PacketBytes& p : st.MissedHandEnd) host_.Deliver(st.Conn, p);
    }
    st.MissedHandEnd.clear();
    if (st.ReadyByTable) st.Ready = st.ReadyByTable = false;
    for (int s = 0; s < 4; ++s)
        if (seats_[s].Ready) host_.Deliver(st.Conn, msg::ReadyMark(seats_[s].Profile.Name));
    if (!st.Ready) st.ContinueBy = DecisionDeadline(seat, settings_.ContinueSeconds);
    AwaitContinue();
}

void Table::SendRestore(int to) {
    std::array<std::vector<msg::RestoreTile>, 4> tiles;
    std::array<std::size_t, 4> discards{};
    for (const wire::PacketBytes& p : RestorePackets(to, tiles, discards)) Send(to, p);
    for (int s = 0; s < 4; ++s) LogRestore(to, s, tiles[s], discards[s]);
}

std::vector<wire::PacketBytes> Table::RestorePackets(int to, std::array<std::vector<msg::RestoreTile>, 4>& tiles,
                                                     std::array<std::size_t, 4>& discards) const {
    const auto& d = setup_.StartDice;
    const rules::Wall& wall = hand_->GetWall();
    // The table lays the restored tiles out afresh from the hand's wall start, taking one wall
    // place per tile: every seat's melds and concealed tiles, one place more, then the discards.
    // The front it is told is that count, so that no restored tile stands in the wall it shows
    // again; the back is 135 less the replacements taken, which puts its back end where ours is.
    // 红中 as the laid-aside tile keeps the table in its in-play mode (a tile the table sets
    // apart is 红中 anyway).
    int laidOut = 1;
    for (int s = 0; s < 4; ++s) {
        const rules::SeatHand& seat = hand_->Seat(s);
        for (const rules::Meld& m : seat.Melds)
            for (int n = 0; n < m.TileCount(); ++n) tiles[s].push_back({msg::kRestoreShown, m.Tile});
        for (TileCode t : ConcealedList(seat, 0))
            tiles[s].push_back({msg::kRestoreConcealed, static_cast<uint8_t>(s == to ? t : 0)});
        discards[s] = std::min<std::size_t>(seat.Discards.size(), 255);
        laidOut += static_cast<int>(tiles[s].size() + discards[s]);
    }
    const int taken = rules::TileTotal - static_cast<int>(wall.Standing().size());
    const int frontTaken = (wall.Front() - rules::Wall::FrontStart(banker_, d) + rules::TileTotal) % rules::TileTotal;
    const int back = 135 - std::clamp(taken - frontTaken, 0, 135);
    std::vector<wire::PacketBytes> out;
    out.push_back(msg::TableRestore(msg::MaskOf(banker_), d.D1 + d.D2, d.D3 + d.D4, 0x15, wall.IndicatorTile()));
    for (int s = 0; s < 4; ++s)
        out.push_back(msg::SeatRestore(msg::MaskOf(s), static_cast<uint8_t>(discards[s]), laidOut, back, tiles[s]));
    return out;
}

// What one SeatRestore told the rejoining seat, for the log and the tests that read it:
//   restore seat S: melds <codes|-> discards N concealed M tiles <codes|->
// Codes are hex (0x11), comma-separated, kongs as four; "tiles" lists the rejoining seat's own
// concealed tiles and is "-" for the other seats, whose tiles it was not shown.
void Table::LogRestore(int to, int seat, const std::vector<msg::RestoreTile>& tiles,
                       std::size_t discards) {
    std::string melds, own;
    int concealed = 0;
    for (const msg::RestoreTile& t : tiles) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02x", t.Tile);
        std::string& list = t.Marker == msg::kRestoreShown ? melds : own;
        if (t.Marker != msg::kRestoreShown) ++concealed;
        if (t.Marker != msg::kRestoreShown && seat != to) continue;
        if (!list.empty()) list += ',';
        list += code;
    }
    Log("restore seat " + std::to_string(seat) + ": melds " + (melds.empty() ? "-" : melds) +
        " discards " + std::to_string(discards) + " concealed " + std::to_string(concealed) +
        " tiles " + (own.empty() ? "-" : own));
}

void Table::ResendOffer(int seat) {
    if (await_.Seat != seat) return;
    await_.HurryAt = HurryTime(seat);
    switch (await_.Kind) {
        case AwaitKind::Pull:
            await_.Deadline = DecisionDeadline(seat, settings_.Rules.PullSeconds);
            Send(seat, msg::BankerPull(msg::MaskOf(seat), await_.Phase, false));
            break;
        case AwaitKind::Own:
            await_.Deadline = DecisionDeadline(seat, settings_.Rules.TurnSeconds);
            Send(seat, msg::ClaimOffer(msg::MaskOf(seat), await_.Bits, settings_.Rules.TurnSeconds));
            break;
        case AwaitKind::Claim:
            await_.Deadline = DecisionDeadline(seat, settings_.Rules.ClaimSeconds);
            Send(seat, msg::ClaimOffer(msg::MaskOf(seat), await_.Bits, settings_.Rules.ClaimSeconds));
            break;
        default: break;
    }
}

}  // namespace tg::server
