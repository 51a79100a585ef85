#pragma once
// The wall: the turned-up wildcard indicator, the gaps opened in it, the back from which kong
// replacements come, and the reveal of the other hands at the end.

#include <cstdint>

#include "state/forward.h"

namespace tg {

namespace wire::ev {
struct RevealHands;
}

struct MainFormView;

class General;

class Wall {
public:
    Wall(StartupSettings& settings, TableState& table, MainFormView& main, General& general)
        : settings_(settings), table_(table), main_(main), general_(general) {}

    // Lays IndicatorTile face up at the wall index.
    void ShowIndicator(int index);
    // Moves count tiles ending at index last two stack places along their side.
    void CloseUpWall(int side, int count, int last);
    // After a replacement was taken from the back.
    void StepWallBack();
    // The indicator tile rides on the stack at the back of the wall.
    void RideIndicator();
    // The end-of-hand message: up to four of a seat's concealed tiles.
    void RevealHand(const wire::ev::RevealHands& reveal);

private:
    StartupSettings& settings_;
    TableState& table_;
    MainFormView& main_;
    General& general_;
};

}  // namespace tg
