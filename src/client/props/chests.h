#pragma once
// The treasure-chest round at the end of a hand with props: the chests of every player with a
// prize, the user's pick (or the draw when time runs out), the chests flying to the middle,
// the prize count on the yellow label, the prizes flying to their owners, then the settlement.
// Also the settlement panel of a hand in which no position had a hand total.

#include <functional>
#include <string>

#include "state/forward.h"

namespace tg {

class PropsLog;
class Records;
class Runtime;
class TableChat;
struct Control;
struct Forms;

class Chests {
public:
    Chests(StartupSettings& settings, LoopState& loop, TableState& table, SeatingState& seating,
           HandState& hand, ButtonsState& buttonsState, AutoPlayState& autoState,
           PropsState& propsState, Forms& forms, Runtime& rt, TableChat& chat, Records& records,
           PropsLog& log);

    // Set by the bridge: settling the hand, closing the plug-in, and the component's calls.
    std::function<void()> Settle;
    std::function<void(int code)> ClosePlugin;
    std::function<void(bool flag)> InitShowNext;
    std::function<void(bool flag)> ShowGif;
    // A uniform number from [0, 1); the clock-seeded generator unless a test fixes it.
    std::function<double()> Uniform;
    // Seeds the generator from the clock.
    void SeedFromClock();

    void StartChestRound();
    // One main timer tick of the chest countdown (one step every 20 ticks).
    void CountdownStep();
    void ChestClick(int slot);
    void OpenChests(int pick);
    enum class Kind { Opening, Prize };
    void AnimateChest(int slot, Kind kind, int pos);
    // Moves the control in five steps, 37 ms apart; false when a step failed.
    bool MoveInSteps(float x0, float y0, float x1, float y1, Control& control);
    // -1: the layout; 0..steps-1: a counting step; steps: the final amounts.
    void ShowPrizeCount(int step);
    // The prize-count step of TimerProp (after its label step).
    void PrizeCountStep();
    void ShowNoStakePanel();

    // Slot s shown at its place with the chest picture, clickable or not.
    void ShowChestSlot(int slot, bool clickable);
    // Slots 1..n removed and slot 0 hidden.
    void RemoveChestPictures();
    // The chest draw: 4 x uniform, halves to even (0..4).
    int DrawChest();

private:
    bool HasEntry(int pos) const;
    void SetCaption(const std::string& text);

    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    SeatingState& seating_;
    HandState& hand_;
    ButtonsState& buttonsState_;
    AutoPlayState& autoState_;
    PropsState& propsState_;
    Forms& forms_;
    Runtime& rt_;
    TableChat& chat_;
    Records& records_;
    PropsLog& log_;
    uint64_t seed_ = 0x9E3779B97F4A7C15ull;
};

}  // namespace tg
