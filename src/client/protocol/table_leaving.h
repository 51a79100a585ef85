#pragma once
// Users leaving: one who left between hands (the seat emptied, the continue prompt armed
// again), someone leaving during a hand, which ends the game, the table closed by the server,
// and the closed session's notice.

#include <string>

#include "state/forward.h"
#include "wire/server_events.h"

namespace tg {

class Runtime;
class Transport;
struct Forms;

class PropsBridge;
class Seating;
class ContinuePrompt;

// A spectator's watch ends with this notice when the watched user goes.
inline constexpr const char* kSpectatingOver = "有用户退出，旁观结束！";

class TableLeaving {
public:
    TableLeaving(StartupSettings& settings, LoopState& loop, TableState& table,
                 SeatingState& seating, PropsState& propsState, Forms& forms, Runtime& rt,
                 Transport& net, PropsBridge& props, Seating& seatingRoom,
                 ContinuePrompt& continuePrompt)
        : settings_(settings),
          loop_(loop),
          table_(table),
          seating_(seating),
          propsState_(propsState),
          forms_(forms),
          rt_(rt),
          net_(net),
          props_(props),
          seatingRoom_(seatingRoom),
          continuePrompt_(continuePrompt) {}

    void UserLeft(const wire::ev::UserLeft& left);
    void SeatsLeft(const wire::ev::SeatsLeft& status);  // TableStatus sub-code 1
    void TableClosed(const wire::ev::TableClosed& closed);
    // The line closes, the other seats empty and the notice of why is shown.
    void CloseSession();
    // Empties position pos (1..3); withLeaveLine says so on the message line.
    void ClearSeat(int pos, bool withLeaveLine);

private:
    std::string ClockText() const;

    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    SeatingState& seating_;
    PropsState& propsState_;
    Forms& forms_;
    Runtime& rt_;
    Transport& net_;
    PropsBridge& props_;
    Seating& seatingRoom_;
    ContinuePrompt& continuePrompt_;
};

}  // namespace tg
