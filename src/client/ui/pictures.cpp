/*
 * Fills the tables that map a role's index to a picture number, and puts a number onto a control
 * only if the manifest knows it.
 */
#include "ui/pictures.h"

#include "ui/form_model.h"
#include "ui/picture_manifest.h"

namespace tg {

void PictureTables::Load(float scaleX) {
    const bool small = scaleX < 1.0f;
    // On a small screen entries 0 and 1 stay 101 and 102, but entry 2 becomes 381 instead of 103.
    for (int k = 0; k < 20; ++k) ButtonPictureIds[k] = (small && k >= 2) ? 379 + k : 101 + k;
    for (int k = 0; k < 180; ++k) TilePictureIds[k] = 201 + k;
    for (int k = 0; k < 18; ++k) ActionPictureIds[k] = k >= 3 ? 141 + k : pic::NoPicture;
    for (int k = 0; k < 16; ++k) DicePictureIds[k] = 161 + k;
    for (int k = 0; k < 8; ++k) MeldWordPictureIds[k] = k >= 1 ? 183 + k : pic::NoPicture;
    for (int k = 0; k < 20; ++k) HeadPictures[k] = k < 10 ? 191 + k : 391 + k;
    for (int k = 0; k < 8; ++k) DialogButtonPictureIds[k] = 130 + k;
    for (int k = 0; k < 4; ++k) CompassPictureIds[k] = 126 + k;
    for (int k = 0; k < 8; ++k) PullPictureIds[k] = 430 + k;
    // The run breaks after entry 8: that is 428, and entry 9 is 440.
    for (int k = 0; k < 12; ++k) PullStatePictureIds[k] = k <= 8 ? 420 + k : 440 + (k - 9);
    for (int k = 0; k < 6; ++k) DiceFacePictureIds[k] = 600 + k;
}

bool ShowGifPicture(int number, Control& control) {
    if (!PictureExists(number)) return false;
    control.Picture = number;
    return true;
}

}  // namespace tg
