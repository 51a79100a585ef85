#include "server/rules/hand.h"

#include <string>

#include "server/rules/win_check.h"

namespace tg::rules {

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

void Hand::RemoveConcealed(int seat, TileCode tile, int n) {
  const int kind = KindOf(tile);
  Require(kind >= 0 && seats_[seat].Concealed[kind] >= n, "tile not in hand");
  seats_[seat].Concealed[kind] = static_cast<uint8_t>(seats_[seat].Concealed[kind] - n);
}

TileCode Hand::Draw() {
  Require(phase_ == Phase::Draw, "not time to draw");
  const bool back = replacementNext_;
  if (!back && !wall_.CanDrawFront()) {
    phase_ = Phase::Drawn;
    return 0;
  }
  const TileCode tile = back ? wall_.DrawBack() : wall_.DrawFront();
  replacementDraw_ = back;
  replacementNext_ = false;
  if (!back) concealedKongReplacement_ = false;
  ++seats_[turn_].Concealed[KindOf(tile)];
  ++seats_[turn_].OwnDraws;
  drawn_ = tile;
  phase_ = Phase::Act;
  return tile;
}

std::vector<TileCode> Hand::ConcealedKongTiles() const {
  std::vector<TileCode> tiles;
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
  context.AfterConcealedKong = replacementDraw_ && concealedKongReplacement_;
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
  if (wild_.IsWild(tile)) seat.DiscardedWild = true;
  lastDiscard_ = tile;
  lastDiscarder_ = turn_;
  ++discardCount_;
  bool chanNow = false;
  if (discardCount_ == 1) firstDiscard_ = tile;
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
  if (held >= 3 && wall_.CanDrawBack()) bits |= ClaimBit::DiscardKong;
  return bits;
}

void Hand::Pung(int seat) {
  Require((ClaimOptions(seat) & ClaimBit::Pung) != 0, "no pung on offer");
  RemoveConcealed(seat, lastDiscard_, 2);
  seats_[lastDiscarder_].Discards.pop_back();
  seats_[seat].Melds.push_back({MeldKind::Pung, lastDiscard_, lastDiscarder_, false});
  claimMade_ = true;
  turn_ = seat;
  phase_ = Phase::Discard;
}

void Hand::DiscardKong(int seat) {
  Require((ClaimOptions(seat) & ClaimBit::DiscardKong) != 0, "no kong on offer");
  RemoveConcealed(seat, lastDiscard_, 3);
  seats_[lastDiscarder_].Discards.pop_back();
  seats_[seat].Melds.push_back({MeldKind::DiscardKong, lastDiscard_, lastDiscarder_, false});
  concealedKongReplacement_ = false;
  AfterKong(seat, {seat, MeldKind::DiscardKong, lastDiscard_, false});
}

void Hand::PassClaims() {
  Require(phase_ == Phase::Claims, "no discard to pass on");
  turn_ = (lastDiscarder_ + 1) % 4;
  phase_ = Phase::Draw;
}

void Hand::CheckInvariants() const {
  TileCounts all{};
  for (TileCode t : wall_.Standing()) ++all[KindOf(t)];
  for (int s = 0; s < 4; ++s) {
    const SeatHand& seat = seats_[s];
    for (int k = 0; k < KindCount; ++k) all[k] += seat.Concealed[k];
    for (TileCode t : seat.Discards) ++all[KindOf(t)];
    for (const Meld& m : seat.Melds) all[KindOf(m.Tile)] += static_cast<uint8_t>(m.TileCount());
    // Kongs count as three for the hand's size.
    const int size = seat.ConcealedCount() + 3 * static_cast<int>(seat.Melds.size());
    const bool holdsExtra = s == turn_ && (phase_ == Phase::Act || phase_ == Phase::Discard ||
                                           phase_ == Phase::Won);
    if (size != (holdsExtra ? 14 : 13))
      throw InvariantError("seat " + std::to_string(s) + " holds " + std::to_string(size) +
                           " tiles");
    if (seat.Melds.size() > 4) throw InvariantError("more than four melds");
  }
  for (int k = 0; k < KindCount; ++k)
    if (all[k] != 4)
      throw InvariantError("kind " + TileName(CodeOf(k)) + " counted " + std::to_string(all[k]) +
                           " times");
}

}  // namespace tg::rules
