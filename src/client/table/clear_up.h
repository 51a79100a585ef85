#pragma once
// Emptying the table: before every hand and on every way off the table.

#include <functional>

#include "state/forward.h"

namespace tg {

class Transport;
struct Forms;

class Layout;

class TableClearUp {
public:
    TableClearUp(StartupSettings& settings, LoopState& loop, TableState& table,
                 SeatingState& seating, Forms& forms, Transport& net, Layout& layout)
        : settings_(settings),
          loop_(loop),
          table_(table),
          seating_(seating),
          forms_(forms),
          net_(net),
          layout_(layout) {}

    // Hides the tiles and buttons of a hand.
    void ResetHandDisplay();
    // The table clear-up: the wall and anchors laid anew, every hand's picture hidden.
    void ClearTable();
    // The props plug-in's flags of the hand (set by the client).
    std::function<void()> OnPropsClearUp;

private:
    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    SeatingState& seating_;
    Forms& forms_;
    Transport& net_;
    Layout& layout_;
};

}  // namespace tg
