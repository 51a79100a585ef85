// Walls laid out by hand, so a test can say which tiles each seat is dealt and draws.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/rules/hand.h"
#include "server/rules/wall.h"

namespace tg::rules::testing {

struct WallPlan {
  HandSetup Setup;
  std::array<std::string, 4> Dealt;  // 13 tiles per seat, in ParseTiles notation
  std::string FrontDraws;            // the next tiles from the front after the deal
  std::string BackDraws;             // kong replacements, in the order they are taken
  std::string Indicator;             // the turned-up tile
};

inline Wall CraftWall(const WallPlan& plan) {
  std::array<TileCode, TileTotal> tiles{};
  std::array<bool, TileTotal> used{};
  TileCounts left;
  left.fill(4);
  auto place = [&](int index, TileCode tile) {
    if (used[index]) throw std::logic_error("wall position used twice");
    const int kind = KindOf(tile);
    if (left[kind] == 0) throw std::logic_error("more than four of " + TileName(tile));
    --left[kind];
    tiles[index] = tile;
    used[index] = true;
  };
  const auto& s = plan.Setup;
  const int front = Wall::FrontStart(s.Banker, s.StartDice);
  int back = (front + 134) % TileTotal;
  const int indicator = (back - 2 * (s.IndicatorA + s.IndicatorB) + 138) % TileTotal;
  place(indicator, ParseTiles(plan.Indicator).at(0));

  std::array<std::vector<TileCode>, 4> dealt;
  for (int seat = 0; seat < 4; ++seat) {
    dealt[seat] = ParseTiles(plan.Dealt[seat]);
    if (dealt[seat].size() != 13) throw std::logic_error("a seat is dealt 13 tiles");
  }
  int next = front;
  for (int round = 0; round < 3; ++round)
    for (int k = 0; k < 4; ++k)
      for (int t = 0; t < 4; ++t) place(next++ % TileTotal, dealt[(s.Banker + k) % 4][round * 4 + t]);
  for (int k = 0; k < 4; ++k) place(next++ % TileTotal, dealt[(s.Banker + k) % 4][12]);
  for (TileCode t : ParseTiles(plan.FrontDraws)) place(next++ % TileTotal, t);
  for (TileCode t : ParseTiles(plan.BackDraws)) {
    place(back, t);
    back = Wall::StepBack(back);
    if (back == indicator) back = (back + 1) % TileTotal;
  }
  int kind = 0;
  for (int i = 0; i < TileTotal; ++i) {
    if (used[i]) continue;
    while (left[kind] == 0) ++kind;
    place(i, CodeOf(kind));
  }
  return Wall(tiles);
}

}  // namespace tg::rules::testing
