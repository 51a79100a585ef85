// The wall: 136 tiles in the positions the clients draw them, front and back ends, the turned-up
// wildcard indicator and the deal.
//
// Wall indices are the ones the client at seat index 0 uses; the client at seat index w numbers
// the same tile (index + 34 * w) mod 136 (see ViewIndex). All arithmetic below is the clients'
// own, so that every client takes its tile controls from the place the server took the tile.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "rules/random.h"
#include "rules/tiles.h"

namespace tg::rules {

struct Dice {
  int D1 = 1, D2 = 1, D3 = 1, D4 = 1;  // HandStart Values(0..3)
};

int RollDie(Rng& rng);
Dice RollDice(Rng& rng);

class Wall {
 public:
  // A wall of the 136 tiles in a random order.
  static Wall Shuffled(Rng& rng);
  // A wall with the given tile at each index (tests and replays).
  explicit Wall(const std::array<TileCode, TileTotal>& tiles);

  // Where the front starts for a banker at seat index `banker` with the hand's four dice.
  static int FrontStart(int banker, const Dice& dice);
  // The same tile as the client at seat index `seatIndex` numbers it.
  static int ViewIndex(int index, int seatIndex) { return (index + 34 * seatIndex) % TileTotal; }
  // The back end after a replacement tile at `back` was taken: upper tile of a stack first,
  // then the lower one, then the previous stack.
  static int StepBack(int back) { return (back + 132 * (back & 1) + 1) % TileTotal; }

  // Places the two ends for the hand: front at FrontStart, back two tiles before it.
  void Open(int banker, const Dice& dice);
  // The second throw (WildcardThrow, dice a and b) turns up the indicator, counted back from the
  // back end. Returns the indicator tile; it stays on the wall and is never drawn.
  TileCode TurnIndicator(int a, int b);

  // The live wall ends when the front reaches the indicator or a tile already taken from the back.
  bool CanDrawFront() const { return front_ != indicatorPos_ && !taken_[front_]; }
  // A kong replacement needs the tile at the back end still standing.
  bool CanDrawBack() const { return !taken_[back_]; }
  TileCode DrawFront();
  TileCode DrawBack();

  int Front() const { return front_; }
  int Back() const { return back_; }
  int IndicatorPos() const { return indicatorPos_; }
  TileCode IndicatorTile() const { return indicatorPos_ >= 0 ? tiles_[indicatorPos_] : 0; }
  TileCode TileAt(int index) const { return tiles_[index]; }
  bool Taken(int index) const { return taken_[index]; }
  // Tiles still standing on the wall, the indicator included.
  std::vector<TileCode> Standing() const;
  // The same counted by kind, kept up to date by the draws (the hand's invariant check reads it
  // after every step; Standing() recounts it for the tests).
  const TileCounts& StandingCounts() const { return standing_; }
  // How many more tiles the front can take before the hand is drawn, if no more kongs are made.
  int FrontDrawsLeft() const;

 private:
  std::array<TileCode, TileTotal> tiles_{};
  std::array<bool, TileTotal> taken_{};
  TileCounts standing_{};
  int front_ = 0;
  int back_ = 134;
  int indicatorPos_ = -1;
};

// Deals 13 tiles to each seat from the front: three rounds of four tiles per seat, then one tile
// each, starting with the banker and going on in seat order (index + 1). The banker's fourteenth
// tile is his first ordinary draw.
std::array<std::vector<TileCode>, 4> DealHands(Wall& wall, int banker);

}  // namespace tg::rules
