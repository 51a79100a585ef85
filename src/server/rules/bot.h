// A simple seat player: never throws a wildcard, kongs whenever it may, pungs when the pair is
// not also part of a run, always wins when it can, and throws the least connected tile.
#pragma once

#include "server/rules/hand.h"
#include "rules/tiles.h"
#include "server/rules/wall.h"

namespace tg::rules::bot {

// The tile to throw: isolated honours first, then isolated terminals, then other loose tiles;
// pairs and tiles next to others are kept. A wildcard only when nothing else is left.
TileCode ChooseDiscard(const TileCounts& concealed, const WildcardPair& wild);

// Pung a discard only when the pair is not also the middle of a possible run.
bool WantsPung(const TileCounts& concealed, TileCode tile);

// Plays Turn()'s step when the hand is in Phase::Act or Phase::Discard.
void PlayOwnTurn(Hand& hand);
// Offers the discard lying on the table to the other seats in turn order; passes if none claims.
void PlayClaims(Hand& hand);

}  // namespace tg::rules::bot
