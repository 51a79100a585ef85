#include "server/rules/bot.h"

#include "server/rules/win_check.h"

namespace tg::rules::bot {

namespace {

int Neighbours(const TileCounts& c, int kind) {
  if (KindIsHonour(kind)) return 0;
  const int rank = KindRank(kind);
  int score = 0;
  if (rank > 1 && c[kind - 1] > 0) score += 4;
  if (rank < 9 && c[kind + 1] > 0) score += 4;
  if (rank > 2 && c[kind - 2] > 0) score += 2;
  if (rank < 8 && c[kind + 2] > 0) score += 2;
  return score;
}

}  // namespace

TileCode ChooseDiscard(const TileCounts& concealed, const WildcardPair& wild) {
  int wilds = 0;
  const TileCounts c = WithoutWilds(concealed, wild, wilds);
  int best = -1, bestScore = 0;
  // Honours are looked at first and terminals next, so that on equal scores they go first.
  for (int pass = 0; pass < 3; ++pass) {
    for (int k = 0; k < KindCount; ++k) {
      if (c[k] == 0) continue;
      const int group = KindIsHonour(k) ? 0 : KindIsTerminal(k) ? 1 : 2;
      if (group != pass) continue;
      int score = Neighbours(c, k) + (c[k] >= 2 ? 3 + 3 * c[k] : 0);
      if (group == 0) score -= 2;
      if (group == 1) score -= 1;
      if (best < 0 || score < bestScore) {
        best = k;
        bestScore = score;
      }
    }
  }
  if (best >= 0) return CodeOf(best);
  // Only wildcards left: throw one (the seat then gives up winning this hand).
  for (int k = 0; k < KindCount; ++k)
    if (concealed[k] > 0) return CodeOf(k);
  return 0;
}

bool WantsPung(const TileCounts& concealed, TileCode tile) {
  const int kind = KindOf(tile);
  if (KindIsHonour(kind)) return true;
  const int rank = KindRank(kind);
  const bool below = rank > 1 && concealed[kind - 1] > 0;
  const bool above = rank < 9 && concealed[kind + 1] > 0;
  return !(below && above);
}

void PlayOwnTurn(Hand& hand) {
  if (hand.CurrentPhase() == Hand::Phase::Act) {
    if (hand.CanWin()) {
      hand.Win();
      return;
    }
    const auto concealed = hand.ConcealedKongTiles();
    if (!concealed.empty()) {
      hand.ConcealedKong(concealed.front());
      return;
    }
    const auto added = hand.AddedKongTiles();
    if (!added.empty()) {
      hand.AddedKong(added.front());
      return;
    }
  }
  const SeatHand& seat = hand.Seat(hand.Turn());
  hand.Discard(ChooseDiscard(seat.Concealed, hand.Wild()));
}

void PlayClaims(Hand& hand) {
  const int from = hand.LastDiscarder();
  for (int i = 1; i < 4; ++i) {
    const int seat = (from + i) % 4;
    const uint8_t options = hand.ClaimOptions(seat);
    if (options & ClaimBit::DiscardKong) {
      hand.DiscardKong(seat);
      return;
    }
    if ((options & ClaimBit::Pung) && WantsPung(hand.Seat(seat).Concealed, hand.LastDiscard())) {
      hand.Pung(seat);
      return;
    }
  }
  hand.PassClaims();
}

}  // namespace tg::rules::bot
