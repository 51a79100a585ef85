// Scoring terms of a winning hand and what the hand is worth.
//
// Value in units = (1 + 捉五 1 + 龙 4 or 本混龙 8) × 素的 2 × (混吊 2 or 双混吊 4)
//                  × (杠开 2 or 暗杠杠开 4) × (天胡 8 or 地胡 4).
// When several readings of the hand exist, the one worth most is taken.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "rules/tiles.h"

namespace tg::rules {

struct Terms {
  bool SuDe = false;           // 素的: no wildcard stands in for another tile
  bool HunDiao = false;        // 混吊: the pair is a wildcard and the winning tile
  bool ShuangHunDiao = false;  // 双混吊: the pair is two wildcards, the winning tile one of them
  bool ZhuoWu = false;         // 捉五: the winning 5万 completes 4-5-6万
  bool Long = false;           // 龙: 1-9 of one suit as three runs
  bool BenHunLong = false;     // 本混龙: a 龙 whose wildcard tiles all stand for themselves
  bool GangKai = false;        // 杠开: won on a kong replacement
  bool AnGangGangKai = false;  // 暗杠杠开: won on the replacement of a concealed kong (金杠 too)
  bool TianHu = false;         // 天胡: the banker wins on the fourteen dealt tiles
  bool DiHu = false;           // 地胡: a non-banker wins on his first draw, nothing claimed yet

  bool operator==(const Terms&) const = default;
};

inline constexpr int ZhuoWuAdd = 1;
inline constexpr int LongAdd = 4;
inline constexpr int BenHunLongAdd = 8;
inline constexpr int SuDeFactor = 2;
inline constexpr int HunDiaoFactor = 2;
inline constexpr int ShuangHunDiaoFactor = 4;
inline constexpr int GangKaiFactor = 2;
inline constexpr int AnGangGangKaiFactor = 4;
inline constexpr int TianHuFactor = 8;
inline constexpr int DiHuFactor = 4;

// Units a winning hand with these terms is worth, before the banker and pull factors.
int HandValue(const Terms& terms);

// The four flag bytes of the settlement record (and of the win notice), high and low nibbles
// as the client reads them.
std::array<uint8_t, 4> EncodeWinFlags(const Terms& terms);

// The term words in the client's order, for logs ("杠开素的捉五").
std::string TermText(const Terms& terms);

// Everything about a winning draw that the terms depend on.
struct WinContext {
  TileCounts Concealed{};   // the concealed tiles at face value, the winning tile included
  TileCode WinningTile = 0;
  WildcardPair Wild;
  bool AfterKong = false;            // the winning tile is a kong replacement
  bool AfterConcealedKong = false;   // ... of a concealed kong (金杠 included)
  bool Heavenly = false;             // banker, fourteen dealt tiles, nothing done yet
  bool Earthly = false;              // non-banker, first own draw, no claim in the hand yet
};

struct WinEvaluation {
  bool Wins = false;
  Terms WinTerms;
  int Value = 0;
};

WinEvaluation EvaluateWin(const WinContext& context);

}  // namespace tg::rules
