#include "rules/win_check.h"

#include <array>
#include <atomic>
#include <mutex>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tg::rules {

namespace {

// Can the counts be split into sets with the given wildcards? Always works on the lowest kind
// left: it is either part of a pung or the lowest tile of a run. A run holding it higher up
// would need wildcards below it, and moving that run up by those places uses the same natural
// tiles or more, which never hurts, since a natural tile can always take a wildcard's place.
bool CanMakeSets(TileCounts& counts, int wilds, int from) {
  int first = from;
  while (first < KindCount && counts[first] == 0) ++first;
  if (first == KindCount) return wilds % 3 == 0;

  const int c = counts[first];
  const int natural = c >= 3 ? 3 : c;
  if (3 - natural <= wilds) {
    counts[first] -= static_cast<uint8_t>(natural);
    const bool ok = CanMakeSets(counts, wilds - (3 - natural), first);
    counts[first] += static_cast<uint8_t>(natural);
    if (ok) return true;
  }
  if (KindIsHonour(first)) return false;

  const int rank = KindRank(first);
  const int start = first - (rank > 7 ? rank - 7 : 0);
  int need = 0;
  bool use[3] = {false, false, false};
  for (int i = 0; i < 3; ++i) {
    const int k = start + i;
    if (k >= first && counts[k] > 0) {
      use[i] = true;
    } else {
      ++need;
    }
  }
  if (need > wilds) return false;
  for (int i = 0; i < 3; ++i)
    if (use[i]) --counts[start + i];
  const bool ok = CanMakeSets(counts, wilds - need, first);
  for (int i = 0; i < 3; ++i)
    if (use[i]) ++counts[start + i];
  return ok;
}

// The table check. A hand splits into four blocks (万 筒 条 and the honours) that share nothing
// but the wildcards: a set or the pair never spans two blocks. For every possible content of a
// block (nine ranks with 0..4 tiles each, read as a base-5 number; seven honours likewise) a
// table holds the fewest wildcards that turn the block into sets, and how many more it takes to
// hold the pair as well. A block made of sets with n wildcards can also be made with n + 3 (three
// wildcards make a set of their own), and the number of wildcards a block takes is fixed modulo 3
// by its tile count, so the fewest is all there is to know. The hand wins when the blocks' needs
// plus the cheapest place for the pair (in one block, or two wildcards of their own) leave a
// multiple of three of the hand's wildcards.
//
// An entry is one byte: bits 0..5 the wildcards for sets only (63 means "63 or more"), bits 6..7
// (pair need - sets need) + 1, which lies in 0..3: holding the pair too costs at most two
// wildcards more (two wildcards make it) and at most one less (a pair and one wildcard make a
// pung).
constexpr int SuitKeys = 1953125;  // 5^9
constexpr int HonourKeys = 78125;  // 5^7
constexpr int Saturated = 63;
constexpr uint32_t Pow5[10] = {1, 5, 25, 125, 625, 3125, 15625, 78125, 390625, 1953125};

struct WinTables {
  uint8_t Suit[SuitKeys];
  uint8_t Honour[HonourKeys];
  WinTables();
};

// Fills `table` for blocks of `ranks` kinds, runs allowed or not, in increasing key order: taking
// tiles out of a block only lowers its key, so every entry needed is already there. The lowest
// tile of a block is in a pung of its kind, in a run (wildcards below it: it is the lowest), in
// the pair, or the pair is two wildcards of its own.
void BuildBlockTable(uint8_t* table, int ranks, bool runs) {
  int digit[9] = {};
  auto setsNeed = [&](uint32_t key) { return table[key] & Saturated; };
  auto pairNeed = [&](uint32_t key) { return (table[key] & Saturated) + (table[key] >> 6) - 1; };
  auto store = [&](uint32_t key, int sets, int pair) {
    sets = sets > Saturated ? Saturated : sets;
    int extra = pair - sets + 1;
    extra = extra < 0 ? 0 : extra > 3 ? 3 : extra;
    table[key] = static_cast<uint8_t>(sets | extra << 6);
  };
  store(0, 0, 2);
  const uint32_t keys = Pow5[ranks];
  for (uint32_t key = 1; key < keys; ++key) {
    for (int i = 0; digit[i]++ == 4; ++i) digit[i] = 0;
    int r = 0;
    while (digit[r] == 0) ++r;
    const int c = digit[r];
    int sets = 1000, pair = 1000;
    auto set = [&](int cost, uint32_t rest) {
      if (cost + setsNeed(rest) < sets) sets = cost + setsNeed(rest);
      if (cost + pairNeed(rest) < pair) pair = cost + pairNeed(rest);
    };
    // A natural tile can always take a wildcard's place, so it is enough to put as many of
    // kind r in the pung or the pair as it has room for, to fill a run's places above r with
    // natural tiles where there are any, and to start a run at r unless it would pass rank 9.
    const int inPung = c < 3 ? c : 3;
    set(3 - inPung, key - inPung * Pow5[r]);
    if (runs) {
      const int start = r < ranks - 3 ? r : ranks - 3;
      int cost = r - start;  // places below r
      uint32_t rest = key - Pow5[r];
      for (int rank = r + 1; rank <= start + 2; ++rank) {
        if (digit[rank] > 0) {
          rest -= Pow5[rank];
        } else {
          ++cost;
        }
      }
      set(cost, rest);
    }
    const int inPair = c < 2 ? c : 2;
    const int cost = 2 - inPair + setsNeed(key - inPair * Pow5[r]);
    if (cost < pair) pair = cost;
    if (sets + 2 < pair) pair = sets + 2;
    store(key, sets, pair);
  }
}

WinTables::WinTables() {
  BuildBlockTable(Suit, 9, true);
  BuildBlockTable(Honour, 7, false);
}

// Built once, on the first check; afterwards every check reads the pointer with a plain load.
std::atomic<const WinTables*> gTables{nullptr};

[[gnu::noinline]] const WinTables& BuildTables() {
  static std::once_flag once;
  std::call_once(once, [] { gTables.store(new WinTables(), std::memory_order_release); });
  return *gTables.load(std::memory_order_acquire);
}

inline const WinTables& Tables() {
  const WinTables* t = gTables.load(std::memory_order_acquire);
  return t != nullptr ? *t : BuildTables();
}

#if defined(__SSE2__)
// The block keys of `counts`. False when a count lies outside 0..4.
//
// All four keys at once: the bytes of each block's first eight kinds (the honours' seven, read
// from one byte early) widen to 16 bits, and three multiply-adds of neighbours fold them into
// base-5 numbers: digit pairs, then fours, then eights. The honour block's weights skip its
// first byte (the last 条) and shift the rest down by one place. The ninth ranks are added after.
[[gnu::always_inline]] inline bool BlockKeys(const TileCounts& counts, uint32_t& k0, uint32_t& k1,
                                             uint32_t& k2, uint32_t& k3) {
  const uint8_t* c = counts.data();
  auto load8 = [](const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
  const __m128i b01 = _mm_unpacklo_epi64(load8(c), load8(c + 9));
  const __m128i b23 = _mm_unpacklo_epi64(load8(c + 18), load8(c + 26));
  // Any byte above 4 leaves something after subtracting 4 with saturation.
  const __m128i four = _mm_set1_epi8(4);
  const __m128i over = _mm_or_si128(_mm_subs_epu8(b01, four), _mm_subs_epu8(b23, four));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(over, _mm_setzero_si128())) != 0xFFFF || c[8] > 4 || c[17] > 4)
    return false;
  const __m128i zero = _mm_setzero_si128();
  const __m128i pairs = _mm_set_epi16(5, 1, 5, 1, 5, 1, 5, 1);
  const __m128i honourPairs = _mm_set_epi16(5, 1, 5, 1, 5, 1, 1, 0);
  const __m128i p0 = _mm_madd_epi16(_mm_unpacklo_epi8(b01, zero), pairs);
  const __m128i p1 = _mm_madd_epi16(_mm_unpackhi_epi8(b01, zero), pairs);
  const __m128i p2 = _mm_madd_epi16(_mm_unpacklo_epi8(b23, zero), pairs);
  const __m128i p3 = _mm_madd_epi16(_mm_unpackhi_epi8(b23, zero), honourPairs);
  // Values stay below 2^15 until the last step: pairs up to 24, fours up to 624.
  const __m128i fours01 = _mm_madd_epi16(_mm_packs_epi32(p0, p1), _mm_set_epi16(25, 1, 25, 1, 25, 1, 25, 1));
  const __m128i fours23 = _mm_madd_epi16(_mm_packs_epi32(p2, p3), _mm_set_epi16(25, 1, 5, 1, 25, 1, 25, 1));
  const __m128i keys =
      _mm_madd_epi16(_mm_packs_epi32(fours01, fours23), _mm_set_epi16(125, 1, 625, 1, 625, 1, 625, 1));
  alignas(16) uint32_t k[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(k), keys);
  k0 = k[0] + c[8] * Pow5[8];
  k1 = k[1] + c[17] * Pow5[8];
  k2 = k[2] + c[26] * Pow5[8];
  k3 = k[3];
  return true;
}
#else
uint64_t Load8(const uint8_t* p) {
  uint64_t x;
  std::memcpy(&x, p, sizeof x);
  return x;
}

