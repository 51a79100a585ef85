// The renderer draws the form model offscreen: frame, table surface and controls in drawing
// order, clipped to their containers. Each picture is kept under build/artifacts/ for people
// to look at.

#include <QDir>
#include <QImage>
#include <QPainter>
#include <string>

#include "platform/form_renderer.h"
#include "platform/picture_cache.h"
#include "platform/qt_event_pump.h"
#include "platform_test_support.h"
#include "ui/forms.h"

namespace tg::test {
namespace {

constexpr int kRed = 901, kBlue = 902;

QPixmap Solid(QColor colour, int w, int h) {
    QPixmap pm(w, h);
    pm.fill(colour);
    return pm;
}

void SaveArtifact(const QImage& image, const std::string& name) {
    QDir().mkpath(QStringLiteral(TG_ARTIFACTS_DIR));
    image.save(QStringLiteral(TG_ARTIFACTS_DIR "/") + QString::fromStdString(name), "PNG");
}

// The pixels of the region that differ from the same region of the other picture.
int DifferingPixels(const QImage& a, const QImage& b, QRect region) {
    int n = 0;
    region &= a.rect();
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

// A framed 1280x1024 table with some controls of every kind, and the same table bare.
class RenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pictures.Insert(kRed, Solid(Qt::red, 40, 40));
        pictures.Insert(kBlue, Solid(Qt::blue, 40, 40));
        Form& f = view.form;
        f.Width = 1040;
        f.Height = 796;
        f.Visible = true;
        view.Pic1->Move(8, 20, 1024, 768);
        view.lcaption->Move(20, 1.67f);
        view.lcaption->ForeColor = 0xFFFFFF;
        view.lcaption->Visible = true;
        bare = Render();
        SaveArtifact(bare, "platform_render_bare.png");

        tile = view.MJ_Image[0];
        tile->Move(300, 600, 28, 39);
        tile->Picture = 209;  // a face-down tile
        tile->Stretch = true;
        tile->Visible = true;

        view.Sysmsg[0]->Move(20, 700, 300, 40);
        view.Sysmsg[0]->ForeColor = 0xFFFF00;
        view.Sysmsg[0]->AddItem("正在连接服务器...");
        view.Location->Caption = "天津 第一桌";
        view.Location->Move(500, 10, 200, 30);
        view.Chat->Move(20, 745, 300, 20);
        view.Chat->Caption = "hello 你好";
        view.WebBrowser1->Move(700, 500, 300, 150);
        view.WebBrowser1->Caption = "http://example.invalid/ad";
        view.WebBrowser1->Visible = true;

        // Two overlapping pictures; Operation(1) was added later, so it is in front.
        back = view.Operation[0];
        front = view.Operation[1];
        back->Move(100, 100, 40, 40);
        front->Move(120, 120, 40, 40);
        back->Picture = kRed;
        front->Picture = kBlue;
        back->Visible = front->Visible = true;

        // Hanging over the right edge of the table surface: cut at its edge.
        overhang = view.Operation[2];
        overhang->Move(1004, 300, 40, 40);
        overhang->Picture = kRed;
        overhang->Visible = true;

        // Not drawn: hidden itself.
        hidden = view.Operation[3];
        hidden->Move(400, 100, 40, 40);
        hidden->Picture = kBlue;
        hidden->Visible = false;
    }

    QImage Render(bool framed = true) {
        RenderOptions options;
        options.FramePainted = framed;
        return RenderForm(view.form, pictures, options);
    }

    // A point of the table surface in window pixels.
    static QPoint OnTable(int x, int y) { return {8 + x, 20 + y}; }
    static QRect OnTable(const Control& c) {
        return QRect(OnTable(static_cast<int>(c.Left), static_cast<int>(c.Top)),
                     QSize(static_cast<int>(c.Width), static_cast<int>(c.Height)));
    }

