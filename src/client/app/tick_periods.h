#pragma once
// Every how many 50 ms ticks each step of the timer loop runs: the tick, the sleep planner and
// the skipping of slept-through ticks all read them.

#include <cstdint>
#include <utility>

#include "state/loop_state.h"
#include "wire/packet.h"

namespace tg::ticks {

inline constexpr int kSendEvery = 1, kReceiveEvery = 2, kLoginEvery = 4, kBlinkEvery = 8,
                     kTurnEvery = 20, kContinueEvery = 20, kWatchEvery = 2, kAnnounceEvery = 40;

// The tick counters with their periods, in the order the tick advances them.
inline constexpr std::pair<int16_t LoopState::*, int> kCounters[] = {
    {&LoopState::SendStepCount, kSendEvery},         {&LoopState::ReceiveStepCount, kReceiveEvery},
    {&LoopState::LoginStepCount, kLoginEvery},       {&LoopState::BlinkStepCount, kBlinkEvery},
    {&LoopState::WatchStepCount, kWatchEvery},       {&LoopState::TurnStepCount, kTurnEvery},
    {&LoopState::ContinueStepCount, kContinueEvery}, {&LoopState::AnnounceStepCount, kAnnounceEvery}};

// The receive steps a hand may run without a packet; the one after gives the server up.
inline constexpr int kSilenceLimit = 4999;

inline constexpr int32_t kPacket = static_cast<int32_t>(wire::kPacketSize);

}  // namespace tg::ticks
