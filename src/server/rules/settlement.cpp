/*
 * Turns a finished hand into what each seat gains or loses. OutcomeOf copies what matters out of
 * the hand, and Settle then books the win, the kongs and 铲 in separate columns. The win and the
 * kongs go through Payment, while 铲 applies the same factors on its own. Coins are worked out
 * last, from the summed units.
 */
#include "server/rules/settlement.h"

#include "server/rules/banker_pull.h"

namespace tg::rules {

int KongFactor(const KongEvent& kong) {
  if (kong.Kind == MeldKind::ConcealedKong) return kong.Golden ? 8 : 2;
  return 1;
}

// Each amount is taken from one seat and given to the payee, so the result sums to zero. With
// amount 2, banker factor 2 and a non-banker payee whose pull factor is 2, the banker pays 8, the
// other two pay 2 each and the payee gets 12.
std::array<int64_t, 4> Payment(int payee, int64_t amount, int banker,
                               const std::array<int, 4>& pullStates) {
  const int64_t f = BankerFactor(pullStates[banker] == PullSat);
  std::array<int64_t, 4> delta{};
  for (int q = 0; q < 4; ++q) {
    if (q == payee) continue;
    int64_t pays = amount;
    if (payee == banker) {
      pays = amount * f * PullFactor(pullStates[q]);
    } else if (q == banker) {
      pays = amount * f * PullFactor(pullStates[payee]);
    }
    delta[q] -= pays;
    delta[payee] += pays;
  }
  return delta;
}

std::array<SeatSettlement, 4> Settle(const HandOutcome& o, const RuleSettings& settings) {
  std::array<SeatSettlement, 4> seats{};
  const auto& pulls = o.PullStates;

  if (!o.Drawn && o.Winner >= 0) {
    const auto win = Payment(o.Winner, o.WinValue, o.Banker, pulls);
    for (int s = 0; s < 4; ++s) seats[s].WinUnits = win[s];
    seats[o.Winner].WinFlags = EncodeWinFlags(o.WinTerms);
  }

  // Kongs are paid even when the hand was drawn.
  for (const KongEvent& kong : o.Kongs) {
    const auto pay = Payment(kong.Seat, KongFactor(kong), o.Banker, pulls);
    for (int s = 0; s < 4; ++s) seats[s].KongUnits += pay[s];
    if (kong.Kind == MeldKind::DiscardKong) {
      auto& report = seats[kong.Seat].KongReport;
      for (auto& slot : report)
        if (slot == 0) {
          slot = 1;
          break;
        }
    }
  }

  // With banker factor 2 and pull factors 1, 2 and 4, the seats get 2, 4 and 8 and the banker
  // loses 14.
  if (o.Chan && settings.Chan) {
    const int64_t f = BankerFactor(pulls[o.Banker] == PullSat);
    for (int p = 0; p < 4; ++p) {
      if (p == o.Banker) continue;
      const int64_t share = PullFactor(pulls[p]) * f;
      seats[p].ChanUnits += share;
      seats[o.Banker].ChanUnits -= share;
    }
  }

  // Dice doubling reaches Coins only; Units and Subtotal stay as they were.
  const int64_t multiplier = settings.DiceDoubling ? o.DiceSum : 1;
  int64_t units = 0, coins = 0;
  for (auto& s : seats) {
    s.Units = s.WinUnits + s.KongUnits + s.ChanUnits;
    s.Subtotal = s.Units * settings.BaseStake;
    s.Coins = s.Subtotal * multiplier;
    units += s.Units;
    coins += s.Coins;
  }
  if (units != 0 || coins != 0) throw InvariantError("settlement does not sum to zero");
  return seats;
}

HandOutcome OutcomeOf(const Hand& hand, const std::array<int, 4>& pullStates) {
  HandOutcome o;
  o.Banker = hand.Banker();
  o.PullStates = pullStates;
  o.Drawn = hand.CurrentPhase() == Hand::Phase::Drawn;
  o.Winner = hand.Winner();
  // Without a winner the value and terms keep their defaults.
  if (o.Winner >= 0) {
    o.WinValue = hand.Result().Value;
    o.WinTerms = hand.Result().WinTerms;
  }
  o.Chan = hand.Chan();
  o.Kongs = hand.Kongs();
  o.DiceSum = hand.Setup().StartDice.D1 + hand.Setup().StartDice.D2;
  return o;
}

}  // namespace tg::rules
