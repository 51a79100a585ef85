#pragma once
// The messages that carry a hand from the login to the last discard.

#include <array>
#include <cstdint>

#include "ui/core.h"

namespace tg {

struct ServerMessage;
class General;
class Wall;
class DrawsAndDiscards;
class ClaimsDisplay;
class TableClearUp;
class Seating;
class Audio;

class HandFlow {
public:
    HandFlow(Core& core, General& general, Wall& wall, DrawsAndDiscards& draws, ClaimsDisplay& claims,
             TableClearUp& clearUp, Seating& seating, Audio& audio)
        : core_(core),
          general_(general),
          wall_(wall),
          draws_(draws),
          claims_(claims),
          clearUp_(clearUp),
          seating_(seating),
          audio_(audio) {}

    void LoginReply(const ServerMessage& m);
    // TableStatus sub-code 2: a game has started; Seat is the banker.
    void GameStarted(const ServerMessage& m);
    void HandStart(ServerMessage& m);
    void WildcardThrow(ServerMessage& m);
    void DealTiles(ServerMessage& m);
    void DrawTile(ServerMessage& m);
    void Discard(ServerMessage& m);
    void ClaimOffer(ServerMessage& m);
    void MeldNotice(ServerMessage& m);
    void BankerPull(ServerMessage& m);
    void TableRestore(ServerMessage& m);
    void SeatRestore(ServerMessage& m);

    // Once per seating: the wind of the user's seat turned up in the centre, and the compass.
    void DrawSeatWind(int ownSeatIndex);
    void ShowCompass();
    // The dice tumble and show their faces; pairs is 1 or 2.
    void RollDice(int pairs);
    void BuildWall();

    // The wall start for a banker position and the two dice sums.
    static int WallStart(int bankerPos, int firstPair, int secondPair);

private:
    void CountSeen(int16_t code, int add);
    void ShowCountdown();
    void ShowStanding(struct Control& c, int16_t code);

    Core& core_;
    General& general_;
    Wall& wall_;
    DrawsAndDiscards& draws_;
    ClaimsDisplay& claims_;
    TableClearUp& clearUp_;
    Seating& seating_;
    Audio& audio_;
};

}  // namespace tg
