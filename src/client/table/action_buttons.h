#pragma once
// The user's answers to the server's offers: the five action buttons, the claim senders and
// the banker-pulling choices.

#include <cstdint>
#include <optional>

#include "state/forward.h"

namespace tg {

struct Forms;
struct PictureTables;

class Audio;
class ClaimOptions;
class General;
class Transport;

// Puts a claimed meld into the hand record and sends the claim. The counts change only when
// the server confirms.
class ClaimSenders {
public:
    ClaimSenders(TableState& table, Transport& net) : table_(table), net_(net) {}

    void SendPass();
    void SendChow(int a, int b);
    void SendPung(int16_t tile);
    void SendDiscardKong(int a);
    void SendConcealedKong(int a);
    void SendAddedKong(int a);
    void SendWinClaim();
    // The discard of a hand tile: (code AND 0xFFF) OR 0x4000; fromHand when it is not the
    // tile just drawn.
    void SendDiscard(int16_t code, bool fromHand);

private:
    uint8_t Own() const;
    // The code in one of the user's slots; none for a slot out of range.
    std::optional<int16_t> TileAt(int slot) const;
    void CopyToMeld(int from, int to, int16_t kind);

    TableState& table_;
    Transport& net_;
};

class ActionButtons {
public:
    ActionButtons(StartupSettings& settings, LoopState& loop, TableState& table, HandState& hand,
                  AutoPlayState& autoState, PictureTables& pictures, Forms& forms, Transport& net,
                  ClaimSenders& senders, ClaimOptions& options, General& general, Audio& audio)
        : settings_(settings),
          loop_(loop),
          table_(table),
          hand_(hand),
          autoState_(autoState),
          pictures_(pictures),
          forms_(forms),
          net_(net),
          senders_(senders),
          options_(options),
          general_(general),
          audio_(audio) {}

    // Click on Operation(k): 0 chow, 1 pung, 2 kong, 3 win, 4 pass.
    void Click(int k);
    // Click on operZ(i): 0 pull, 1 sit, 2 decline.
    void PullChoice(int i);
    // Every button back to its idle picture, disabled (and hidden when asked).
    void ResetButtons(bool hide);

private:
    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    HandState& hand_;
    AutoPlayState& autoState_;
    PictureTables& pictures_;
    Forms& forms_;
    Transport& net_;
    ClaimSenders& senders_;
    ClaimOptions& options_;
    General& general_;
    Audio& audio_;
};

}  // namespace tg
