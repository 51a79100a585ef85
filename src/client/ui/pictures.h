#pragma once
// Picture tables: which resource number each table entry shows.

#include <array>

namespace tg {

struct PictureTables {
    // The table buttons: for button i, normal = entry 2i (i < 3) or 2i + 2 (i > 2), hover the next.
    std::array<int, 20> ButtonPictureIds{};
    // A die's six faces.
    std::array<int, 6> DieFacePictureIds{};

    PictureTables();

    static int ButtonNormalEntry(int button) { return button < 3 ? 2 * button : 2 * button + 2; }
};

}  // namespace tg
