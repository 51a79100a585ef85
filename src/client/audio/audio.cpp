#include "audio/audio.h"

#include "ui/runtime.h"

namespace tg {

void Audio::StartUp() {
    if (!SoundOn) return;
    if (!core_.Rt.ports().sound.Open()) SoundOn = false;
}

void Audio::PlaySound(int /*n*/) {
    if (!SoundOn) return;
}

void Audio::Release() {
    if (SoundOn) core_.Rt.ports().sound.Close();
}

}  // namespace tg
