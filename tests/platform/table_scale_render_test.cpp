// The table on large and dense screens: at a table scale above 1 the window is the logical
// 1024x768 table that many times as large, every control where the scale puts it; tiles and
// our own pictures are drawn for the device's pixels, so their edges stay as sharp as at 1;
// and the pointer's place is divided back, so a tile under it is the one it raises.
// Pictures are kept under build/artifacts/ for people to look at.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fakes.h"
#include "platform/form_renderer.h"
#include "platform/form_window.h"
#include "platform/main_window.h"
#include "platform/picture_cache.h"
#include "ui/forms.h"
#include "ui/table_scale.h"

namespace tg::test {
namespace {

std::size_t At(int i) { return static_cast<std::size_t>(i); }

void Save(const QImage& image, const std::string& name) {
    QDir().mkpath(QStringLiteral(TG_ARTIFACTS_DIR));
    image.save(QStringLiteral(TG_ARTIFACTS_DIR "/") + QString::fromStdString(name), "PNG");
}

// A seated table in the middle of a hand (the user the banker, with fourteen tiles), on a
// screen of that size as the core sees it.
struct Table {
    Table(int screenW, int screenH) : rig(screenW, screenH) {
        rig.SeatTable(0);
        rig.PlayOpeningTurns();
    }
    Client& c() { return *rig.client; }
    MainFormView& view() { return c().F.Main; }
    // The control of the user's hand at a slot from the hand's start.
    Control& HandTile(int slot) {
        const SeatHand& me = c().R.Table.Seats[0];
        return *view().MJ_Image[At(me.Slots[At(me.HandStart + slot)].Image)];
    }
    QImage Render(qreal scale, qreal dpr = 1) {
        RenderOptions options;
        options.FramePainted = c().R.Settings.FramePainted;
        options.Scale = scale;
        return RenderForm(view().form, pictures, options, dpr);
    }
    Rig rig;
    PictureCache pictures;
};

// A control's rectangle from the table surface's corner, in form pixels.
QRectF OnSurface(const Control& c, const Control& surface) {
    return QRectF(c.AbsLeft() - surface.AbsLeft(), c.AbsTop() - surface.AbsTop(), c.Width, c.Height);
}

// The mean colour of a rectangle of device pixels.
QColor MeanOf(const QImage& image, const QRect& r) {
    const QRect in = r & image.rect();
    double red = 0, green = 0, blue = 0;
    const double n = std::max(1.0, double(in.width()) * in.height());
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x) {
            const QColor px = image.pixelColor(x, y);
            red += px.red(), green += px.green(), blue += px.blue();
        }
    return QColor(int(red / n), int(green / n), int(blue / n));
}

int Distance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// How many device pixels the edge of a tile takes, along a row through its face: from the
// first pixel that is no longer the felt to the first of the tile's light face, walking from
// feltX towards limitX. A tile drawn for the device's pixels has a one-pixel outline there; a
// small picture enlarged has one as wide as the enlargement, and blurred over more when it was
// smoothed.
int EdgeSpan(const QImage& image, int y, int feltX, int limitX) {
    const int step = limitX >= feltX ? 1 : -1;
    const QColor felt = image.pixelColor(feltX, y);
    int first = -1;
    for (int x = feltX; x != limitX; x += step) {
        const QColor px = image.pixelColor(x, y);
        if (first < 0) {
            if (Distance(px, felt) > 45) first = x;
            continue;
        }
        if (px.red() > 200 && px.green() > 195 && px.blue() > 170) return (x - first) * step;
    }
    return 1000;  // no face found: no edge to speak of
}

// The row through a tile's face and the two ends of the walk across one of its edges: from the
// felt 3 form pixels outside it to its middle, at a ratio of device to form pixels.
struct EdgeWalk {
    int y, feltX, limitX;
};
EdgeWalk WalkAcross(const Control& tile, bool leftEdge, qreal ratio) {
    const auto px = [ratio](double v) { return int(std::lround(v * ratio)); };
    const double outside = leftEdge ? tile.AbsLeft() - 3 : tile.AbsLeft() + tile.Width + 3;
    return {px(tile.AbsTop() + tile.Height * 0.55), px(outside), px(tile.AbsLeft() + tile.Width / 2)};
}

struct ScaledScreen {
    const char* name;
    float scale;
    int screenW, screenH;  // the real screen
};
// The first three at the factor their screen takes by itself; the last two chosen by the user.
const ScaledScreen kScreens[] = {
    {"1280x1024", 1.25f, 1280, 1024}, {"1920x1200", 1.5f, 1920, 1200},
    {"2560x1600", 2.0f, 2560, 1600},  {"1920x1080", 1.5f, 1920, 1080},
    {"2560x1440", 2.0f, 2560, 1440},
};

// The window is the logical table times the scale, and every control sits on it where the
// 1024x768 table has it, times the scale, showing what it shows there.
TEST(RenderTableScale, TheWindowIsTheLogicalTableTimesTheScale) {
    Table plain(1024, 768);
    const QImage plainImage = plain.Render(1);
    for (const ScaledScreen& s : kScreens) {
        SCOPED_TRACE(s.name);
        const LogicalScreen seen = LogicalScreenFor(s.scale, s.screenW, s.screenH);
        Table scaled(seen.Width, seen.Height);
        MainFormView& v = scaled.view();
        // The core lays out the full table, never the small one.
        EXPECT_FLOAT_EQ(scaled.c().R.Settings.ScaleX, 1.0f);
        EXPECT_FLOAT_EQ(v.Pic1->Width, 1024.0f);
        EXPECT_FLOAT_EQ(v.Pic1->Height, 768.0f);

        MainWindow window(v, scaled.pictures, [&] { return scaled.c().R.Settings.FramePainted; });
        window.SetTableScale(s.scale);
        window.SyncNow();
        EXPECT_EQ(window.geometry().size(),
                  QSize(int(std::lround(v.form.Width * s.scale)), int(std::lround(v.form.Height * s.scale))));
        // The factor the screen takes by itself fits the window on it.
        if (AutoTableScale(s.screenW, s.screenH) == s.scale) {
            EXPECT_LE(window.width(), s.screenW);
            EXPECT_LE(window.height(), s.screenH);
        }

        const QImage image = scaled.Render(s.scale);
        EXPECT_EQ(image.size(), window.geometry().size());
        Save(image, std::string("table_scale_") + s.name + ".png");
        const QImage grab = window.Grab();
        Save(grab, std::string("table_scale_window_") + s.name + ".png");
        EXPECT_EQ(grab.size(), image.size() * grab.devicePixelRatio());

        struct Known {
            const char* what;
            Control* inPlain;
            Control* inScaled;
        };
        const Known known[] = {
            {"the continue button", plain.view().AnNiu[2], v.AnNiu[2]},
            {"the leave button", plain.view().AnNiu[8], v.AnNiu[8]},
            {"the wildcard panel", plain.view().KeXi, v.KeXi},
            {"the user's head", plain.view().Tou[0], v.Tou[0]},
            {"the first tile of the hand", &plain.HandTile(0), &scaled.HandTile(0)},
            {"the drawn tile", &plain.HandTile(13), &scaled.HandTile(13)},
        };
        for (const Known& k : known) {
            SCOPED_TRACE(k.what);
            const QRectF logical = OnSurface(*k.inScaled, *v.Pic1);
            EXPECT_EQ(logical, OnSurface(*k.inPlain, *plain.view().Pic1));
            // Where the window shows it: the form's rectangle times the scale.
            const QRectF inWindow(k.inScaled->AbsLeft() * s.scale, k.inScaled->AbsTop() * s.scale,
                                  k.inScaled->Width * s.scale, k.inScaled->Height * s.scale);
            const QRect shown = inWindow.toRect().adjusted(2, 2, -2, -2);
            const QRect plainAt = QRectF(k.inPlain->AbsLeft(), k.inPlain->AbsTop(), k.inPlain->Width,
                                         k.inPlain->Height).toRect().adjusted(1, 1, -1, -1);
            const QColor want = MeanOf(plainImage, plainAt);
            EXPECT_LT(Distance(MeanOf(image, shown), want), 40) << "drawn";
            EXPECT_LT(Distance(MeanOf(grab, QRect(shown.topLeft() * grab.devicePixelRatio(),
                                                  shown.size() * grab.devicePixelRatio())),
                               want),
                      40)
                << "in the window";
        }
    }
}

// A tile's edge spans a device pixel or two at every scale and ratio, where the same table
// drawn at 1 and enlarged (pixel-doubled, or smoothed) spans more.
TEST(RenderTableScale, TileEdgesAreSharpOnTheDevicesPixels) {
    struct Case {
        const char* name;
        qreal scale, dpr;
    };
    const Case cases[] = {
        {"scale_1.5", 1.5, 1}, {"scale_2", 2, 1}, {"dpr_2", 1, 2}, {"scale_1.5_dpr_2", 1.5, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Table t(k.scale > 1 ? 1280 : 1024, 768);
        const qreal ratio = k.scale * k.dpr;
        const QImage dense = t.Render(k.scale, k.dpr);
        ASSERT_EQ(dense.width(), int(std::lround(t.view().form.Width * ratio)));
        Save(dense, std::string("table_sharp_") + k.name + ".png");
        const QImage plain = t.Render(1);
        const QSize big = dense.size();
        const QImage doubled = plain.scaled(big, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        const QImage smoothed = plain.scaled(big, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The first tile of the hand across its left edge, the drawn one (the last) across its
        // right: each has felt beside it there.
        struct Edge {
            int slot;
            bool left;
        };
        for (const Edge& e : {Edge{0, true}, Edge{13, false}}) {
            SCOPED_TRACE("slot " + std::to_string(e.slot));
            const EdgeWalk w = WalkAcross(t.HandTile(e.slot), e.left, ratio);
            const QColor felt = dense.pixelColor(w.feltX, w.y);
            ASSERT_GT(felt.green(), felt.red() + 20) << "no felt beside the tile";
            const int sharp = EdgeSpan(dense, w.y, w.feltX, w.limitX);
            EXPECT_LE(sharp, 2);
            EXPECT_GE(sharp, 0);
            EXPECT_GT(EdgeSpan(smoothed, w.y, w.feltX, w.limitX), sharp) << "smoothed";
            if (ratio >= 2) {
                EXPECT_GT(EdgeSpan(doubled, w.y, w.feltX, w.limitX), sharp) << "doubled";
            }
        }
    }
}

// The pointer on the window at a tile's scaled place is on that tile for the core: moving
// there raises it, and a press there is the tile's, in its own unscaled coordinates.
TEST(RenderTableScale, ThePointerAtATilesScaledPlaceRaisesThatTile) {
    for (const ScaledScreen& s : kScreens) {
        SCOPED_TRACE(s.name);
        const LogicalScreen seen = LogicalScreenFor(s.scale, s.screenW, s.screenH);
        Table t(seen.Width, seen.Height);
        MainWindow window(t.view(), t.pictures, [] { return false; });
        window.SetTableScale(s.scale);
        std::vector<InputEvent> heard;
        window.OnInput = [&](const InputEvent& e) {
            heard.push_back(e);
            t.c().OnInput(e);
        };
        window.SyncNow();
        const SeatHand& me = t.c().R.Table.Seats[0];
        for (const int slot : {2, 9}) {
            SCOPED_TRACE("slot " + std::to_string(slot));
            Control& tile = t.HandTile(slot);
            ASSERT_FLOAT_EQ(tile.Top, me.HandY);
            // A point a quarter into the tile, where its neighbours are not.
            const QPointF at((tile.AbsLeft() + tile.Width * 0.25f) * s.scale,
                             (tile.AbsTop() + tile.Height * 0.75f) * s.scale);
            heard.clear();
            QMouseEvent move(QEvent::MouseMove, at, at, window.mapToGlobal(at), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &move);
            ASSERT_FALSE(heard.empty());
            EXPECT_EQ(heard.back().Target, &tile);
            EXPECT_FLOAT_EQ(tile.Top, me.HandY - 10) << "raised";
            for (int other : {0, 5, 13}) {
                if (other != slot) {
                    EXPECT_FLOAT_EQ(t.HandTile(other).Top, me.HandY) << other;
                }
            }
            // The press lands on the raised tile, a quarter into it, in the form's pixels.
            const QPointF down((tile.AbsLeft() + tile.Width * 0.25f) * s.scale,
                               (tile.AbsTop() + tile.Height * 0.5f) * s.scale);
            heard.clear();
            QMouseEvent press(QEvent::MouseButtonPress, down, down, window.mapToGlobal(down),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            window.OnInput = [&](const InputEvent& e) { heard.push_back(e); };  // no discard
            QCoreApplication::sendEvent(&window, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, down, down, window.mapToGlobal(down),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &release);
            ASSERT_FALSE(heard.empty());
            EXPECT_EQ(heard.front().Kind, InputEvent::Type::MouseDown);
            EXPECT_EQ(heard.front().Target, &tile);
            EXPECT_NEAR(heard.front().X, tile.Width * 0.25f, 0.01f);
            EXPECT_NEAR(heard.front().Y, tile.Height * 0.5f, 0.01f);
            window.OnInput = [&](const InputEvent& e) {
                heard.push_back(e);
                t.c().OnInput(e);
            };
            // The pointer leaves for the felt: the tile is lowered again.
            const QPointF away(20 * s.scale, 400 * s.scale);
            QMouseEvent leave(QEvent::MouseMove, away, away, window.mapToGlobal(away), Qt::NoButton,
                              Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &leave);
        }
        // The turn's offer (nothing to claim: a discard is due), then the tile raised again and
        // pressed with the core listening: the tile under the pointer is the one thrown.
        t.rig.Feed(wire::msg::ClaimOffer(1, 0, 10), 100);
        const int handBefore = me.HandCount;
        Control& thrown = t.HandTile(9);
        const QPointF over((thrown.AbsLeft() + thrown.Width / 2) * s.scale,
                           (thrown.AbsTop() + thrown.Height / 2) * s.scale);
        QMouseEvent onto(QEvent::MouseMove, over, over, window.mapToGlobal(over), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &onto);
        ASSERT_FLOAT_EQ(thrown.Top, me.HandY - 10);
        QMouseEvent press(QEvent::MouseButtonPress, over, over, window.mapToGlobal(over),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        heard.clear();
        QCoreApplication::sendEvent(&window, &press);
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.front().Target, &thrown);
        EXPECT_EQ(t.c().R.Table.LastDiscardImage, thrown.Index);
        EXPECT_EQ(me.HandCount, handBefore - 1);
    }
}

// What stands over the table scales with it: the chat line's edit (its place and its font) and
// a small window of the table (the record board), place, size and picture.
TEST(RenderTableScale, TheChatLineAndTheSmallWindowsScaleAlike) {
    for (const float scale : {1.25f, 1.5f, 2.0f}) {
        SCOPED_TRACE(scale);
        Table t(1280, 800);
        MainWindow window(t.view(), t.pictures, [&] { return t.c().R.Settings.FramePainted; });
        window.SetTableScale(scale);
        window.SyncNow();
        const Control& chat = *t.view().Chat;
        const QRect want(int(std::lround(chat.AbsLeft() * scale)), int(std::lround(chat.AbsTop() * scale)),
                         int(std::lround((chat.AbsLeft() + chat.Width) * scale)) - int(std::lround(chat.AbsLeft() * scale)),
                         int(std::lround((chat.AbsTop() + chat.Height) * scale)) - int(std::lround(chat.AbsTop() * scale)));
        QLineEdit* edit = nullptr;
        for (QLineEdit* e : window.findChildren<QLineEdit*>())
            if (e->geometry() == want) edit = e;
        ASSERT_NE(edit, nullptr) << "no line edit over the chat line at its scaled place";
        EXPECT_EQ(edit->font().pixelSize(), int(std::lround(ControlFont(chat).pixelSize() * scale)));

        Form& board = t.c().F.Score.form;
        board.Left = 100;
        board.Top = 80;
        board.Visible = true;
        board.Touch();
        FormWindow small(board, t.pictures);
        small.SetTableScale(scale);
        small.SyncNow();
        EXPECT_EQ(small.geometry(),
                  QRect(int(std::lround(100 * scale)), int(std::lround(80 * scale)),
                        int(std::lround(board.Width * scale)), int(std::lround(board.Height * scale))));
        RenderOptions options = FormWindow::BoardOptions();
        options.Scale = scale;
        const QImage drawn = RenderForm(board, t.pictures, options);
        const QImage grabbed = small.Grab();
        EXPECT_EQ(grabbed.size(), drawn.size());
        if (scale == 1.5f) Save(grabbed, "score_board_scale_150.png");
        // The close button stands where the scale puts it and shows the same picture.
        const Control& close = *t.c().F.Score.Image1;
        const QRect at = QRectF(close.AbsLeft() * scale, close.AbsTop() * scale, close.Width * scale,
                                close.Height * scale).toRect().adjusted(2, 2, -2, -2);
        EXPECT_LT(Distance(MeanOf(grabbed, at), MeanOf(drawn, at)), 12);
        board.Visible = false;
        board.Touch();
    }
}

// On a screen of device pixel ratio 2 (QT_SCALE_FACTOR=2; ctest runs it so as
// render.table_at_device_ratio_2), the window's own picture has twice the pixels and its tile
// edges are as sharp as the renderer's. At ratio 1 there is nothing to see.
TEST(RenderDenseScreen, TheWindowDrawsForTheDevicesPixels) {
    const qreal dpr = qApp->devicePixelRatio();
    if (dpr < 1.5) GTEST_SKIP() << "the screen's pixel ratio is 1; run with QT_SCALE_FACTOR=2";
    for (const qreal scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        Table t(scale > 1 ? 1280 : 1024, 768);
        MainWindow window(t.view(), t.pictures, [&] { return t.c().R.Settings.FramePainted; });
        window.SetTableScale(scale);
        window.SyncNow();
        const QImage grab = window.Grab();
        EXPECT_DOUBLE_EQ(grab.devicePixelRatio(), dpr);
        const qreal ratio = scale * dpr;
        EXPECT_EQ(grab.width(), int(std::lround(t.view().form.Width * ratio)));
        Save(grab, "table_window_dpr2_scale_" + std::to_string(int(scale * 100)) + ".png");
        for (const bool left : {true, false}) {
            const EdgeWalk w = WalkAcross(t.HandTile(left ? 0 : 13), left, ratio);
            EXPECT_LE(EdgeSpan(grab, w.y, w.feltX, w.limitX), 2) << (left ? "first tile" : "drawn tile");
        }
    }
}

}  // namespace
}  // namespace tg::test
