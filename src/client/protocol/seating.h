#pragma once
// Who sits at the table: the users' profiles as a seating run brings them (a spectator's four
// at once), the seats they fill, voices, the information card and the wealth label.

#include <functional>
#include <string>

#include "state/forward.h"
#include "wire/server_events.h"

namespace tg {

struct PictureTables;
class Runtime;
struct Forms;

struct PlayerInfo;
class PropsBridge;
class ReadyMarks;

// Fills a seat's profile from a UserInfo message (texts in UTF-8, amounts as numbers); the
// fields the server does not send stay as they are.
void StoreProfile(PlayerInfo& info, const wire::msg::UserProfile& profile);
// The head picture entry for a head code: "m1" gives 0, "w3" gives 12.
int HeadIndex(const std::string& headCode);

class Seating {
public:
    Seating(StartupSettings& settings, LoopState& loop, TableState& table, SeatingState& seating,
            HandState& hand, ButtonsState& buttonsState, PropsState& propsState,
            PictureTables& pictures, Forms& forms, Runtime& rt, PropsBridge& props,
            ReadyMarks& readyMarks)
        : settings_(settings),
          loop_(loop),
          table_(table),
          seating_(seating),
          hand_(hand),
          buttonsState_(buttonsState),
          propsState_(propsState),
          pictures_(pictures),
          forms_(forms),
          rt_(rt),
          props_(props),
          readyMarks_(readyMarks) {}

    void UserInfo(const wire::ev::UserInfo& arrival);
    void SeatSpectator();
    // The mouse rests on a head picture.
    void ShowInformationCard(int index);
    // The seat shuffle's panel goes: someone arrived or left.
    void StopShuffle();

    int32_t SmallestWealth() const;
    void RefreshWealthLabel();
    void AssignVoices();

    // Called once the table is complete: the seat-wind animation and the compass.
    std::function<void()> OnTableComplete;

private:
    void RegisterWithProps(int pos);
    void ShowProfile(int pos);

    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    SeatingState& seating_;
    HandState& hand_;
    ButtonsState& buttonsState_;
    PropsState& propsState_;
    PictureTables& pictures_;
    Forms& forms_;
    Runtime& rt_;
    PropsBridge& props_;
    ReadyMarks& readyMarks_;
};

}  // namespace tg
