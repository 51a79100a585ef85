#pragma once
// The sound module's one entry: makes the table's sound device, owned by the caller. The
// module is built with the program and only ever loaded by it, so the device crosses as the
// C++ interface it is.

#include "ports/ports.h"

#define TG_SOUND_MODULE_ENTRY "tablegame_sound_device_new"

extern "C" tg::SoundDevice* tablegame_sound_device_new();
