#include "server/rules/wall.h"

#include <stdexcept>

namespace tg::rules {

int RollDie(Rng& rng) { return static_cast<int>(rng.Below(6)) + 1; }

Dice RollDice(Rng& rng) {
  Dice dice;
  dice.D1 = RollDie(rng);
  dice.D2 = RollDie(rng);
  dice.D3 = RollDie(rng);
  dice.D4 = RollDie(rng);
  return dice;
}

Wall Wall::Shuffled(Rng& rng) {
  std::array<TileCode, TileTotal> tiles{};
  for (int i = 0; i < TileTotal; ++i) tiles[i] = CodeOf(i / 4);
  // Fisher-Yates, each index drawn without bias; a seeded generator gives the same wall everywhere.
  for (int i = TileTotal - 1; i > 0; --i) {
    const auto j = static_cast<int>(rng.Below(static_cast<uint64_t>(i + 1)));
    std::swap(tiles[i], tiles[j]);
  }
  return Wall(tiles);
}

Wall::Wall(const std::array<TileCode, TileTotal>& tiles) : tiles_(tiles) {
  // A code that names no kind is counted nowhere, so the hand's tile count finds it short.
  for (TileCode t : tiles_)
    if (KindOf(t) >= 0) ++standing_[KindOf(t)];
}

int Wall::FrontStart(int banker, const Dice& dice) {
  // The client computes this with the banker's screen position; with the view of seat index 0
  // that position is (-banker) mod 4.
  const int position = (4 - banker) & 3;
  const int first = dice.D1 + dice.D2;
  const int side = ((position + 13 - first) % 4 + 4) % 4;
  return ((side * 17 + first + dice.D3 + dice.D4) * 2) % TileTotal;
}

void Wall::Open(int banker, const Dice& dice) {
  front_ = FrontStart(banker, dice);
  back_ = (front_ + 134) % TileTotal;
  indicatorPos_ = -1;
  taken_.fill(false);
}

TileCode Wall::TurnIndicator(int a, int b) {
  indicatorPos_ = (back_ - 2 * (a + b) + 138) % TileTotal;
  return tiles_[indicatorPos_];
}

TileCode Wall::DrawFront() {
  if (!CanDrawFront()) throw std::logic_error("draw from an exhausted wall");
  const TileCode tile = tiles_[front_];
  taken_[front_] = true;
  if (KindOf(tile) >= 0) --standing_[KindOf(tile)];
  front_ = (front_ + 1) % TileTotal;
  return tile;
}

TileCode Wall::DrawBack() {
  if (!CanDrawBack()) throw std::logic_error("kong replacement from an exhausted wall");
  const TileCode tile = tiles_[back_];
  taken_[back_] = true;
  if (KindOf(tile) >= 0) --standing_[KindOf(tile)];
  back_ = StepBack(back_);
  // The indicator lies face up where it was turned; the back steps over it as the clients do.
  if (back_ == indicatorPos_) back_ = (back_ + 1) % TileTotal;
  return tile;
}

std::vector<TileCode> Wall::Standing() const {
  std::vector<TileCode> standing;
  for (int i = 0; i < TileTotal; ++i)
    if (!taken_[i]) standing.push_back(tiles_[i]);
  return standing;
}

int Wall::FrontDrawsLeft() const {
  int n = 0;
  for (int i = front_; i != indicatorPos_ && !taken_[i]; i = (i + 1) % TileTotal) {
    ++n;
    if (n >= TileTotal) break;
  }
  return n;
}

std::array<std::vector<TileCode>, 4> DealHands(Wall& wall, int banker) {
  std::array<std::vector<TileCode>, 4> hands;
  for (int round = 0; round < 3; ++round)
    for (int k = 0; k < 4; ++k)
      for (int t = 0; t < 4; ++t) hands[(banker + k) % 4].push_back(wall.DrawFront());
  for (int k = 0; k < 4; ++k) hands[(banker + k) % 4].push_back(wall.DrawFront());
  return hands;
}

}  // namespace tg::rules