// Eight byte counts (each 0..4, lowest byte first) as one base-5 number.
uint32_t Base5(uint64_t x) {
  const uint64_t y = (x & 0x00FF00FF00FF00FFull) + ((x >> 8) & 0x00FF00FF00FF00FFull) * 5;
  const uint64_t z = (y & 0x0000FFFF0000FFFFull) + ((y >> 16) & 0x0000FFFF0000FFFFull) * 25;
  return static_cast<uint32_t>((z & 0xFFFFFFFFull) + (z >> 32) * 625);
}

// Any byte above 4 (or with its top bit set) gives a nonzero result.
uint64_t Above4(uint64_t x) { return (x | (x + 0x7B7B7B7B7B7B7B7Bull)) & 0x8080808080808080ull; }

// The block keys of `counts`. False when a count lies outside 0..4.
[[gnu::always_inline]] inline bool BlockKeys(const TileCounts& counts, uint32_t& k0, uint32_t& k1,
                                             uint32_t& k2, uint32_t& k3) {
  const uint8_t* c = counts.data();
  const uint64_t w0 = Load8(c), w1 = Load8(c + 9), w2 = Load8(c + 18), w3 = Load8(c + 26);
  if ((Above4(w0) | Above4(w1) | Above4(w2) | Above4(w3)) != 0 || (c[8] | c[17]) > 4) return false;
  k0 = Base5(w0) + c[8] * Pow5[8];
  k1 = Base5(w1) + c[17] * Pow5[8];
  k2 = Base5(w2) + c[26] * Pow5[8];
  k3 = Base5(w3 >> 8);
  return true;
}
#endif

