/*
 * Routes each event of a hand to the object that carries it out, one overload per event type. The
 * overload set is itself the routing table: the dispatcher tests at compile time whether a call to
 * On is valid here, so adding an overload takes that event away from the handlers asked later.
 * Only the hand start has two steps, and their order matters.
 */
#include "protocol/hand_events.h"

#include "protocol/game_entry.h"
#include "protocol/hand_opening.h"
#include "protocol/hand_play.h"
#include "protocol/new_hand.h"
#include "protocol/restore.h"

namespace tg {

void HandEvents::On(const wire::ev::LoginReply& e) { entry_.LoginReply(e); }
void HandEvents::On(const wire::ev::RejoinReply& e) { entry_.RejoinReply(e); }
void HandEvents::On(const wire::ev::GameStarted& e) { entry_.GameStarted(e); }

void HandEvents::On(const wire::ev::HandStart& e) {
    // What the last hand left goes before the new hand's wall is built.
    newHand_.Begin();
    opening_.HandStart(e);
}

void HandEvents::On(const wire::ev::WildcardThrow& e) { opening_.WildcardThrow(e); }
void HandEvents::On(const wire::ev::DealTiles& e) { play_.DealTiles(e); }
void HandEvents::On(const wire::ev::DrawTile& e) { play_.DrawTile(e); }
void HandEvents::On(const wire::ev::Discard& e) { play_.Discard(e); }
void HandEvents::On(const wire::ev::ClaimOffer& e) { play_.ClaimOffer(e); }
void HandEvents::On(const wire::ev::MeldNotice& e) { play_.MeldNotice(e); }
void HandEvents::On(const wire::ev::BankerPull& e) { play_.BankerPull(e); }
void HandEvents::On(const wire::ev::TableRestore& e) { restore_.TableRestore(e); }
void HandEvents::On(const wire::ev::SeatRestore& e) { restore_.SeatRestore(e); }

}  // namespace tg
