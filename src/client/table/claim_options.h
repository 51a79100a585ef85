#pragma once
// Which tiles a chow or a kong would use: one combination is sent at once, several are shown
// as small tile pictures for the user to pick.

#include <cstdint>

#include "state/forward.h"

namespace tg {

struct PictureTables;
struct MainFormView;

class General;
class Audio;
class ClaimSenders;

class ClaimOptions {
public:
    ClaimOptions(StartupSettings& settings, LoopState& loop, TableState& table,
                 PictureTables& pictures, MainFormView& main, General& general,
                 ClaimSenders& senders, Audio& audio)
        : settings_(settings),
          loop_(loop),
          table_(table),
          pictures_(pictures),
          main_(main),
          general_(general),
          senders_(senders),
          audio_(audio) {}

    void ListChowOptions(int16_t discard);
    void ListKongOptions();
    void PickChow(int i);  // Chi(i)
    void PickKong(int i);  // Gang(i)

private:
    void RestartHalfCountdown();

    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    PictureTables& pictures_;
    MainFormView& main_;
    General& general_;
    ClaimSenders& senders_;
    Audio& audio_;
};

}  // namespace tg
