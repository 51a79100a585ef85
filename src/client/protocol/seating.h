#pragma once
// Who sits at the table: the four account names, the users' profiles, voices, and users
// leaving or running out of coins.

#include <functional>
#include <string>

#include "ui/core.h"
#include "wire/packet.h"

namespace tg {

struct ServerMessage;
struct PlayerInfo;
class PropsBridge;
class TableClearUp;

// Fills a profile from a UserInfo packet.
void ParseUserInfo(PlayerInfo& info, const wire::PacketBytes& raw);
// The head picture entry for a head code: "m1" gives 0, "w3" gives 12.
int HeadIndex(const std::string& headCode);
// A money amount as the table shows it (no decimals for whole numbers).
std::string NumberText(double v);

class Seating {
public:
    Seating(Core& core, PropsBridge& props, TableClearUp& clearUp)
        : core_(core), props_(props), clearUp_(clearUp) {}

    void SeatName(ServerMessage& m);
    void UserInfo(ServerMessage& m);
    void UserLeft(ServerMessage& m);
    void SeatsLeft(ServerMessage& m);          // TableStatus sub-code 1
    void CoinsInsufficient(ServerMessage& m);  // TableStatus sub-code 3 and above
    void TableClosed(ServerMessage& m);
    void CloseSession();
    void SeatSpectator();
    // The mouse rests on a head picture.
    void ShowInformationCard(int index);

    int32_t SmallestWealth() const;
    void RefreshWealthLabel();
    void AssignVoices();

    // Called once the table is complete: the seat-wind animation and the compass.
    std::function<void()> OnTableComplete;

private:
    void StopShuffle();
    void ClearForNextHand();
    void ClearSeat(int pos, bool withLeaveLine);
    void RegisterWithProps(int pos);
    void ShowProfile(int pos);
    std::string ClockText() const;

    Core& core_;
    PropsBridge& props_;
    TableClearUp& clearUp_;
};

}  // namespace tg