constexpr std::array<uint8_t, KindCount> KindBlock = [] {
  std::array<uint8_t, KindCount> b{};
  for (int k = 0; k < KindCount; ++k) b[k] = static_cast<uint8_t>(KindSuitBlock(k));
  return b;
}();

// Where a kind sits in its block's key.
constexpr std::array<uint32_t, KindCount> KindWeight = [] {
  std::array<uint32_t, KindCount> w{};
  for (int k = 0; k < KindCount; ++k) w[k] = Pow5[KindRank(k) - 1];
  return w;
}();

[[gnu::always_inline]] inline bool WinsByTables(const WinTables& t, uint32_t k0, uint32_t k1,
                                                uint32_t k2, uint32_t k3, int wilds) {
  const unsigned e0 = t.Suit[k0], e1 = t.Suit[k1], e2 = t.Suit[k2], e3 = t.Honour[k3];
  unsigned pair = e0 >> 6;
  pair = (e1 >> 6) < pair ? e1 >> 6 : pair;
  pair = (e2 >> 6) < pair ? e2 >> 6 : pair;
  pair = (e3 >> 6) < pair ? e3 >> 6 : pair;
  const int need = static_cast<int>((e0 & Saturated) + (e1 & Saturated) + (e2 & Saturated) +
                                    (e3 & Saturated) + pair) - 1;
  // The wildcards left over must make whole sets: 0, 3, 6, ... of them.
  // Branch-free: bit 31 of the mask is clear, and any shortfall reads as a large count.
  auto left = static_cast<unsigned>(wilds - need);
  left = left > 31 ? 31 : left;
  return ((0x249249u >> left) & 1) != 0;
}

