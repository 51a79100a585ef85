#pragma once
// The picture numbers that exist, from the one manifest of the picture set.

#include <span>

namespace tg {

struct PictureRange {
    int First;
    int Last;
    int Width;
    int Height;
    const char* Kind;
};

std::span<const PictureRange> PictureManifest();
const PictureRange* FindPicture(int number);
inline bool PictureExists(int number) { return FindPicture(number) != nullptr; }

}  // namespace tg
