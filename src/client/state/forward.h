#pragma once
// The names of the shared records, for the headers of rooms that hold references to them.

namespace tg {

struct AutoPlayState;
struct ButtonsState;
struct ChatState;
struct HandState;
struct HintsState;
struct HoverState;
struct LoopState;
struct PropsState;
struct ReconnectState;
struct SeatingState;
struct SettlementTables;
struct StartupSettings;
struct TableState;

}  // namespace tg
