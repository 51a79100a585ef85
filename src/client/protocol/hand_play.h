#pragma once
// The play of a hand: the deal, every draw and discard, the offers to the user, the melds and
// wins announced, and the banker pulls. In spectator mode the deal, draws, discards and melds
// go to the spectator's view.

#include <cstdint>
#include <functional>

#include "state/forward.h"
#include "wire/server_events.h"

namespace tg {

struct PictureTables;
struct MainFormView;
class DrawsAndDiscards;
class ClaimsDisplay;
class SpectatorView;
class Audio;

class HandPlay {
public:
    HandPlay(StartupSettings& settings, LoopState& loop, TableState& table, HandState& hand,
             AutoPlayState& autoState, PictureTables& pictures, HoverState& hoverState,
             MainFormView& main, DrawsAndDiscards& draws, ClaimsDisplay& claims,
             SpectatorView& spectator, Audio& audio)
        : settings_(settings),
          loop_(loop),
          table_(table),
          hand_(hand),
          autoState_(autoState),
          pictures_(pictures),
          hoverState_(hoverState),
          main_(main),
          draws_(draws),
          claims_(claims),
          spectator_(spectator),
          audio_(audio) {}

    void DealTiles(const wire::ev::DealTiles& e);
    void DrawTile(const wire::ev::DrawTile& e);
    void Discard(const wire::ev::Discard& e);
    void ClaimOffer(const wire::ev::ClaimOffer& e);
    void MeldNotice(const wire::ev::MeldNotice& e);
    void BankerPull(const wire::ev::BankerPull& e);

    // The deal begins while the user holds no tiles (the props plug-in's start of a hand).
    std::function<void()> OnDealBegins;

private:
    void CountSeen(int16_t code, int add);
    void CountFaceUp(int16_t code, int add);
    void ShowCountdown();

    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    HandState& hand_;
    AutoPlayState& autoState_;
    PictureTables& pictures_;
    HoverState& hoverState_;
    MainFormView& main_;
    DrawsAndDiscards& draws_;
    ClaimsDisplay& claims_;
    SpectatorView& spectator_;
    Audio& audio_;
};

}  // namespace tg
