#pragma once
// The messages that carry a hand from the login to the last discard.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "state/forward.h"
#include "wire/server_events.h"

namespace tg {

struct PictureTables;
class Runtime;
class Transport;
class WebPanels;
struct Forms;

class General;
class Wall;
class DrawsAndDiscards;
class ClaimsDisplay;
class TableClearUp;
class Seating;
class Audio;
class SpectatorView;

class HandFlow {
public:
    HandFlow(StartupSettings& settings, LoopState& loop, TableState& table, SeatingState& seating,
             HandState& hand, ButtonsState& buttonsState, AutoPlayState& autoState,
             ReconnectState& rejoin, PictureTables& pictures, SettlementTables& settle,
             HoverState& hoverState, Forms& forms, Runtime& rt, Transport& net, WebPanels& web,
             General& general, Wall& wall, DrawsAndDiscards& draws, ClaimsDisplay& claims,
             TableClearUp& clearUp, Seating& seatingRoom, Audio& audio, SpectatorView& spectator)
        : settings_(settings),
          loop_(loop),
          table_(table),
          seating_(seating),
          hand_(hand),
          buttonsState_(buttonsState),
          autoState_(autoState),
          rejoin_(rejoin),
          pictures_(pictures),
          settle_(settle),
          hoverState_(hoverState),
          forms_(forms),
          rt_(rt),
          net_(net),
          web_(web),
          general_(general),
          wall_(wall),
          draws_(draws),
          claims_(claims),
          clearUp_(clearUp),
          seatingRoom_(seatingRoom),
          audio_(audio),
          spectator_(spectator) {}

    void LoginReply(const wire::ev::LoginReply& e);
    void GameStarted(const wire::ev::GameStarted& e);
    void HandStart(const wire::ev::HandStart& e);
    void WildcardThrow(const wire::ev::WildcardThrow& e);
    void DealTiles(const wire::ev::DealTiles& e);
    void DrawTile(const wire::ev::DrawTile& e);
    void Discard(const wire::ev::Discard& e);
    void ClaimOffer(const wire::ev::ClaimOffer& e);
    void MeldNotice(const wire::ev::MeldNotice& e);
    void BankerPull(const wire::ev::BankerPull& e);
    void TableRestore(const wire::ev::TableRestore& e);
    void SeatRestore(const wire::ev::SeatRestore& e);

    // Once per seating: the wind of the user's seat turned up in the centre, and the compass.
    void DrawSeatWind(int ownSeatIndex);
    void ShowCompass();
    // The dice tumble and show their faces; pairs is 1 or 2.
    void RollDice(int pairs);
    void BuildWall();

    // The fourth seat's restore has been laid out.
    std::function<void()> OnRestoreDone;
    // The deal begins while the user holds no tiles (the props plug-in's start of a hand).
    std::function<void()> OnDealBegins;

    // The wall start for a banker position and the two dice sums.
    static int WallStart(int bankerPos, int firstPair, int secondPair);

private:
    void CountSeen(int16_t code, int add);
    void ShowCountdown();
    void ShowStanding(struct Control& c, int16_t code);

    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    SeatingState& seating_;
    HandState& hand_;
    ButtonsState& buttonsState_;
    AutoPlayState& autoState_;
    ReconnectState& rejoin_;
    PictureTables& pictures_;
    SettlementTables& settle_;
    HoverState& hoverState_;
    Forms& forms_;
    Runtime& rt_;
    Transport& net_;
    WebPanels& web_;
    General& general_;
    Wall& wall_;
    DrawsAndDiscards& draws_;
    ClaimsDisplay& claims_;
    TableClearUp& clearUp_;
    Seating& seatingRoom_;
    Audio& audio_;
    // In spectator mode the deal, draws, discards and melds go to the spectator's view.
    SpectatorView& spectator_;
};

}  // namespace tg