    QtEventPump pump;
    MainFormView view{pump};
    PictureCache pictures;
    QImage bare;
    Control *tile = nullptr, *back = nullptr, *front = nullptr, *overhang = nullptr,
            *hidden = nullptr;
};

TEST_F(RenderTest, ControlsAppearWhereTheModelPutsThem) {
    const QImage table = Render();
    SaveArtifact(table, "platform_render_table.png");
    ASSERT_EQ(table.size(), QSize(1040, 796));

    struct Region {
        const char* what;
        QRect rect;
        int minDiffering;  // pixels that must have changed against the bare table
    };
    const Region drawn[] = {
        {"tile placeholder", OnTable(*tile), 28 * 39 / 2},
        {"list line", OnTable(*view.Sysmsg[0]), 100},
        {"label text", OnTable(*view.Location), 100},
        {"text box", OnTable(*view.Chat), 300 * 20 / 2},
        {"web panel", OnTable(*view.WebBrowser1), 300 * 150 / 2},
    };
    for (const Region& r : drawn) {
        SCOPED_TRACE(r.what);
        EXPECT_GE(DifferingPixels(table, bare, r.rect), r.minDiffering);
    }
    const Region untouched[] = {
        {"hidden control", OnTable(*hidden), 0},
        {"overhang beyond the table surface", QRect(OnTable(1024, 300), QSize(8, 40)), 0},
        {"empty felt", QRect(OnTable(600, 300), QSize(50, 50)), 0},
    };
    for (const Region& r : untouched) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(DifferingPixels(table, bare, r.rect), 0);
    }
    // The overhang is drawn up to the edge.
    EXPECT_EQ(table.pixelColor(OnTable(1020, 310)), QColor(Qt::red));
}

TEST_F(RenderTest, DrawingOrderDecidesWhatIsInFront) {
    const QPoint overlap = OnTable(130, 130);
    EXPECT_EQ(Render().pixelColor(overlap), QColor(Qt::blue));
    view.form.ZOrder(*back, 0);
    const QImage swapped = Render();
    EXPECT_EQ(swapped.pixelColor(overlap), QColor(Qt::red));
    // Only where they overlap does the order show.
    EXPECT_EQ(swapped.pixelColor(OnTable(155, 155)), QColor(Qt::blue));
    // A container hidden hides everything in it.
    view.Pic1->Visible = false;
    const QImage noTable = Render();
    EXPECT_NE(noTable.pixelColor(overlap), QColor(Qt::red));
    EXPECT_EQ(noTable.pixelColor(OnTable(*tile).center()), noTable.pixelColor(OnTable(600, 300)));
}

TEST_F(RenderTest, TheFrameIsPaintedOnlyForAFramedWindow) {
    const QImage framed = Render(true);
    const QImage plain = Render(false);
    SaveArtifact(plain, "platform_render_unframed.png");
    const auto lacquer = [](QColor c) {
        return c.red() > c.green() + 40 && c.red() > c.blue() + 40;
    };
    struct Probe {
        const char* where;
        QPoint at;
    };
    const Probe frame[] = {
        {"title bar", {600, 6}},     {"top-left corner", {3, 3}},
        {"left side", {3, 400}},     {"right side", {1036, 400}},
        {"bottom edge", {500, 792}}, {"bottom-right corner", {1037, 793}},
    };
    for (const Probe& p : frame) {
        SCOPED_TRACE(p.where);
        EXPECT_TRUE(lacquer(framed.pixelColor(p.at)))
            << framed.pixelColor(p.at).name().toStdString();
        EXPECT_FALSE(lacquer(plain.pixelColor(p.at)));
    }
    // The caption sits on the title bar in white.
    int white = 0;
    for (int x = 20; x < 100; ++x)
        for (int y = 2; y < 18; ++y)
            if (framed.pixelColor(x, y).lightness() > 200) ++white;
    EXPECT_GT(white, 30);
}

}  // namespace
}  // namespace tg::test
