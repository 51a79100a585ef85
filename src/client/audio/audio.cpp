#include "audio/audio.h"

#include "ui/runtime.h"

namespace tg {

void Audio::StartUp() {
    if (!SoundOn) return;
    if (!rt_.ports().sound.Open()) SoundOn = false;
}

void Audio::PlaySound(int /*n*/) {
    if (!SoundOn) return;
}

void Audio::Release() {
    if (SoundOn) rt_.ports().sound.Close();
}

}  // namespace tg
