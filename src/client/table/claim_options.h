#pragma once
// Which tiles a chow or a kong would use: one combination is sent at once, several are shown
// as small tile pictures for the user to pick.

#include <cstdint>

#include "ui/core.h"

namespace tg {

class General;
class Audio;
class ClaimSenders;

class ClaimOptions {
public:
    ClaimOptions(Core& core, General& general, ClaimSenders& senders, Audio& audio)
        : core_(core), general_(general), senders_(senders), audio_(audio) {}

    void ListChowOptions(int16_t discard);
    void ListKongOptions();
    void PickChow(int i);  // Chi(i)
    void PickKong(int i);  // Gang(i)

private:
    void RestartHalfCountdown();

    Core& core_;
    General& general_;
    ClaimSenders& senders_;
    Audio& audio_;
};

}  // namespace tg
