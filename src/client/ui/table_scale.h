#pragma once
// How large the table is drawn on a large screen: the logical 1024x768 table (and its frame)
// multiplied by one factor in both directions, fonts, places, sizes and mouse input alike.
// The core lays the table out in logical pixels and never sees the factor; the shell draws
// the logical form that much larger and divides the pointer's position by it. A factor of 1
// is the table as it always was (1024x768, or the smaller 800x600 layout on small screens).

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tg {

// The factors the table offers, smallest first.
inline constexpr std::array<float, 4> kTableScaleSteps = {1.0f, 1.25f, 1.5f, 2.0f};

// What the user asked for: the factor for this screen (auto), or a factor of its own.
struct TableScaleChoice {
    bool Auto = true;
    float Factor = 1.0f;
    bool operator==(const TableScaleChoice&) const = default;
};

// Reads "auto" or one of the steps ("1", "1.25", "1.5", "2"; "1.0", "2.00" and blanks around
// are the same). Anything else is nullopt: the caller says so and keeps auto.
std::optional<TableScaleChoice> ParseTableScale(std::string_view text);

// Takes the table scale option out of a program's arguments ("--table-scale VALUE" or
// "--table-scale=VALUE", the last one counting), so that what is left is the lobby's line as
// it was; without the option, the environment's value (TABLEGAME_TABLE_SCALE) when there is
// one. A value that is not one of ParseTableScale's (or the option without a value) leaves the
// choice at auto and says why in problem; nothing else is ever refused.
TableScaleChoice TakeTableScaleOption(std::vector<std::string>& args, const char* environment,
                                      std::string& problem);

// The largest step at which the logical table (1024x768 of table surface) fits the area
// available on the screen, in the screen's own (device-independent) pixels; 1 when none
// larger fits, or the area is not even 1024x768 (the table then lays itself out as before).
float AutoTableScale(int availableWidth, int availableHeight);

// The factor to draw with: the user's own, or the automatic one for the area.
float ResolveTableScale(const TableScaleChoice& choice, int availableWidth, int availableHeight);

// The screen as the core is to see it at that factor (the area divided by it): at a factor
// above 1, never smaller than the 1024x768 table, so the core always lays out the table the
// factor multiplies; at 1 the area as it is.
struct LogicalScreen {
    int Width = 0, Height = 0;
};
LogicalScreen LogicalScreenFor(float factor, int availableWidth, int availableHeight);

}  // namespace tg
