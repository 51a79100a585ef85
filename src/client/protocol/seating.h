#pragma once
// Who sits at the table: the four account names, the users' profiles, voices, and users
// leaving or running out of coins.

#include <functional>
#include <string>

#include "state/forward.h"
#include "wire/server_events.h"

namespace tg {

struct PictureTables;
class General;
class Runtime;
class Transport;
struct Forms;

struct PlayerInfo;
class PropsBridge;
class TableClearUp;

// Fills a seat's profile from a UserInfo message (texts in UTF-8, amounts as numbers); the
// fields the server does not send stay as they are.
void StoreProfile(PlayerInfo& info, const wire::msg::UserProfile& profile);
// The head picture entry for a head code: "m1" gives 0, "w3" gives 12.
int HeadIndex(const std::string& headCode);

class Seating {
public:
    Seating(StartupSettings& settings, LoopState& loop, TableState& table, SeatingState& seating,
            HandState& hand, ButtonsState& buttonsState, AutoPlayState& autoState,
            ReconnectState& rejoin, PropsState& propsState, PictureTables& pictures, Forms& forms,
            Runtime& rt, Transport& net, PropsBridge& props, TableClearUp& clearUp,
            General& general)
        : settings_(settings),
          loop_(loop),
          table_(table),
          seating_(seating),
          hand_(hand),
          buttonsState_(buttonsState),
          autoState_(autoState),
          rejoin_(rejoin),
          propsState_(propsState),
          pictures_(pictures),
          forms_(forms),
          rt_(rt),
          net_(net),
          props_(props),
          clearUp_(clearUp),
          general_(general) {}

    void SeatName(const wire::ev::SeatName& name);
    void UserInfo(const wire::ev::UserInfo& arrival);
    void UserLeft(const wire::ev::UserLeft& left);
    void SeatsLeft(const wire::ev::SeatsLeft& status);
    void CoinsShort(const wire::ev::CoinsShort& status);
    void TableClosed(const wire::ev::TableClosed& closed);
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

    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    SeatingState& seating_;
    HandState& hand_;
    ButtonsState& buttonsState_;
    AutoPlayState& autoState_;
    ReconnectState& rejoin_;
    PropsState& propsState_;
    PictureTables& pictures_;
    Forms& forms_;
    Runtime& rt_;
    Transport& net_;
    PropsBridge& props_;
    TableClearUp& clearUp_;
    General& general_;
};

}  // namespace tg
