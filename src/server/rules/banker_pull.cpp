/*
 * Runs one hand's pull round on flags alone. No offer is stored: NextOffer works it out from who
 * was asked and what they said, and Answer calls it again to learn which question is being
 * settled. StartHand must come first, because it clears the last hand's flags.
 */
#include "server/rules/banker_pull.h"

#include "server/rules/hand.h"

namespace tg::rules {

int PullFactor(int pullState) {
  switch (pullState) {
    case PullOnce: return 2;
    case PullTwice: return 4;
    default: return 1;
  }
}

int BankerFactor(bool bankerSat) { return bankerSat ? 4 : 2; }

void BankerPull::StartHand(int banker, bool bankerStays) {
  // Read before banker_ and states_ are overwritten, since it compares with the previous hand.
  const bool keepSat = bankerStays && banker == banker_ && states_[banker_] == PullSat;
  banker_ = banker;
  states_.fill(PullNone);
  if (keepSat) states_[banker_] = PullSat;
  firstAsked_.fill(false);
  secondAsked_.fill(false);
  sitAsked_ = keepSat;
}

std::optional<PullOffer> BankerPull::NextOffer() const {
  for (int i = 1; i < 4; ++i) {
    const int seat = (banker_ + i) % 4;
    if (!firstAsked_[seat]) return PullOffer{seat, 1, 1};
  }
  bool anyPull = false;
  for (int s = 0; s < 4; ++s)
    if (s != banker_ && states_[s] == PullOnce) anyPull = true;
  // A seat that has reached PullTwice no longer counts here, as it has no question left.
  if (!anyPull) return std::nullopt;
  if (!BankerSat()) {
    if (sitAsked_) return std::nullopt;
    return PullOffer{banker_, 5, 1};
  }
  for (int i = 1; i < 4; ++i) {
    const int seat = (banker_ + i) % 4;
    if (states_[seat] == PullOnce && !secondAsked_[seat]) return PullOffer{seat, 1, 2};
  }
  return std::nullopt;
}

PullNotice BankerPull::Answer(int seat, bool yes) {
  const auto offer = NextOffer();
  // Thrown before a flag changes, so the pending offer stands.
  if (!offer || offer->Seat != seat) throw RuleError("pull answer out of turn");
  if (offer->Phase == 5) {
    sitAsked_ = true;
    if (yes) states_[seat] = PullSat;
    return {seat, 7, static_cast<uint16_t>(yes ? 1 : 0)};
  }
  if (offer->OfferNumber == 1) {
    firstAsked_[seat] = true;
    if (yes) states_[seat] = PullOnce;
  } else {
    secondAsked_[seat] = true;
    if (yes) states_[seat] = PullTwice;
  }
  return {seat, 0, static_cast<uint16_t>(yes ? 1 : 0)};
}

}  // namespace tg::rules
