/*
 * Ties the window's switch buttons to the switches in Audio. A button's picture is the record of
 * what the user chose, and IsOn reads it back, so Show has to follow each change. Toggle flips a
 * switch together with its pending mark, Ok drops the marks, and Cancel flips the marked switches
 * once more.
 */
#include "audio/sound_settings.h"

#include "audio/audio.h"
#include "state/seating_state.h"
#include "ui/forms.h"

namespace tg {

void SoundSettings::Flip(int i, bool fromCancel) {
    bool on = true;
    switch (i) {
        case 0:
            on = audio_.MusicOn = !audio_.MusicOn;
            if (on)
                audio_.StartMusic();
            else
                audio_.StopSound();
            break;
        case 1:
            on = audio_.PhraseVoiceOn = !audio_.PhraseVoiceOn;
            break;
        case 2:
            // What plays goes on; from now on the table's sounds follow the switch.
            on = audio_.SoundOn = !audio_.SoundOn;
            if (!fromCancel && OnSoundSwitched) OnSoundSwitched();
            break;
        default:
            // Switch 3 ends here: Toggle marks it as pending, but there is no Audio switch to
            // flip.
            return;
    }
    Show(i, on);
}

void SoundSettings::Show(int i, bool on) {
    Control& button = *window_.Command2[static_cast<std::size_t>(i)];
    button.Picture = on ? VosSetView::kSwitchOn : VosSetView::kSwitchOff;
    button.AccessibleDescription = VosSetView::SwitchWord(on);
    window_.form.Touch();
}

bool SoundSettings::IsOn(int i) const {
    if (i < 0 || i > 2) return false;
    return window_.Command2[static_cast<std::size_t>(i)]->Picture == VosSetView::kSwitchOn;
}

void SoundSettings::Set(int i, bool on) {
    // Without the comparison, setting the loop on twice would start it again from the beginning.
    if (i < 0 || i > 2 || IsOn(i) == on) return;
    switch (i) {
        case 0:
            audio_.MusicOn = on;
            if (on)
                audio_.StartMusic();
            else
                audio_.StopSound();
            break;
        case 1:
            audio_.PhraseVoiceOn = on;
            break;
        case 2:
            // A device that could not be opened keeps the other sounds off whatever the switch.
            audio_.SoundOn = on && audio_.Opened();
            if (OnSoundSwitched) OnSoundSwitched();
            break;
    }
    // Shows the wanted state, not the effective one: with no open device SoundOn stays false while
    // the picture says on.
    Show(i, on);
}

void SoundSettings::Toggle(int i) {
    if (i < 0 || i > 3) return;
    // The mark is flipped, not set, so two clicks on one switch leave Cancel nothing to undo.
    pending_[static_cast<std::size_t>(i)] = !pending_[static_cast<std::size_t>(i)];
    Flip(i, false);
}

void SoundSettings::Ok() {
    window_.form.Visible = false;
    pending_.fill(false);
    window_.form.Touch();
}

void SoundSettings::Cancel() {
    window_.form.Visible = false;
    for (int i = 0; i < 4; ++i)
        if (pending_[static_cast<std::size_t>(i)]) Flip(i, true);
    for (PlayerInfo& player : seating_.Players) player.VoiceSet = "27";
    pending_.fill(false);
    window_.form.Touch();
}

}  // namespace tg
