#pragma once
// The messages that carry a hand from the login to the last discard.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "state/forward.h"
#include "wire/messages.h"

namespace tg {

struct PictureTables;
class Runtime;
class Transport;
class WebPanels;
struct Forms;

struct ServerMessage;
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

    void LoginReply(const ServerMessage& m, const std::string& adUrl);
    // TableStatus sub-code 2: a game has started; Seat is the banker.
    void GameStarted(const ServerMessage& m, uint32_t reconnectKey);
    void HandStart(ServerMessage& m, uint8_t diceDoubling);
    void WildcardThrow(ServerMessage& m);
    void DealTiles(ServerMessage& m, const std::array<int16_t, 12>& tiles);
    void DrawTile(ServerMessage& m);
    void Discard(ServerMessage& m);
    void ClaimOffer(ServerMessage& m, int seconds);
    void MeldNotice(ServerMessage& m, const std::array<uint8_t, 4>& winFlags);
    void BankerPull(ServerMessage& m);
    void TableRestore(ServerMessage& m);
    void SeatRestore(ServerMessage& m, const wire::msg::SeatRestoreView& restore);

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
