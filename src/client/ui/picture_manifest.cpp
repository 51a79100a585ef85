#include "ui/picture_manifest.h"

namespace tg {

namespace {
// Generated from assets/pictures.tsv at configure time.
constexpr PictureRange kManifest[] = {
#include "picture_manifest.inc"
};
}  // namespace

std::span<const PictureRange> PictureManifest() { return kManifest; }

const PictureRange* FindPicture(int number) {
    for (const PictureRange& r : kManifest)
        if (number >= r.First && number <= r.Last) return &r;
    return nullptr;
}

}  // namespace tg
