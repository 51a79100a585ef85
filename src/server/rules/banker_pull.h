// Banker pulling before the deal: 拉庄, 坐庄 and 再拉一下.
//
// Our order of offers, each answered before the next is made:
//  1. every non-banker, in seat order after the banker, is offered 拉庄 (BankerPull phase 1);
//  2. if anyone pulled and the banker has not sat yet, the banker is offered 坐庄 (phase 5);
//  3. if the banker has sat (now or in an earlier hand of his bank), every non-banker who
//     pulled is offered 再拉一下 (phase 1 again, the client's second offer).
// Answers are announced to the table with phase 0 (a pull) and phase 7 (the banker sat),
// Values(3) = 1 for yes. A banker who sat stays sat while he keeps the bank; pulls last one hand.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace tg::rules {

inline constexpr int PullNone = 0;
inline constexpr int PullOnce = 1;   // 拉庄
inline constexpr int PullTwice = 2;  // 再拉一下
inline constexpr int PullSat = 3;    // 坐庄 (the banker)

// Factors of the settlement: a non-banker's pull factor 2^state (1, 2, 4) and the banker factor
// 4 when the banker sat, else 2.
int PullFactor(int pullState);
int BankerFactor(bool bankerSat);

struct PullOffer {
  int Seat = 0;
  uint16_t Phase = 1;  // 1 a pull offer, 5 the sit offer
  int OfferNumber = 1; // 1 拉庄, 2 再拉一下 (the client counts its offers the same way)
};

struct PullNotice {
  int Seat = 0;
  uint16_t Phase = 0;  // 0 a pull answer, 7 the banker's answer
  uint16_t Yes = 0;    // Values(3)
};

class BankerPull {
 public:
  // Starts the round for a hand. `bankerStays` keeps a banker's earlier 坐庄.
  void StartHand(int banker, bool bankerStays);

  // The next offer to send, or nothing when the round is over.
  std::optional<PullOffer> NextOffer() const;
  // The answer to the offer NextOffer() returned; gives the notice to broadcast.
  PullNotice Answer(int seat, bool yes);

  int Banker() const { return banker_; }
  bool BankerSat() const { return states_[banker_] == PullSat; }
  const std::array<int, 4>& States() const { return states_; }
  bool Done() const { return !NextOffer().has_value(); }

 private:
  int banker_ = 0;
  std::array<int, 4> states_{};
  std::array<bool, 4> firstAsked_{};
  std::array<bool, 4> secondAsked_{};
  bool sitAsked_ = false;
};

}  // namespace tg::rules
