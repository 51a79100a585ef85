#pragma once
// Emptying the table: before every hand and on every way off the table.

#include "ui/core.h"

namespace tg {

class Layout;

class TableClearUp {
public:
    TableClearUp(Core& core, Layout& layout) : core_(core), layout_(layout) {}

    // Hides the tiles and buttons of a hand.
    void ResetHandDisplay();
    // The table clear-up: the wall and anchors laid anew, every hand's picture hidden.
    void ClearTable();

private:
    Core& core_;
    Layout& layout_;
};

}  // namespace tg
