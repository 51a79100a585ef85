#pragma once
// The flags and tick counters of the 50 ms timer loop. Other rooms set the flags that start
// the loop's steps; the loop owns the counters.

#include <array>
#include <cstdint>
#include <optional>

#include "wire/packet.h"

namespace tg {

struct LoopState {
    // Tick counters: each grows by one every tick and is reset by its own step.
    int16_t SendStepCount = 0;
    int16_t ReceiveStepCount = 0;
    int16_t LoginStepCount = 0;
    int16_t BlinkStepCount = 0;
    int16_t WatchStepCount = 0;
    int16_t TurnStepCount = 0;
    int16_t ContinueStepCount = 0;
    int16_t AnnounceStepCount = 0;

    bool LoginPending = false;
    // When the login step first found the pending login waiting for its connection; -1 while
    // it has not looked yet.
    int64_t LoginWaitSince = -1;
    bool ConnectionWatch = false;
    bool BlinkEnabled = false;
    int16_t BlinkCount = 0;
    int16_t PreviousBlinkImage = -1;
    int16_t ChatBlinkCount = 0;
    bool TurnCountdownOn = false;
    bool ContinueCountdownOn = false;
    bool TableCleared = false;
    int16_t PullPhase = 0;  // 0 none, 1 banker pull offered, 2 banker may sit
    int16_t PullTicks = 0;
    // The whole seconds the countdown label (Number) shows, as whoever showed them last wrote
    // them (-1 before any): the sleep planner tells from it whether the pull countdown's next
    // step would show something new.
    int16_t CountdownShown = -1;
    std::array<bool, 4> BubbleOn{};     // entries 1..3
    std::array<int16_t, 4> BubbleTicks{};
    bool AnnounceShown = false;
    int16_t AnnounceImage = 0;
    bool HandInProgress = false;
    int16_t SilenceCount = 0;
    bool LoggedIn = false;

    // Deferral: armed at the tally, released when the next hand starts.
    bool DeferIncoming = false;
    bool HoldArmedA = false;
    bool HoldArmedB = false;
    // Props packets held back until the next hand starts.
    std::optional<wire::PacketBytes> HeldPacketA;
    std::optional<wire::PacketBytes> HeldPacketB;
};

}  // namespace tg
