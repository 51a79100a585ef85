// One hand from the deal to the win or the drawn wall: every seat's tiles, what each seat may do
// and when, and the record the settlement needs. The table state machine drives it and turns
// each step into protocol messages; the bots and SimulateHand drive it directly.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "server/rules/terms.h"
#include "rules/tiles.h"
#include "server/rules/wall.h"

namespace tg::rules {

// Option bits of the claim offer and kinds of the meld notice (the same numbers). Our rules
// never offer a chow (0x04) and never a win on a discard.
namespace ClaimBit {
inline constexpr uint8_t Pass = 0x01;
inline constexpr uint8_t Pung = 0x08;
inline constexpr uint8_t DiscardKong = 0x10;
inline constexpr uint8_t ConcealedKong = 0x20;
inline constexpr uint8_t AddedKong = 0x40;
inline constexpr uint8_t Win = 0x80;
}  // namespace ClaimBit

enum class MeldKind : uint8_t {
  Pung = ClaimBit::Pung,
  DiscardKong = ClaimBit::DiscardKong,
  ConcealedKong = ClaimBit::ConcealedKong,
  AddedKong = ClaimBit::AddedKong,
};

struct Meld {
  MeldKind Kind = MeldKind::Pung;
  TileCode Tile = 0;
  int From = -1;        // the discarding seat for a pung or a kong on a discard
  bool Golden = false;  // 金杠: a concealed kong of a wildcard kind
  int TileCount() const { return Kind == MeldKind::Pung ? 3 : 4; }
};

struct KongEvent {
  int Seat = 0;
  MeldKind Kind = MeldKind::ConcealedKong;
  TileCode Tile = 0;
  bool Golden = false;
};

struct SeatHand {
  TileCounts Concealed{};
  std::vector<Meld> Melds;
  std::vector<TileCode> Discards;  // what lies in the seat's discard area (claimed tiles leave it)
  bool DiscardedWild = false;      // a seat that threw a wildcard cannot win this hand
  int OwnDraws = 0;                // draws from the front or the back, the deal not counted
  int ConcealedCount() const { return TotalOf(Concealed); }
};

// Thrown when the hand's bookkeeping breaks a rule it must keep (tiles lost or duplicated, a
// hand of the wrong size, a settlement that does not sum to zero).
class InvariantError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Raised for a step the rules do not allow at this point (a bad client message, a bot bug).
class RuleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HandSetup {
  int Banker = 0;
  Dice StartDice;          // HandStart
  int IndicatorA = 1;      // WildcardThrow dice
  int IndicatorB = 1;
};

class Hand {
 public:
  enum class Phase {
    Draw,          // Turn() draws next (from the back after a kong)
    Act,           // Turn() holds a drawn tile: kong, win or discard
    Discard,       // Turn() has punged and must discard
    Claims,        // a discard lies on the table; other seats may pung or kong it
    Won,
    Drawn,         // the wall ran out: 黄庄
  };

  // Opens the wall for the banker and dice, turns up the indicator and deals.
  Hand(Wall wall, const HandSetup& setup);

  const WildcardPair& Wild() const { return wild_; }
  const Wall& GetWall() const { return wall_; }
  const SeatHand& Seat(int seat) const { return seats_[seat]; }
  const HandSetup& Setup() const { return setup_; }
  int Banker() const { return setup_.Banker; }
  int Turn() const { return turn_; }
  Phase CurrentPhase() const { return phase_; }
  bool Over() const { return phase_ == Phase::Won || phase_ == Phase::Drawn; }

  // Phase::Draw. Returns the tile, or 0 when the wall is exhausted (the hand is then drawn).
  TileCode Draw();
  bool LastDrawWasReplacement() const { return replacementDraw_; }

  // Phase::Act: what Turn() may do besides discarding (ClaimBit::ConcealedKong, AddedKong, Win).
  uint8_t OwnTurnOptions() const;
  std::vector<TileCode> ConcealedKongTiles() const;
  std::vector<TileCode> AddedKongTiles() const;
  bool CanWin() const;
  void ConcealedKong(TileCode tile);
  void AddedKong(TileCode tile);
  WinEvaluation Win();            // ends the hand
  const WinEvaluation& Result() const { return result_; }
  int Winner() const { return phase_ == Phase::Won ? turn_ : -1; }

  // Phase::Act or Phase::Discard. Returns true when this discard makes 铲 (the fourth of four
  // equal first discards); the discard notice then carries Values(0) = 3.
  bool Discard(TileCode tile);
  bool Chan() const { return chan_; }
  TileCode LastDiscard() const { return lastDiscard_; }
  int LastDiscarder() const { return lastDiscarder_; }

  // Phase::Claims: ClaimBit::Pung and/or DiscardKong for `seat` on the tile lying there.
  uint8_t ClaimOptions(int seat) const;
  void Pung(int seat);
  void DiscardKong(int seat);
  // Nobody claimed: the next seat draws.
  void PassClaims();

  const std::vector<KongEvent>& Kongs() const { return kongs_; }

  // Every tile is somewhere exactly once and every hand has a legal size; throws InvariantError.
  void CheckInvariants() const;

 private:
  void Require(bool ok, const char* what) const;
  void RemoveConcealed(int seat, TileCode tile, int n);
  void AfterKong(int seat, KongEvent event);

  HandSetup setup_;
  Wall wall_;
  WildcardPair wild_;
  std::array<SeatHand, 4> seats_{};
  int turn_ = 0;
  Phase phase_ = Phase::Draw;
  bool replacementNext_ = false;
  bool replacementDraw_ = false;
  bool concealedKongReplacement_ = false;
  TileCode drawn_ = 0;
  TileCode lastDiscard_ = 0;
  int lastDiscarder_ = -1;
  int discardCount_ = 0;
  TileCode firstDiscard_ = 0;
  bool chan_ = false;
  bool claimMade_ = false;  // any pung or kong so far (ends the chance of 地胡)
  std::vector<KongEvent> kongs_;
  // All seats' discards lying on the table, by kind, kept beside the seats' Discards lists for
  // the invariant check (which recounts the lists once the hand is over).
  TileCounts discardCounts_{};
  WinEvaluation result_;
};

}  // namespace tg::rules
