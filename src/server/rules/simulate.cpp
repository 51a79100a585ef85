/*
 * Plays one hand from a seed and settles it. A single generator supplies the banker, the pull
 * answers, the dice and the shuffle in that order, so moving or adding a draw changes the hand a
 * seed gives. The loop then steps the hand by its phase until it is over, and the outcome goes
 * through Settle.
 */
#include "server/rules/simulate.h"

#include "server/rules/banker_pull.h"
#include "server/rules/bot.h"
#include "server/rules/hand.h"
#include "server/rules/wall.h"

namespace tg::rules {

namespace {
// One chance in `n`, from the hand's own generator.
bool OneIn(Rng& rng, int n) { return rng.Below(static_cast<uint64_t>(n)) == 0; }
}  // namespace

SimulatedHand SimulateHand(uint64_t seed, const RuleSettings& settings) {
  Rng rng(seed);
  SimulatedHand out;
  out.Seed = seed;
  out.Banker = static_cast<int>(rng.Below(4));

  BankerPull pull;
  pull.StartHand(out.Banker, false);
  if (settings.BankerPulling) {
    while (auto offer = pull.NextOffer()) {
      // Yes has a chance of 1 in 2 in phase 5, otherwise 1 in 4 on offer number 1 and 1 in 3 on
      // later ones. Each offer uses up a draw, so switching BankerPulling changes the dice and
      // wall of the same seed.
      const bool yes = offer->Phase == 5 ? OneIn(rng, 2) : OneIn(rng, offer->OfferNumber == 1 ? 4 : 3);
      pull.Answer(offer->Seat, yes);
    }
  }
  out.PullStates = pull.States();

  HandSetup setup;
  setup.Banker = out.Banker;
  setup.StartDice = RollDice(rng);
  setup.IndicatorA = RollDie(rng);
  setup.IndicatorB = RollDie(rng);
  Hand hand(Wall::Shuffled(rng), setup);
  out.Indicator = hand.Wild().Indicator;
  hand.CheckInvariants();

  // A hand has at most 136 draws and as many discards; anything longer is a loop.
  constexpr int StepLimit = 1000;
  while (!hand.Over()) {
    // Counted before the switch, so a phase that falls to default also runs into the limit; step
    // 1001 throws.
    if (++out.Steps > StepLimit) throw InvariantError("hand does not end");
    switch (hand.CurrentPhase()) {
      case Hand::Phase::Draw: hand.Draw(); break;
      case Hand::Phase::Act:
      case Hand::Phase::Discard: bot::PlayOwnTurn(hand); break;
      case Hand::Phase::Claims: bot::PlayClaims(hand); break;
      default: break;
    }
    hand.CheckInvariants();
  }
  // A hand without a winner has -1 here, which matches no seat.
  for (int s = 0; s < 4; ++s)
    if (hand.Winner() == s && hand.Seat(s).DiscardedWild)
      throw InvariantError("a seat that threw a wildcard won");

  const HandOutcome outcome = OutcomeOf(hand, out.PullStates);
  out.Drawn = outcome.Drawn;
  out.Winner = outcome.Winner;
  out.WinValue = outcome.WinValue;
  out.WinTerms = outcome.WinTerms;
  out.Chan = outcome.Chan;
  out.Kongs = static_cast<int>(outcome.Kongs.size());
  out.Seats = Settle(outcome, settings);
  return out;
}

}  // namespace tg::rules