// Up to twelve wildcards every need that matters is below the saturation.
constexpr int TableWildLimit = 12;

}  // namespace

size_t PrepareWinTables() {
  const WinTables& tables = Tables();
  return sizeof tables;
}

bool IsWinningHand(const TileCounts& naturals, int wilds) {
  uint32_t k0, k1, k2, k3;
  if (wilds < 0 || wilds > TableWildLimit || !BlockKeys(naturals, k0, k1, k2, k3))
    return IsWinningHandBySearch(naturals, wilds);
  return WinsByTables(Tables(), k0, k1, k2, k3, wilds);
}

bool IsWinningHandBySearch(const TileCounts& naturals, int wilds) {
  const int total = TotalOf(naturals) + wilds;
  if (total < 2 || total % 3 != 2) return false;
  TileCounts counts = naturals;
  if (wilds >= 2 && CanMakeSets(counts, wilds - 2, 0)) return true;
  for (int k = 0; k < KindCount; ++k) {
    if (counts[k] == 0) continue;
    if (counts[k] >= 2) {
      counts[k] -= 2;
      const bool ok = CanMakeSets(counts, wilds, 0);
      counts[k] += 2;
      if (ok) return true;
    }
    if (wilds >= 1) {
      counts[k] -= 1;
      const bool ok = CanMakeSets(counts, wilds - 1, 0);
      counts[k] += 1;
      if (ok) return true;
    }
  }
  return false;
}

TileCounts WithoutWilds(const TileCounts& concealed, const WildcardPair& wild, int& wilds) {
  TileCounts naturals = concealed;
  wilds = 0;
  for (TileCode code : {wild.Indicator, wild.Next}) {
    const int kind = KindOf(code);
    if (kind < 0) continue;
    wilds += naturals[kind];
    naturals[kind] = 0;
  }
  return naturals;
}

bool IsWinningHand(const TileCounts& concealed, const WildcardPair& wild) {
  const int a = KindOf(wild.Indicator), b = KindOf(wild.Next);
  uint32_t k0, k1, k2, k3;
  // The two kinds of a real pair are distinct and in one block; anything else takes the search.
  if (a < 0 || b < 0 || a == b || KindSuitBlock(a) != KindSuitBlock(b) ||
      !BlockKeys(concealed, k0, k1, k2, k3)) {
    int wilds = 0;
    const TileCounts naturals = WithoutWilds(concealed, wild, wilds);
    return IsWinningHand(naturals, wilds);
  }
  // Take the wildcard kinds out of their block's key rather than out of a copy of the counts.
  const int na = concealed[a], nb = concealed[b];
  const uint32_t out = na * KindWeight[a] + nb * KindWeight[b];
  // Without branches: the wildcard kinds change from hand to hand.
  const uint32_t block = KindBlock[a];
  k0 -= out & (0u - (block == 0));
  k1 -= out & (0u - (block == 1));
  k2 -= out & (0u - (block == 2));
  k3 -= out & (0u - (block == 3));
  return WinsByTables(Tables(), k0, k1, k2, k3, na + nb);
}

bool IsWinningHand(const std::vector<TileCode>& concealed, const WildcardPair& wild) {
  return IsWinningHand(CountsOf(concealed), wild);
}

}  // namespace tg::rules
