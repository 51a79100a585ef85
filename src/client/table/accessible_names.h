#pragma once
// What a screen reader says of the table: the names of the user's tiles (三万, 红中), of the
// seats' head pictures (the player's name), and the table window's description, which tells the
// hand, the melds and what is on offer (the buttons shown to be clicked, with their keys). The
// names of the controls that never change are given where the windows are made (ui/forms) and
// by the rooms that show them; these follow the records after every event.

#include <cstdint>
#include <string>

#include "state/forward.h"

namespace tg {

struct Forms;

// A tile's name as it is said: 一万 … 九万, 一筒 …, 一条 …, 东风 南风 西风 北风, 红中 发财
// 白板; empty for a code that is no tile.
std::string SpokenTileName(int code);

class AccessibleNames {
public:
    AccessibleNames(StartupSettings& settings, TableState& table, Forms& forms)
        : settings_(settings), table_(table), forms_(forms) {}

    // Brings the names and the description in line with the records; the window is touched
    // only when one of them changed.
    void Refresh();

private:
    StartupSettings& settings_;
    TableState& table_;
    Forms& forms_;
};

}  // namespace tg
