#include "server/rules/bot.h"

#include <array>

#include "rules/win_check.h"

namespace tg::rules::bot {

namespace {

// Where each suit kind sits in a row with two empty places around every suit, so that a tile's
// neighbours are read without looking at its rank.
constexpr int RowOf(int kind) { return 2 + (kind / 9) * 11 + kind % 9; }
constexpr int RowSize = 2 + 3 * 11;

// The constant part of a tile's discard rank: the group bonus (honours -2, terminals -1), the
// group itself and the kind, below the score, which is added in steps of 256.
constexpr std::array<int, KindCount> RankBase = [] {
  std::array<int, KindCount> base{};
  for (int k = 0; k < KindCount; ++k) {
    const int group = KindIsHonour(k) ? 0 : KindIsTerminal(k) ? 1 : 2;
    const int bonus = group == 0 ? -2 : group == 1 ? -1 : 0;
    base[k] = ((16 + bonus) * 4 + group) * 64 + k;
  }
  return base;
}();

}  // namespace

TileCode ChooseDiscard(const TileCounts& concealed, const WildcardPair& wild) {
  int wilds = 0;
  const TileCounts c = WithoutWilds(concealed, wild, wilds);
  // The lowest score goes: neighbours held (4 each beside it, 2 each two away) and a pair or
  // more (3 + 3 per tile) keep a tile. On equal scores honours go before terminals before the
  // rest, then the lower kind: every tile's rank orders it by (score, group, kind).
  uint8_t row[RowSize] = {};
  uint64_t held = 0;  // bit k: kind k is held
  for (int k = 0; k < KindCount; ++k) held |= static_cast<uint64_t>(c[k] > 0) << k;
  for (int k = 0; k < 27; ++k) row[RowOf(k)] = c[k] > 0;
  constexpr int None = 1 << 30;
  int bestRank = None;
  for (; held != 0; held &= held - 1) {
    const int k = __builtin_ctzll(held);
    int score = c[k] >= 2 ? 3 + 3 * c[k] : 0;
    if (k < 27) {
      const int i = RowOf(k);
      score += 4 * (row[i - 1] + row[i + 1]) + 2 * (row[i - 2] + row[i + 2]);
    }
    const int rank = RankBase[k] + 256 * score;
    bestRank = rank < bestRank ? rank : bestRank;
  }
  if (bestRank != None) return CodeOf(bestRank & 63);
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
