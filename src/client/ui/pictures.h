#pragma once
// Which picture resource each role of the table shows, and putting a picture onto a control.

#include <array>

namespace tg {

struct Control;

// Numbers of the table's own design pictures (backgrounds, plates, title bar).
namespace pic {
inline constexpr int TableFelt = 700;
inline constexpr int TableFeltSmall = 701;
inline constexpr int Skin = 702;
inline constexpr int WildcardPanel = 703;
inline constexpr int CountdownPlate = 704;
inline constexpr int BankerPlate = 705;
inline constexpr int WildcardSeal = 706;
inline constexpr int DiceDoublingPlate = 707;
inline constexpr int WealthPlate = 708;
inline constexpr int Bird = 709;
inline constexpr int LocationStrip = 710;
inline constexpr int TitleClose = 711;  // 711..713 normal, hover, pressed
inline constexpr int TitleMin = 714;    // 714..716
inline constexpr int ReadyMark = 717;
inline constexpr int Bubble = 718;
inline constexpr int Icon = 719;
inline constexpr int SpeakBox = 720;  // 720..722: the phrase bubbles of positions 1..3
inline constexpr int SpeakBoxWidth = 200, SpeakBoxHeight = 96;
inline constexpr int Bank = 550;
inline constexpr int BankHover = 551;
inline constexpr int Word1 = 500;
inline constexpr int Word2 = 502;
inline constexpr int NoPicture = 1500;  // table entries that have no picture
}  // namespace pic

struct PictureTables {
    std::array<int, 20> ButtonPictureIds{};
    std::array<int, 180> TilePictureIds{};
    std::array<int, 18> ActionPictureIds{};
    std::array<int, 16> DicePictureIds{};
    std::array<int, 8> MeldWordPictureIds{};
    std::array<int, 20> HeadPictures{};
    std::array<int, 8> DialogButtonPictureIds{};
    std::array<int, 4> CompassPictureIds{};
    std::array<int, 8> PullPictureIds{};
    std::array<int, 12> PullStatePictureIds{};
    std::array<int, 6> DiceFacePictureIds{};

    PictureTables() { Load(1.0f); }
    // Fills every table; the button pictures depend on the screen's scale.
    void Load(float scaleX);

    // For button i: normal picture = entry 2i when i < 3, entry 2i + 2 when i > 2.
    static constexpr int ButtonNormalEntry(int button) {
        return button < 3 ? 2 * button : 2 * button + 2;
    }
};

// Puts picture number onto the control. A number without a picture fails and leaves the
// control as it was.
bool ShowGifPicture(int number, Control& control);

}  // namespace tg
