#pragma once
// Small helpers shared by the whole table.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "state/forward.h"

namespace tg {

struct PictureTables;
class Runtime;
struct MainFormView;

struct Control;

// How often the value can be halved while it is above 1: 0 and 1 give 0, 8 gives 3.
constexpr uint8_t Log2OfByte(uint8_t v) {
    uint8_t n = 0;
    while (v > 1) v >>= 1, ++n;
    return n;
}
constexpr uint8_t PowerOfTwo(uint8_t n) {
    return static_cast<uint8_t>(1u << (n & 7));
}

// Whether a number names one of the 136 tile controls (MJ_Image); -1 marks an empty slot.
constexpr bool ValidImage(int image) {
    return image >= 0 && image < 136;
}

// Screen position of a seat: 0 the user, 1 left, 2 opposite, 3 right.
constexpr int PositionOfMask(uint8_t ownMask, uint8_t seatMask) {
    return (Log2OfByte(ownMask) - Log2OfByte(seatMask)) & 3;
}

// Tile codes: Suit * 16 + Rank, the suit one-hot (1 honours, 2 条, 4 万, 8 筒).
constexpr int TileRank(int code) {
    return code & 0xF;
}
constexpr int TileSuit(int code) {
    return (code >> 4) & 0xF;
}
constexpr int SuitIndex(int code) {
    return Log2OfByte(static_cast<uint8_t>(TileSuit(code)));
}
// Tile picture numbers: lying face up in front of a position, and the user's standing tiles.
constexpr int LyingTilePicture(int pos, int code) {
    return 36 * pos + 9 * SuitIndex(code) + TileRank(code) - 1;
}
constexpr int OwnTilePicture(int code) {
    return 144 + 9 * SuitIndex(code) + TileRank(code) - 1;
}

// True when the first character is a one-byte character in code page 936.
bool IsSingleByteChar(std::string_view utf8);
// Blanks in front until the text is width characters long; longer text is returned as is.
std::string PadLeft(std::string_view utf8, int width);
// A money amount as the table shows it (no decimals for whole numbers).
std::string NumberText(double v);
// The items of a "|"-separated text, empty ones included.
std::vector<std::string> SplitAtBars(const std::string& text);
// Breaks a text into list lines of about width half-width units; continuation lines start
// with one blank.
void WrapIntoList(Control& list, std::string_view utf8, int width);

// The table's helpers that work on the shared records.
class General {
public:
    General(LoopState& loop, TableState& table, SeatingState& seating, PictureTables& pictures,
            MainFormView& main, Runtime& rt)
        : loop_(loop),
          table_(table),
          seating_(seating),
          pictures_(pictures),
          main_(main),
          rt_(rt) {}

    // Hides the tile, puts the picture on it and shows it again.
    void ShowTilePicture(int image, int picture);
    // Orders the user's concealed tiles (wildcards first, then 筒 万 条 honours by rank) and
    // redraws their pictures; the controls themselves do not move.
    void SortOwnHand(int pos, int count);
    bool IsOwnConcealedImage(int image) const { return ConcealedSlotOfImage(image) >= 0; }
    int ConcealedSlotOfImage(int image) const;
    void SleepSeconds(float seconds);
    void WaitSeconds(float seconds);
    // Puts the table into its start-of-hand state. The clearing variant (dispatcher, leave,
    // reconnect and restart paths) also clears the flag that a started hand sets.
    void ResetTableState(bool clearing);

private:
    LoopState& loop_;
    TableState& table_;
    SeatingState& seating_;
    PictureTables& pictures_;
    MainFormView& main_;
    Runtime& rt_;
};

// Keeps a seat's ranges inside its 18 slots whatever the server sent: the first concealed
// slot within 0..18, the concealed tiles after it, the next meld's last slot within 0..17.
void ClampSeat(struct SeatHand& seat);

}  // namespace tg
