#pragma once
// The messages that carry a hand from the login to the last discard.

#include "ui/core.h"

namespace tg {

struct ServerMessage;

class HandFlow {
public:
    explicit HandFlow(Core& core) : core_(core) {}

    void LoginReply(const ServerMessage& m);
    // TableStatus sub-code 2: a game has started; Seat is the banker.
    void GameStarted(const ServerMessage& m);
    // Once per seating: the wind of the user's seat turned up in the centre, and the compass.
    void DrawSeatWind(int ownSeatIndex);
    void ShowCompass();

private:
    Core& core_;
};

}  // namespace tg
