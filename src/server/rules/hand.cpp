/*
 * Plays a hand as a state machine: phase_ says which step may come next, turn_ says whose it is,
 * and a step out of place throws RuleError. A draw leads to Act, from which the seat wins, kongs
 * or discards. A discard opens Claims, where a pung moves the turn and demands a discard, a kong
 * moves it and demands a draw from the back of the wall, and a pass hands it to the next seat. The
 * hand ends with a win or when a front draw finds no tile left. CheckInvariants can be run between
 * steps to prove that no tile was lost or duplicated.
 */
#include "server/rules/hand.h"

#include <cstring>
#include <string>

#include "rules/win_check.h"

namespace tg::rules {

// The banker is dealt no extra tile: he starts in Phase::Draw like anyone else and takes his
// fourteenth through Draw(). That makes his OwnDraws 1 on his first turn, which Win() relies on.
Hand::Hand(Wall wall, const HandSetup& setup) : setup_(setup), wall_(std::move(wall)) {
  wall_.Open(setup_.Banker, setup_.StartDice);
  wild_ = WildcardPair::FromIndicator(wall_.TurnIndicator(setup_.IndicatorA, setup_.IndicatorB));
  const auto dealt = DealHands(wall_, setup_.Banker);
  for (int s = 0; s < 4; ++s) seats_[s].Concealed = CountsOf(dealt[s]);
  turn_ = setup_.Banker;
  phase_ = Phase::Draw;
}

void Hand::Require(bool ok, const char* what) const {
  if (!ok) throw RuleError(what);
}

// The kind is tested before it is used as an index, since KindOf gives -1 for a code that names no
// kind. A failed check throws before the count changes, so the unsigned count cannot wrap below
// zero.
void Hand::RemoveConcealed(int seat, TileCode tile, int n) {
  const int kind = KindOf(tile);
  Require(kind >= 0 && seats_[seat].Concealed[kind] >= n, "tile not in hand");
  seats_[seat].Concealed[kind] = static_cast<uint8_t>(seats_[seat].Concealed[kind] - n);
}

TileCode Hand::Draw() {
  Require(phase_ == Phase::Draw, "not time to draw");
  const bool back = replacementNext_;
  // Only a front draw can end the hand here. A replacement needs no test because each kong already
  // required CanDrawBack(), and nothing leaves the wall in between.
  if (!back && !wall_.CanDrawFront()) {
    phase_ = Phase::Drawn;
    return 0;
  }
  const TileCode tile = back ? wall_.DrawBack() : wall_.DrawFront();
  replacementDraw_ = back;
  replacementNext_ = false;
  // A front draw ends any chain of kongs. On a back draw the flag stays as the kong set it, for
  // Win() to read.
  if (!back) concealedKongReplacement_ = false;
  ++seats_[turn_].Concealed[KindOf(tile)];
  ++seats_[turn_].OwnDraws;
  drawn_ = tile;
  phase_ = Phase::Act;
  return tile;
}

std::vector<TileCode> Hand::ConcealedKongTiles() const {
  std::vector<TileCode> tiles;
  // A kong must be followed by a replacement, so none is offered once the back of the wall can
  // give no tile.
  if (phase_ != Phase::Act || !wall_.CanDrawBack()) return tiles;
  // Only four tiles of the very kind make a concealed kong: a wildcard never stands in for one.
  // Four of a wildcard kind are the one kong of wildcards, the 金杠.
  for (int k = 0; k < KindCount; ++k)
    if (seats_[turn_].Concealed[k] == 4) tiles.push_back(CodeOf(k));
  return tiles;
}

std::vector<TileCode> Hand::AddedKongTiles() const {
  std::vector<TileCode> tiles;
  if (phase_ != Phase::Act || !wall_.CanDrawBack()) return tiles;
  for (const Meld& m : seats_[turn_].Melds)
    if (m.Kind == MeldKind::Pung && seats_[turn_].Concealed[KindOf(m.Tile)] > 0)
      tiles.push_back(m.Tile);
  return tiles;
}

bool Hand::CanWin() const {
  // Throwing a wildcard bars the seat for the rest of the hand, whatever it draws later.
  if (phase_ != Phase::Act || seats_[turn_].DiscardedWild) return false;
  return IsWinningHand(seats_[turn_].Concealed, wild_);
}

uint8_t Hand::OwnTurnOptions() const {
  uint8_t bits = 0;
  if (!ConcealedKongTiles().empty()) bits |= ClaimBit::ConcealedKong;
  if (!AddedKongTiles().empty()) bits |= ClaimBit::AddedKong;
  if (CanWin()) bits |= ClaimBit::Win;
  return bits;
}

// Shared end of the three kongs. The seat goes back to Phase::Draw, so it may win, kong again or
// discard only after taking its replacement.
void Hand::AfterKong(int seat, KongEvent event) {
  kongs_.push_back(event);
  claimMade_ = true;
  turn_ = seat;
  replacementNext_ = true;
  phase_ = Phase::Draw;
}

void Hand::ConcealedKong(TileCode tile) {
  Require(phase_ == Phase::Act && wall_.CanDrawBack(), "no concealed kong now");
  const int kind = KindOf(tile);
  Require(kind >= 0 && seats_[turn_].Concealed[kind] == 4, "concealed kong needs four tiles");
  RemoveConcealed(turn_, tile, 4);
  const bool golden = wild_.IsWild(tile);
  seats_[turn_].Melds.push_back({MeldKind::ConcealedKong, tile, -1, golden});
  concealedKongReplacement_ = true;
  AfterKong(turn_, {turn_, MeldKind::ConcealedKong, tile, golden});
}

void Hand::AddedKong(TileCode tile) {
  Require(phase_ == Phase::Act && wall_.CanDrawBack(), "no added kong now");
  for (Meld& m : seats_[turn_].Melds) {
    if (m.Kind != MeldKind::Pung || m.Tile != tile) continue;
    // The tile is removed first: if the seat does not hold it, the throw leaves the pung as it
    // was. The meld is then upgraded in place and keeps its From seat.
    RemoveConcealed(turn_, tile, 1);
    m.Kind = MeldKind::AddedKong;
    concealedKongReplacement_ = false;
    AfterKong(turn_, {turn_, MeldKind::AddedKong, tile, false});
    return;
  }
  throw RuleError("added kong without its pung");
}

WinEvaluation Hand::Win() {
  Require(CanWin(), "not a winning hand");
  const SeatHand& seat = seats_[turn_];
  WinContext context;
  context.Concealed = seat.Concealed;
  context.WinningTile = drawn_;
  context.Wild = wild_;
  context.AfterKong = replacementDraw_;
  // The flag follows the latest kong. A concealed kong followed by an added kong gives AfterKong
  // but not AfterConcealedKong, because AddedKong() cleared it.
  context.AfterConcealedKong = replacementDraw_ && concealedKongReplacement_;
  // claimMade_ is also set by the banker's own concealed kong, so a win on its replacement tile is
  // not Heavenly.
  context.Heavenly = turn_ == setup_.Banker && seat.OwnDraws == 1 && discardCount_ == 0 &&
                     !claimMade_;
  context.Earthly = turn_ != setup_.Banker && seat.OwnDraws == 1 && !replacementDraw_ &&
                    !claimMade_;
  result_ = EvaluateWin(context);
  if (!result_.Wins) throw InvariantError("win check and term detection disagree");
  phase_ = Phase::Won;
  return result_;
}

bool Hand::Discard(TileCode tile) {
  Require(phase_ == Phase::Act || phase_ == Phase::Discard, "not time to discard");
  RemoveConcealed(turn_, tile, 1);
  SeatHand& seat = seats_[turn_];
  seat.Discards.push_back(tile);
  ++discardCounts_[KindOf(tile)];
  if (wild_.IsWild(tile)) seat.DiscardedWild = true;
  lastDiscard_ = tile;
  lastDiscarder_ = turn_;
  ++discardCount_;
  bool chanNow = false;
  if (discardCount_ == 1) firstDiscard_ = tile;
  // One mismatch sets firstDiscard_ to 0, and no later tile restores it. With A, A, B, A the third
  // discard clears it, and the fourth differs from 0, so there is no chan.
  if (discardCount_ <= 4 && tile != firstDiscard_) firstDiscard_ = 0;
  if (discardCount_ == 4 && firstDiscard_ != 0) {
    chan_ = true;
    chanNow = true;
  }
  phase_ = Phase::Claims;
  return chanNow;
}

uint8_t Hand::ClaimOptions(int seat) const {
  if (phase_ != Phase::Claims || seat == lastDiscarder_) return 0;
  // Wildcards are never punged or konged from a discard.
  if (wild_.IsWild(lastDiscard_)) return 0;
  const int held = seats_[seat].Concealed[KindOf(lastDiscard_)];
  uint8_t bits = 0;
  if (held >= 2) bits |= ClaimBit::Pung;
  // The fourth tile is the discard itself. A seat holding three gets both bits and may still
  // choose the pung.
  if (held >= 3 && wall_.CanDrawBack()) bits |= ClaimBit::DiscardKong;
  return bits;
}

void Hand::Pung(int seat) {
  Require((ClaimOptions(seat) & ClaimBit::Pung) != 0, "no pung on offer");
  RemoveConcealed(seat, lastDiscard_, 2);
  // The claimed tile is the last in the discarder's list, since no one discards during Claims.
  // List and running count must shrink together or CheckInvariants() throws. discardCount_ stays,
  // as it counts throws made, not tiles lying there.
  seats_[lastDiscarder_].Discards.pop_back();
  --discardCounts_[KindOf(lastDiscard_)];
  seats_[seat].Melds.push_back({MeldKind::Pung, lastDiscard_, lastDiscarder_, false});
  claimMade_ = true;
  turn_ = seat;
  // Two tiles left the hand and the meld counts three, so the seat now stands at 14 and owes a
  // discard without drawing.
  phase_ = Phase::Discard;
}

void Hand::DiscardKong(int seat) {
  Require((ClaimOptions(seat) & ClaimBit::DiscardKong) != 0, "no kong on offer");
  RemoveConcealed(seat, lastDiscard_, 3);
  seats_[lastDiscarder_].Discards.pop_back();
  --discardCounts_[KindOf(lastDiscard_)];
  seats_[seat].Melds.push_back({MeldKind::DiscardKong, lastDiscard_, lastDiscarder_, false});
  concealedKongReplacement_ = false;
  AfterKong(seat, {seat, MeldKind::DiscardKong, lastDiscard_, false});
}

void Hand::PassClaims() {
  Require(phase_ == Phase::Claims, "no discard to pass on");
  turn_ = (lastDiscarder_ + 1) % 4;
  phase_ = Phase::Draw;
}

namespace {

uint64_t CountWord(const TileCounts& c, int word) {
  uint64_t w;
  std::memcpy(&w, c.data() + 8 * word, sizeof w);
  return w;
}

// Nonzero when a byte of `w` is above 4.
uint64_t Above4(uint64_t w) { return (w | (w + 0x7B7B7B7B7B7B7B7Bull)) & 0x8080808080808080ull; }

}  // namespace

void Hand::CheckInvariants() const {
  // The wall's, the four hands' and the discards' counts are added eight kinds to a 64-bit word.
  // Each count is first checked to lie in 0..4, so the six add up without carrying into the next
  // kind.
  uint64_t sum[4] = {};
  int sum32 = 0, sum33 = 0;
  auto add = [&](const TileCounts& c) {
    uint64_t bad = c[32] > 4 || c[33] > 4;
    uint64_t size = 0;
    for (int w = 0; w < 4; ++w) {
      const uint64_t word = CountWord(c, w);
      bad |= Above4(word);
      sum[w] += word;
      size += (word * 0x0101010101010101ull) >> 56;  // the word's bytes added up
    }
    if (bad) throw InvariantError("more than four tiles of a kind in one place");
    sum32 += c[32];
    sum33 += c[33];
    return static_cast<int>(size) + c[32] + c[33];
  };
  add(wall_.StandingCounts());
  size_t loose = 0;
  for (int s = 0; s < 4; ++s) {
    const SeatHand& seat = seats_[s];
    const int concealed = add(seat.Concealed);
    // Kongs count as three for the hand's size.
    const int size = concealed + 3 * static_cast<int>(seat.Melds.size());
    // In Phase::Drawn the seat to move holds 13, because its last draw gave no tile.
    const bool holdsExtra = s == turn_ && (phase_ == Phase::Act || phase_ == Phase::Discard ||
                                           phase_ == Phase::Won);
    if (size != (holdsExtra ? 14 : 13))
      throw InvariantError("seat " + std::to_string(s) + " holds " + std::to_string(size) +
                           " tiles");
    if (seat.Melds.size() > 4) throw InvariantError("more than four melds");
    loose += seat.Discards.size();
  }
  // The discards are added by kind from the running count. That count must hold as many tiles
  // as the seats' lists; once the hand is over the lists are recounted kind by kind as well.
  if (static_cast<int>(loose) != add(discardCounts_))
    throw InvariantError("the discards' count and lists differ");
  if (Over()) {
    TileCounts recount{};
    for (const SeatHand& seat : seats_)
      for (TileCode t : seat.Discards)
        if (KindOf(t) >= 0) ++recount[KindOf(t)];
    if (recount != discardCounts_) throw InvariantError("the discards' count and lists differ");
  }
  // Slot 63 collects meld codes that name no kind (KindOf gives -1); melds are at most 16
  // tiles a seat, so no byte wraps round to 4.
  alignas(8) uint8_t all[64] = {};
  std::memcpy(all, sum, sizeof sum);
  all[32] = static_cast<uint8_t>(sum32);
  all[33] = static_cast<uint8_t>(sum33);
  for (int s = 0; s < 4; ++s)
    for (const Meld& m : seats_[s].Melds) all[KindOf(m.Tile) & 63] += m.TileCount();
  if (all[63] != 0) throw InvariantError("a tile that names no kind");
  // XOR with 4 leaves zero only for a count of exactly 4, so one test of `off` clears all the
  // kinds. The loop below runs only to name the wrong one.
  uint64_t off = (all[32] ^ 4) | (all[33] ^ 4);
  for (int w = 0; w < 4; ++w) {
    uint64_t word;
    std::memcpy(&word, all + 8 * w, sizeof word);
    off |= word ^ 0x0404040404040404ull;
  }
  if (off == 0) return;
  for (int k = 0; k < KindCount; ++k)
    if (all[k] != 4)
      throw InvariantError("kind " + TileName(CodeOf(k)) + " counted " + std::to_string(all[k]) +
                           " times");
}

}  // namespace tg::rules
