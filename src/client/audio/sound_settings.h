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

    // Switch i (0..2) as the user last left it: what its picture shows (关闭 while on), which
    // the device's failure does not change.
    bool IsOn(int i) const;
    // Puts switch i (0..2) in that state, with what a click to it would change (the loop
    // started or stopped), as kept settings are taken back at start; nothing is pending.
    void Set(int i, bool on);

    // The other sounds were switched (set by the client: the props component is told).
    std::function<void()> OnSoundSwitched;

private:
    // Flips setting i and shows its switch; music starts or stops with its switch.
    void Flip(int i, bool fromCancel);
    // Shows switch i in that state.
    void Show(int i, bool on);

    SeatingState& seating_;
    VosSetView& window_;
    Audio& audio_;
    std::array<bool, 4> pending_{};
};

}  // namespace tg
