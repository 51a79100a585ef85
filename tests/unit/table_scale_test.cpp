// The table scale: the option's values, the factor for a screen, and the screen the core sees.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup.h"
#include "ui/table_scale.h"

namespace tg::test {
namespace {

TEST(TableScale, ValuesTheOptionTakes) {
    struct Case {
        const char* text;
        bool valid;
        bool automatic;
        float factor;
    };
    // A number may have a point only with digits on both sides, and must equal one of the steps 1,
    // 1.25, 1.5 and 2. So "1.50" passes, "1.3" is no step, and "1.", "1e0" and "+2" have the wrong
    // form. "auto" must be in lower case but may have blanks around it.
    const Case cases[] = {
        {"auto", true, true, 1.0f},     {" auto ", true, true, 1.0f},  {"1", true, false, 1.0f},
        {"1.0", true, false, 1.0f},     {"1.25", true, false, 1.25f},  {"1.5", true, false, 1.5f},
        {"1.50", true, false, 1.5f},    {"2", true, false, 2.0f},      {"2.00", true, false, 2.0f},
        {"", false, true, 1.0f},        {"AUTO", false, true, 1.0f},   {"0", false, true, 1.0f},
        {"0.5", false, true, 1.0f},     {"1.3", false, true, 1.0f},    {"3", false, true, 1.0f},
        {"-1.5", false, true, 1.0f},    {"+2", false, true, 1.0f},     {"1e0", false, true, 1.0f},
        {"inf", false, true, 1.0f},     {"nan", false, true, 1.0f},    {"1.", false, true, 1.0f},
        {".5", false, true, 1.0f},      {"1..5", false, true, 1.0f},   {"1.5x", false, true, 1.0f},
        {"999999999999999999", false, true, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        const auto choice = ParseTableScale(c.text);
        ASSERT_EQ(choice.has_value(), c.valid);
        // An invalid row has no choice to compare, so its last two columns are not read.
        if (!choice) continue;
        EXPECT_EQ(choice->Auto, c.automatic);
        EXPECT_FLOAT_EQ(choice->Factor, c.factor);
    }
}

TEST(TableScale, AutoIsTheLargestStepWhoseTableFitsTheArea) {
    struct Case {
        int w, h;
        float scale;
    };
    // A step fits if 1024 and 768 times it stay within the area: 1280x960 just takes 1.25, and one
    // pixel less in either direction falls back to 1. At 1920x1080 the step 1.5 would need 768 *
    // 1.5 = 1152 lines, so 1.25 is chosen. The top step is 2 even at 7680x4320; the bottom one is
    // 1, also for an area that is too small, zero or negative.
    const Case cases[] = {
        {800, 600, 1.0f},     {1024, 768, 1.0f},    {1279, 1024, 1.0f},  {1280, 959, 1.0f},
        {1280, 960, 1.25f},   {1280, 1024, 1.25f},  {1536, 1152, 1.5f},  {1920, 1080, 1.25f},
        {1920, 1200, 1.5f},   {2048, 1536, 2.0f},   {2560, 1440, 1.5f},  {2560, 1600, 2.0f},
        {3840, 2160, 2.0f},   {7680, 4320, 2.0f},   {0, 0, 1.0f},        {-5, 2000, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_FLOAT_EQ(AutoTableScale(c.w, c.h), c.scale);
        // A default TableScaleChoice is automatic, so resolving it must agree with the automatic
        // factor.
        EXPECT_FLOAT_EQ(ResolveTableScale(TableScaleChoice{}, c.w, c.h), c.scale);
        // The user's own factor stands, whatever the screen.
        EXPECT_FLOAT_EQ(ResolveTableScale(TableScaleChoice{false, 1.5f}, c.w, c.h), 1.5f);
    }
}

// The core lays out the 1024x768 table at every factor above 1 (the table that factor
// multiplies), and the window it makes fits the area the automatic factor was chosen for.
TEST(TableScale, TheCoreSeesTheScreenDividedAndLaysOutTheFullTable) {
    struct Case {
        float factor;
        int w, h;
        int seenW, seenH;
    };
    // The screen is divided by the factor and rounded down, 2560 / 1.5 = 1706, then raised to at
    // least 1024x768: 2560x1440 at 2 gives 1280x720 and so 1280x768. At factor 1 nothing is
    // raised, and 800x600 stays.
    const Case cases[] = {
        {1.0f, 800, 600, 800, 600},       {1.0f, 1024, 768, 1024, 768},
        {1.0f, 1920, 1080, 1920, 1080},   {1.25f, 1280, 1024, 1024, 819},
        {1.5f, 1920, 1080, 1280, 768},    {1.5f, 2560, 1440, 1706, 960},
        {2.0f, 2560, 1440, 1280, 768},    {2.0f, 800, 600, 1024, 768},
        {2.0f, 3840, 2160, 1920, 1080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.factor) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        const LogicalScreen seen = LogicalScreenFor(c.factor, c.w, c.h);
        EXPECT_EQ(seen.Width, c.seenW);
        EXPECT_EQ(seen.Height, c.seenH);
        const WindowGeometry g = GeometryForScreen(seen.Width, seen.Height);
        if (c.factor > 1.0f) {
            EXPECT_FLOAT_EQ(g.Scale, 1.0f);  // the logical table, never the small layout
            EXPECT_FLOAT_EQ(g.Pic1Width, 1024.0f);
            EXPECT_FLOAT_EQ(g.Pic1Height, 768.0f);
        }
        // The fit holds for the automatic factor; a user's 2 on 800x600 makes a window larger than
        // the screen. Comparing with == works because the steps are exact in binary. At 1280x1024
        // the logical window can be 1280 / 1.25 = 1024 wide at most, which leaves no side border.
        if (AutoTableScale(c.w, c.h) == c.factor) {
            EXPECT_LE(g.Width * c.factor, static_cast<float>(c.w));
            EXPECT_LE(g.Height * c.factor, static_cast<float>(c.h));
        }
    }
}

TEST(TableScale, TheOptionLeavesTheLobbysLineAsItWas) {
    struct Case {
        std::vector<std::string> args;
        const char* environment;
        std::vector<std::string> left;
        bool automatic;
        float factor;
        bool problem;
    };
    const std::string line = "alice$key$127.0.0.1$8123$Room$0$$$$$$$$$$";
    // The last of several options wins. An unusable value is removed with its option and reported,
    // leaving auto. An option followed directly by the lobby's line has no value, so the line must
    // not be taken for one. An empty environment variable counts as unset, while an empty
    // "--table-scale=" is a problem. The longer "--table-scales" is another argument and stays.
    const Case cases[] = {
        {{line}, nullptr, {line}, true, 1.0f, false},
        {{"--table-scale", "1.5", line}, nullptr, {line}, false, 1.5f, false},
        {{line, "--table-scale=2"}, nullptr, {line}, false, 2.0f, false},
        {{"--table-scale=1.25", line, "--table-scale", "1"}, nullptr, {line}, false, 1.0f, false},
        {{line}, "1.25", {line}, false, 1.25f, false},
        {{"--table-scale", "2", line}, "1.25", {line}, false, 2.0f, false},  // the option first
        {{"--table-scale", "huge", line}, nullptr, {line}, true, 1.0f, true},
        {{"--table-scale=", line}, nullptr, {line}, true, 1.0f, true},
        {{line, "--table-scale"}, nullptr, {line}, true, 1.0f, true},
        {{"--table-scale", line}, nullptr, {line}, true, 1.0f, true},  // no value; the line stays
        {{line}, "-3", {line}, true, 1.0f, true},
        {{line}, "", {line}, true, 1.0f, false},
        {{"--table-scales", line}, nullptr, {"--table-scales", line}, true, 1.0f, false},
        {{}, nullptr, {}, true, 1.0f, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(n++));
        // A copy, since the call removes the option from the vector it is given and the row is
        // const.
        std::vector<std::string> args = c.args;
        std::string problem;
        const TableScaleChoice choice = TakeTableScaleOption(args, c.environment, problem);
        EXPECT_EQ(args, c.left);
        EXPECT_EQ(choice.Auto, c.automatic);
        EXPECT_FLOAT_EQ(choice.Factor, c.factor);
        // Whether there is a message is what counts; its wording is printed on failure but not
        // compared.
        EXPECT_EQ(!problem.empty(), c.problem) << problem;
    }
}

}  // namespace
}  // namespace tg::test
