#include "ui/pictures.h"

namespace tg {

// Resource numbers: buttons from 401, die faces from 501.
PictureTables::PictureTables() {
    for (int i = 0; i < 20; ++i) ButtonPictureIds[i] = 401 + i;
    for (int i = 0; i < 6; ++i) DieFacePictureIds[i] = 501 + i;
}

}  // namespace tg
