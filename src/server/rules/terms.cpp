#include "server/rules/terms.h"

#include "rules/win_check.h"

namespace tg::rules {

int HandValue(const Terms& t) {
  int value = 1;
  if (t.ZhuoWu) value += ZhuoWuAdd;
  if (t.BenHunLong) {
    value += BenHunLongAdd;
  } else if (t.Long) {
    value += LongAdd;
  }
  if (t.SuDe) value *= SuDeFactor;
  if (t.ShuangHunDiao) {
    value *= ShuangHunDiaoFactor;
  } else if (t.HunDiao) {
    value *= HunDiaoFactor;
  }
  if (t.AnGangGangKai) {
    value *= AnGangGangKaiFactor;
  } else if (t.GangKai) {
    value *= GangKaiFactor;
  }
  if (t.TianHu) {
    value *= TianHuFactor;
  } else if (t.DiHu) {
    value *= DiHuFactor;
  }
  return value;
}

std::array<uint8_t, 4> EncodeWinFlags(const Terms& t) {
  std::array<uint8_t, 4> flags{};
  // Byte 0: high nibble 2 天胡, 1 地胡; low nibble 2 暗杠杠开, 1 杠开.
  const int special = t.TianHu ? 2 : t.DiHu ? 1 : 0;
  const int kong = t.AnGangGangKai ? 2 : t.GangKai ? 1 : 0;
  flags[0] = static_cast<uint8_t>(special << 4 | kong);
  // Byte 1: high nibble 1 素的; low nibble 1 "本", which the client only words together with 龙.
  flags[1] = static_cast<uint8_t>((t.SuDe ? 1 : 0) << 4 | (t.BenHunLong ? 1 : 0));
  // Byte 2: high nibble 2 双混吊, 1 混吊; low nibble 1 龙 (本混龙 sets it too).
  const int diao = t.ShuangHunDiao ? 2 : t.HunDiao ? 1 : 0;
  flags[2] = static_cast<uint8_t>(diao << 4 | ((t.Long || t.BenHunLong) ? 1 : 0));
  // Byte 3: high nibble 1 捉五; the low nibble (提溜) is not part of our rules.
  flags[3] = static_cast<uint8_t>((t.ZhuoWu ? 1 : 0) << 4);
  return flags;
}

std::string TermText(const Terms& t) {
  if (t.TianHu) return "天胡";
  if (t.DiHu) return "地胡";
  std::string text;
  if (t.AnGangGangKai) {
    text = "暗杠杠开";
  } else if (t.GangKai) {
    text = "杠开";
  }
  if (t.SuDe) text += "素的";
  if (t.ShuangHunDiao) {
    text += "双混吊";
  } else if (t.HunDiao) {
    text += "混吊";
  }
  if (t.ZhuoWu) text += "捉五";
  if (t.BenHunLong) {
    text += "本混龙";
  } else if (t.Long) {
    text += "龙";
  }
  return text;
}

namespace {

constexpr int FiveCharacters = 4;  // kind of 5万

// Terms of one reading. Wildcard tiles counted as themselves are among the reading's naturals;
// `freeWilds` stand in for other tiles.
Terms TermsOfReading(const HandReading& r, int freeWilds, int winningKind, bool winningWildKind,
                     bool winningFree, const WildcardPair& wild) {
  Terms best;
  int bestValue = -1;
  // The winning tile is one tile: it may sit in the pair (混吊, 双混吊) or in a 4-5-6万 run
  // (捉五), never in both. Try both places and keep the better.
  for (int place = 0; place < 2; ++place) {
    Terms t;
    t.SuDe = freeWilds == 0;
    if (place == 0) {
      // A winning wildcard counted as itself next to a stand-in is the same pair of two
      // wildcards, which the reading with both standing in scores as 双混吊.
      if (!winningWildKind && r.PairFree == 1 && r.PairKind == winningKind) t.HunDiao = true;
      if (winningWildKind && winningFree && r.PairFree == 2) t.ShuangHunDiao = true;
    } else {
      if (winningKind != FiveCharacters) continue;
      for (const auto& s : r.Sets)
        if (s.Run && s.Kind == FiveCharacters - 1 && !(s.Free & 2)) t.ZhuoWu = true;
      if (!t.ZhuoWu) continue;
    }
    // 龙: runs from ranks 1, 4 and 7 of one suit. Loose wildcards make whatever run is missing.
    const int looseSets = r.LooseWilds / 3;
    for (int block = 0; block < 3; ++block) {
      int missing = 0;
      bool allNatural = true, holdsWildKind = false;
      for (int third = 0; third < 3; ++third) {
        const int start = block * 9 + third * 3;
        bool found = false;
        for (const auto& s : r.Sets) {
          if (!s.Run || s.Kind != start) continue;
          found = true;
          if (s.Free != 0) allNatural = false;
          break;
        }
        if (!found) {
          ++missing;
          allNatural = false;
        }
        for (int i = 0; i < 3; ++i)
          if (wild.IsWildKind(start + i)) holdsWildKind = true;
      }
      if (missing > looseSets) continue;
      t.Long = true;
      if (allNatural && holdsWildKind) t.BenHunLong = true;
      break;
    }
    const int value = HandValue(t);
    if (value > bestValue) {
      bestValue = value;
      best = t;
    }
  }
  return best;
}

}  // namespace

WinEvaluation EvaluateWin(const WinContext& c) {
  WinEvaluation result;
  const int winningKind = KindOf(c.WinningTile);
  const bool winningIsWild = c.Wild.IsWild(c.WinningTile);
  const int kindA = KindOf(c.Wild.Indicator);
  const int kindB = KindOf(c.Wild.Next);
  const int heldA = kindA >= 0 ? c.Concealed[kindA] : 0;
  const int heldB = kindB >= 0 ? c.Concealed[kindB] : 0;

  TileCounts others = c.Concealed;
  if (kindA >= 0) others[kindA] = 0;
  if (kindB >= 0) others[kindB] = 0;

  // Each wildcard tile either stands for itself or for something else; try every split of the
  // held wildcards into the two groups, per kind. Splits with more wildcards as themselves come
  // first, so of readings worth the same the most natural one is kept.
  for (int selfA = heldA; selfA >= 0; --selfA) {
    for (int selfB = heldB; selfB >= 0; --selfB) {
      TileCounts naturals = others;
      if (kindA >= 0) naturals[kindA] = static_cast<uint8_t>(selfA);
      if (kindB >= 0) naturals[kindB] = static_cast<uint8_t>(selfB);
      const int freeWilds = (heldA - selfA) + (heldB - selfB);
      // The table check says at once whether this split has any reading at all.
      if (!IsWinningHand(naturals, freeWilds)) continue;
      // A winning wildcard that is counted as itself is an ordinary tile of its kind here; one
      // that stands in needs a free wildcard of its kind left to be the winning tile.
      ForEachReading(naturals, freeWilds, [&](const HandReading& reading) {
        bool winningFree = false;
        if (winningIsWild) {
          const int freeOfKind = winningKind == kindA ? heldA - selfA : heldB - selfB;
          winningFree = freeOfKind > 0;
        }
        Terms t = TermsOfReading(reading, freeWilds, winningKind, winningIsWild, winningFree,
                                 c.Wild);
        t.AnGangGangKai = c.AfterKong && c.AfterConcealedKong;
        t.GangKai = c.AfterKong && !c.AfterConcealedKong;
        t.TianHu = c.Heavenly;
        t.DiHu = c.Earthly && !c.Heavenly;
        const int value = HandValue(t);
        if (!result.Wins || value > result.Value) {
          result.Wins = true;
          result.WinTerms = t;
          result.Value = value;
        }
      });
    }
  }
  return result;
}

}  // namespace tg::rules
