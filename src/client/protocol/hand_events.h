#pragma once
// The messages that carry a hand, from the login answer to the last claim, each handed to the
// room that shows it. The dispatcher offers every event here first.

#include "wire/server_events.h"

namespace tg {

class GameEntry;
class NewHand;
class HandOpening;
class HandPlay;
class Restore;

class HandEvents {
public:
    HandEvents(GameEntry& entry, NewHand& newHand, HandOpening& opening, HandPlay& play,
               Restore& restore)
        : entry_(entry), newHand_(newHand), opening_(opening), play_(play), restore_(restore) {}

    void On(const wire::ev::LoginReply& e);
    void On(const wire::ev::RejoinReply& e);
    void On(const wire::ev::GameStarted& e);
    void On(const wire::ev::HandStart& e);
    void On(const wire::ev::WildcardThrow& e);
    void On(const wire::ev::DealTiles& e);
    void On(const wire::ev::DrawTile& e);
    void On(const wire::ev::Discard& e);
    void On(const wire::ev::ClaimOffer& e);
    void On(const wire::ev::MeldNotice& e);
    void On(const wire::ev::BankerPull& e);
    void On(const wire::ev::TableRestore& e);
    void On(const wire::ev::SeatRestore& e);

private:
    GameEntry& entry_;
    NewHand& newHand_;
    HandOpening& opening_;
    HandPlay& play_;
    Restore& restore_;
};

}  // namespace tg
