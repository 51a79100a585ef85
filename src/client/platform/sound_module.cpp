// The sound module: the Qt Multimedia device, loaded by the program when the table's sound
// opens (platform/deferred_sound_device.h).

#include "platform/sound_module.h"

#include "platform/qt_sound_device.h"

extern "C" __attribute__((visibility("default"))) tg::SoundDevice* tablegame_sound_device_new() {
    return new tg::QtSoundDevice();
}
