#include <gtest/gtest.h>

#include "server/rules/banker_pull.h"
#include "server/rules/hand.h"

namespace tg::rules {
namespace {

// Plays a round of offers with the given answers; returns what was offered, as
// "seat:phase/offer" per step, and the notices sent.
struct Step {
  int seat;
  uint16_t phase;
  int offer;
  bool yes;
};

void PlayRound(BankerPull& pull, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    const auto offer = pull.NextOffer();
    ASSERT_TRUE(offer.has_value()) << "expected an offer to seat " << s.seat;
    EXPECT_EQ(offer->Seat, s.seat);
    EXPECT_EQ(offer->Phase, s.phase);
    EXPECT_EQ(offer->OfferNumber, s.offer);
    const PullNotice notice = pull.Answer(s.seat, s.yes);
    EXPECT_EQ(notice.Phase, s.phase == 5 ? 7 : 0);
    EXPECT_EQ(notice.Yes, s.yes ? 1 : 0);
  }
  EXPECT_FALSE(pull.NextOffer().has_value());
}

TEST(BankerPull, PullSitAndPullAgain) {
  BankerPull pull;
  pull.StartHand(1, false);
  PlayRound(pull, {{2, 1, 1, true}, {3, 1, 1, false}, {0, 1, 1, true},  // 拉庄 round
                   {1, 5, 1, true},                                     // the banker sits
                   {2, 1, 2, true}, {0, 1, 2, false}});                 // 再拉一下
  EXPECT_EQ(pull.States(), (std::array<int, 4>{PullOnce, PullSat, PullTwice, PullNone}));
  EXPECT_TRUE(pull.BankerSat());
}

TEST(BankerPull, NoSitOfferWithoutAPullAndNoSecondPullWithoutASit) {
  BankerPull pull;
  pull.StartHand(0, false);
  PlayRound(pull, {{1, 1, 1, false}, {2, 1, 1, false}, {3, 1, 1, false}});
  pull.StartHand(0, true);
  PlayRound(pull, {{1, 1, 1, true}, {2, 1, 1, false}, {3, 1, 1, false}, {0, 5, 1, false}});
  EXPECT_EQ(pull.States(), (std::array<int, 4>{PullNone, PullOnce, PullNone, PullNone}));
}

TEST(BankerPull, ASatBankerStaysSatWhileHeKeepsTheBank) {
  BankerPull pull;
  pull.StartHand(3, false);
  PlayRound(pull, {{0, 1, 1, true}, {1, 1, 1, false}, {2, 1, 1, false}, {3, 5, 1, true},
                   {0, 1, 2, false}});
  pull.StartHand(3, true);  // same banker: no new sit offer, pulls start afresh
  EXPECT_EQ(pull.States(), (std::array<int, 4>{PullNone, PullNone, PullNone, PullSat}));
  PlayRound(pull, {{0, 1, 1, false}, {1, 1, 1, true}, {2, 1, 1, false}, {1, 1, 2, true}});
  pull.StartHand(0, true);  // the bank moved on: the sitting ends
  EXPECT_FALSE(pull.BankerSat());
}

TEST(BankerPull, AnswersOutOfTurnAreRefused) {
  BankerPull pull;
  pull.StartHand(0, false);
  EXPECT_THROW(pull.Answer(2, true), RuleError);
  EXPECT_THROW(pull.Answer(0, true), RuleError);
}

}  // namespace
}  // namespace tg::rules
