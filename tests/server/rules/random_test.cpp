// The game's generator: ChaCha20 (so that nothing a player sees of a game tells the rest of it),
// repeatable from a seed, and unbiased below any bound.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>

#include "rules/random.h"
#include "server/rules/wall.h"

namespace tg::rules {
namespace {

// The keystream of ChaCha20 under the all-zero key and nonce: blocks 0 and 1 of RFC 8439's
// test vectors (A.1, #1 and #2), read as little-endian 64-bit words.
TEST(Rng, IsTheChaCha20Keystream) {
  Rng rng(0, 0);
  EXPECT_EQ(rng(), 0x903df1a0ade0b876ULL);  // 76 b8 e0 ad a0 f1 3d 90
  EXPECT_EQ(rng(), 0x28bd8653e56a5d40ULL);  // 40 5d 6a e5 53 86 bd 28
  for (int i = 2; i < 8; ++i) rng();
  EXPECT_EQ(rng(), 0x7a385155bee7079fULL);  // block 1: 9f 07 e7 be 55 51 38 7a
}

TEST(Rng, SeedsAndStreamsRepeatAndDiffer) {
  const auto first = [](Rng rng) {
    std::array<uint64_t, 40> out{};  // past one 256-byte buffer
    for (auto& v : out) v = rng();
    return out;
  };
  EXPECT_EQ(first(Rng(5, 0)), first(Rng(5, 0)));
  EXPECT_NE(first(Rng(5, 0)), first(Rng(5, 1)));
  EXPECT_NE(first(Rng(5, 0)), first(Rng(6, 0)));
  // A generator from the system has a key of its own every time.
  EXPECT_NE(first(Rng::FromSystem()), first(Rng::FromSystem()));
  EXPECT_NE(first(Rng::FromSystem()), first(Rng(0, 0)));
}

TEST(Rng, BelowIsInRangeAndEven) {
  Rng rng(9);
  EXPECT_EQ(rng.Below(1), 0u);
  EXPECT_EQ(rng.Below(0), 0u);
  // Each face of a die within 4 % of its share over 60,000 throws (four times the spread of a
  // fair die there).
  std::map<uint64_t, int> faces;
  for (int i = 0; i < 60000; ++i) ++faces[rng.Below(6)];
  ASSERT_EQ(faces.size(), 6u);
  for (const auto& [face, n] : faces) EXPECT_NEAR(n, 10000, 400) << face;
  // Below 3 * 2^62 a fold-in with % would give the lowest third of the range half the draws,
  // since the last 2^62 draws would land there too.
  const uint64_t bound = uint64_t{3} << 62;
  int low = 0;
  for (int i = 0; i < 6000; ++i) {
    const uint64_t v = rng.Below(bound);
    ASSERT_LT(v, bound);
    low += v < (uint64_t{1} << 62);
  }
  EXPECT_NEAR(low, 2000, 200);
  for (int i = 0; i < 1000; ++i) EXPECT_LT(SystemRandomBelow(10), 10u);
}

TEST(Rng, AShuffledWallHoldsEveryTileOnceAndFollowsItsSeed) {
  Rng a(3), b(3);
  const Wall wa = Wall::Shuffled(a), wb = Wall::Shuffled(b);
  std::multiset<TileCode> tiles;
  for (int i = 0; i < TileTotal; ++i) {
    tiles.insert(wa.TileAt(i));
    EXPECT_EQ(wa.TileAt(i), wb.TileAt(i));
  }
  for (int k = 0; k < KindCount; ++k) EXPECT_EQ(tiles.count(CodeOf(k)), 4u);
}

}  // namespace
}  // namespace tg::rules
