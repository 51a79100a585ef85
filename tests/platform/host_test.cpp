// The process-level ports: the single-instance lock, the screen size and headless dialogs.

#include <QGuiApplication>
#include <QScreen>
#include <optional>

#include "platform/qt_host.h"
#include "platform_test_support.h"

namespace tg::test {
namespace {

// Checks that a QtHost holds the instance lock until it is destroyed, and that its screen size
// comes from TABLEGAME_SCREEN or the real screen and is then divided by the table scale. The size
// tests set the variable before building a fresh host for each case, and unset it at the end
// because the whole process shares the environment. The last test reads a headless dialog back
// from stderr.
class HostTest : public BusDirectoryTest {};

TEST_F(HostTest, OnlyOneInstanceHoldsTheLockUntilItEnds) {
    // Held on the heap so that reset() can end this instance while the second one is still alive.
    auto first = std::make_unique<QtHost>();
    ASSERT_TRUE(first->AcquireInstanceLock());
    EXPECT_TRUE(first->AcquireInstanceLock()) << "asking again is no second instance";
    QtHost second;
    EXPECT_FALSE(second.AcquireInstanceLock());
    first.reset();  // the first instance ends
    // The host that was refused may ask again; the earlier refusal does not stick.
    EXPECT_TRUE(second.AcquireInstanceLock());
}

TEST_F(HostTest, ScreenSizeComesFromTheOverrideWhenItIsWellFormed) {
    const QSize real = QGuiApplication::primaryScreen()->size();
    struct Case {
        std::optional<const char*> value;
        int width, height;
    };
    // A value with one bad part is dropped whole: 0x768 gives the real width and the real height,
    // not the real width beside 768.
    const Case cases[] = {
        {"1280x1024", 1280, 1024},
        {"800x600", 800, 600},
        {std::nullopt, real.width(), real.height()},
        {"1280", real.width(), real.height()},
        {"1280x1024px", real.width(), real.height()},
        {"0x768", real.width(), real.height()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        if (c.value)
            setenv("TABLEGAME_SCREEN", *c.value, 1);
        else
            unsetenv("TABLEGAME_SCREEN");
        QtHost host;
        EXPECT_EQ(host.ScreenWidthPx(), c.width);
        EXPECT_EQ(host.ScreenHeightPx(), c.height);
    }
    unsetenv("TABLEGAME_SCREEN");
}

// The table scale for the screen, and the screen the core then sees: the area divided by the
// scale, never smaller than the 1024x768 table above 1, and the real one at 1.
TEST_F(HostTest, TheCoreSeesTheScreenDividedByTheTableScale) {
    struct Case {
        const char* screen;
        TableScaleChoice choice;
        float scale;
        int width, height;
    };
    // Fractions are cut, not rounded: 2560 / 1.5 = 1706.67 gives 1706. The minimum applies to each
    // side alone: 1920x1080 at 1.5 is 1280x720, and only the height rises, to 768.
    const Case cases[] = {
        {"1024x768", {}, 1.0f, 1024, 768},
        {"800x600", {}, 1.0f, 800, 600},
        {"1280x1024", {}, 1.25f, 1024, 819},
        {"1920x1080", {}, 1.25f, 1536, 864},
        {"2560x1440", {}, 1.5f, 1706, 960},
        {"3840x2160", {}, 2.0f, 1920, 1080},
        {"1920x1080", {false, 1.5f}, 1.5f, 1280, 768},
        {"2560x1440", {false, 2.0f}, 2.0f, 1280, 768},
        {"1920x1080", {false, 1.0f}, 1.0f, 1920, 1080},
        {"800x600", {false, 2.0f}, 2.0f, 1024, 768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + (c.choice.Auto ? " auto" : " chosen"));
        setenv("TABLEGAME_SCREEN", c.screen, 1);
        QtHost host;
        EXPECT_FLOAT_EQ(host.ChooseTableScale(c.choice), c.scale);
        EXPECT_FLOAT_EQ(host.TableScale(), c.scale);
        EXPECT_EQ(host.ScreenWidthPx(), c.width);
        EXPECT_EQ(host.ScreenHeightPx(), c.height);
    }
    unsetenv("TABLEGAME_SCREEN");
}

TEST_F(HostTest, AHeadlessMessageBoxReturnsAtOnceAndSaysWhatItShowed) {
    ::testing::internal::CaptureStderr();
    // The text is passed first and the title second, while the printed line puts the title first.
    QtMessageBox().Show("本游戏需从游戏大厅中启动！", "警告");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "messagebox: 警告: 本游戏需从游戏大厅中启动！\n");
}

}  // namespace
}  // namespace tg::test
