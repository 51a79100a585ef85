#pragma once
// The sound settings window: each switch applies at once and is remembered as pending; OK
// keeps the changes, Cancel takes every pending one back.

#include <array>
#include <functional>

#include "state/forward.h"

namespace tg {

class Audio;
struct VosSetView;

class SoundSettings {
public:
    SoundSettings(SeatingState& seating, VosSetView& window, Audio& audio)
        : seating_(seating), window_(window), audio_(audio) {}

    // Switch i: 0 the background loop, 1 the phrase voices, 2 every other sound, 3 the voice
    // language (nothing else to it).
    void Toggle(int i);
    void Ok();
    void Cancel();

    // The other sounds were switched (set by the client: the props component is told).
    std::function<void()> OnSoundSwitched;

private:
    // Flips setting i and shows its switch; music starts or stops with its switch.
    void Flip(int i, bool fromCancel);

    SeatingState& seating_;
    VosSetView& window_;
    Audio& audio_;
    std::array<bool, 4> pending_{};
};

}  // namespace tg
