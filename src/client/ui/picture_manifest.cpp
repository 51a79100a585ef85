#include "ui/picture_manifest.h"

#include <array>
#include <cstddef>

namespace tg {

namespace {
// Generated from assets/pictures.tsv at configure time.
constexpr PictureRange kManifest[] = {
#include "picture_manifest.inc"
};
}  // namespace

std::span<const PictureRange> PictureManifest() { return kManifest; }

const PictureRange* FindPicture(int number) {
    // The numbers run to a few hundred: each one's range is looked up in a table made once,
    // for every drawing of the table asks for it many times.
    static constexpr int kHighest = [] {
        int highest = 0;
        for (const PictureRange& r : kManifest) highest = r.Last > highest ? r.Last : highest;
        return highest;
    }();
    static const std::array<const PictureRange*, kHighest + 1> kByNumber = [] {
        std::array<const PictureRange*, kHighest + 1> table{};
        for (const PictureRange& r : kManifest)
            for (int n = r.First > 0 ? r.First : 0; n <= r.Last; ++n)
                if (!table[static_cast<std::size_t>(n)]) table[static_cast<std::size_t>(n)] = &r;
        return table;
    }();
    if (number < 0 || number > kHighest) return nullptr;
    return kByNumber[static_cast<std::size_t>(number)];
}

}  // namespace tg
