// The picture set: every number of the manifest has real art of its design size, the tile
// faces of the 34 kinds can be told apart (from the tile set and from the drawn fallback),
// and pictures asked for at a shown size are drawn at that size. A contact sheet of every
// picture is kept under build/artifacts/ for people to look at.

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/picture_cache.h"
#include "ui/runtime_pictures.h"
#include "platform_test_support.h"

namespace tg::test {
namespace {

struct ManifestRow {
    int first, last, width, height;
    QString kind;
};

// The manifest as the picture set's makers keep it: tab-separated, # comments.
std::vector<ManifestRow> ReadManifest() {
    std::vector<ManifestRow> rows;
    QFile file(QStringLiteral(TG_PICTURE_MANIFEST_TSV));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return rows;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() < 5) continue;
        rows.push_back({f[0].toInt(), f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4]});
    }
    return rows;
}

QImage Pixels(const QPixmap& pm) {
    return pm.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Colours of the picture, counted up to a limit: a blank or one-colour picture has one.
int DistinctColours(const QImage& img, int enough = 6) {
    std::set<QRgb> seen;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            seen.insert(img.pixel(x, y));
            if (static_cast<int>(seen.size()) >= enough) return enough;
        }
    return static_cast<int>(seen.size());
}

// The 34 kinds in picture order: 9 x SuitIndex + Rank - 1, honours of rank 8 and 9 skipped.
std::vector<int> KindOffsets() {
    std::vector<int> k;
    for (int suit = 0; suit < 4; ++suit)
        for (int rank = 1; rank <= (suit == 0 ? 7 : 9); ++rank) k.push_back(9 * suit + rank - 1);
    return k;
}

// First pair of kinds, among the pictures first + offset, whose pictures are the same.
std::string FirstEqualPair(PictureCache& pictures, int first) {
    const std::vector<int> kinds = KindOffsets();
    std::vector<QImage> images;
    for (int k : kinds) images.push_back(Pixels(*pictures.Get(first + k)));
    for (std::size_t a = 0; a < images.size(); ++a)
        for (std::size_t b = a + 1; b < images.size(); ++b)
            if (images[a] == images[b])
                return std::to_string(first + kinds[a]) + " = " + std::to_string(first + kinds[b]);
    return {};
}

void SaveArtifact(const QImage& image, const QString& name) {
    QDir().mkpath(QStringLiteral(TG_ARTIFACTS_DIR));
    image.save(QStringLiteral(TG_ARTIFACTS_DIR "/") + name, "PNG");
}

// Every picture of the manifest on one sheet, labelled with its number, in manifest order.
QImage ContactSheet(PictureCache& pictures, const std::vector<ManifestRow>& rows) {
    constexpr int kWidth = 1600, kGap = 6, kLabel = 11;
    struct Placed {
        int number;
        QRect where;
    };
    std::vector<Placed> placed;
    int x = kGap, y = kGap, rowHeight = 0;
    for (const ManifestRow& r : rows) {
        for (int n = r.first; n <= r.last; ++n) {
            // The two felts are shown at a quarter of their size.
            QSize s = pictures.Get(n)->size();
            if (s.width() > 400) s /= 4;
            if (x + s.width() > kWidth - kGap) x = kGap, y += rowHeight + kLabel + kGap, rowHeight = 0;
            placed.push_back({n, QRect(QPoint(x, y), s)});
            x += std::max(s.width(), 22) + kGap;
            rowHeight = std::max(rowHeight, s.height());
        }
        // Each range starts on a new line.
        x = kGap, y += rowHeight + kLabel + kGap, rowHeight = 0;
    }
    QImage sheet(kWidth, y + kGap, QImage::Format_ARGB32);
    sheet.fill(QColor(0x3A, 0x3A, 0x3A));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    p.setFont(font);
    p.setPen(QColor(0xE0, 0xE0, 0xE0));
    for (const Placed& e : placed) {
        p.drawPixmap(e.where, *pictures.Get(e.number));
        p.drawText(QPoint(e.where.left(), e.where.bottom() + kLabel), QString::number(e.number));
    }
    return sheet;
}

TEST(RenderPictureSet, EveryManifestNumberHasRealArtOfItsDesignSize) {
    const std::vector<ManifestRow> rows = ReadManifest();
    ASSERT_FALSE(rows.empty()) << "cannot read " << TG_PICTURE_MANIFEST_TSV;

    PictureCache pictures;
    QElapsedTimer clock;
    clock.start();
    pictures.Preload();
    const qint64 preloadMs = clock.elapsed();
    const std::size_t bytes = pictures.BytesHeld();

    int count = 0;
    for (const ManifestRow& r : rows) {
        for (int n = r.first; n <= r.last; ++n, ++count) {
            SCOPED_TRACE("picture " + std::to_string(n) + " (" + r.kind.toStdString() + ")");
            EXPECT_FALSE(pictures.IsPlaceholder(n));
            const QPixmap* pm = pictures.Get(n);
            ASSERT_NE(pm, nullptr);
            ASSERT_FALSE(pm->isNull());
            EXPECT_EQ(pm->size(), QSize(r.width, r.height));
            const QImage img = Pixels(*pm);
            EXPECT_NE(img, Pixels(pictures.Placeholder(n, pm->size())));
            // Something is drawn: several colours, and not all of it transparent.
            EXPECT_GE(DistinctColours(img), 3);
        }
    }
    std::printf("picture set: %d pictures drawn in %lld ms, %zu KiB of pixels; tile faces %s\n",
                count, static_cast<long long>(preloadMs), bytes / 1024,
                pictures.TileFacesFromTileSet() ? "from the tile set" : "drawn");
    SaveArtifact(ContactSheet(pictures, rows), QStringLiteral("pictures_contact_sheet.png"));
}

TEST(RenderPictureSet, TheThirtyFourKindsLookDifferentInEveryPosition) {
    // Lying face up at each of the four positions, and the user's own standing tiles.
    const int firsts[] = {201, 237, 273, 309, 345};
    PictureCache pictures;
    for (int first : firsts) {
        SCOPED_TRACE("pictures from " + std::to_string(first));
        EXPECT_EQ(FirstEqualPair(pictures, first), "");
    }
    // The backs are not faces.
    for (int pos = 0; pos < 4; ++pos) {
        const QImage back = Pixels(*pictures.Get(201 + 36 * pos + 8));
        const QImage face = Pixels(*pictures.Get(201 + 36 * pos + 9));
        EXPECT_NE(back, face) << "position " << pos;
    }
}

TEST(RenderPictureSet, WithoutATileSetTheDrawnFacesStillDiffer) {
    const char* before = std::getenv("TABLEGAME_TILESET");
    const std::string saved = before ? before : "";
    setenv("TABLEGAME_TILESET", "/nonexistent/tileset.svgz", 1);
    PictureCache pictures;
    const bool fromSet = pictures.TileFacesFromTileSet();
    const std::string ownPair = FirstEqualPair(pictures, 345);
    const std::string lyingPair = FirstEqualPair(pictures, 237);
    if (before)
        setenv("TABLEGAME_TILESET", saved.c_str(), 1);
    else
        unsetenv("TABLEGAME_TILESET");
    EXPECT_FALSE(fromSet);
    EXPECT_EQ(ownPair, "");
    EXPECT_EQ(lyingPair, "");
}

TEST(RenderPictureSet, PicturesAreDrawnForTheSizeTheyAreShownAt) {
    PictureCache pictures;
    struct Case {
        int number;
        QSize shown;
    };
    // A lying tile in a meld, a small-screen own tile, a stretched claim word, a button.
    const Case cases[] = {{210, {45, 60}}, {350, {38, 61}}, {185, {38, 38}}, {103, {47, 23}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const QPixmap* sized = pictures.Get(c.number, c.shown);
        ASSERT_NE(sized, nullptr);
        EXPECT_EQ(sized->size(), c.shown);
        EXPECT_GE(DistinctColours(Pixels(*sized)), 3);
        // Kept: the second request gives the same picture, and the design size is untouched.
        EXPECT_EQ(pictures.Get(c.number, c.shown), sized);
        EXPECT_EQ(pictures.Get(c.number)->size(), PictureCache::DesignSize(c.number));
        EXPECT_EQ(pictures.Get(c.number, PictureCache::DesignSize(c.number)),
                  pictures.Get(c.number));
    }
    // Numbers outside the set keep their placeholders.
    EXPECT_TRUE(pictures.IsPlaceholder(1500));
    EXPECT_EQ(pictures.Get(0), nullptr);
}

// Pictures handed over while the program runs (the props component's chests): the same bytes
// keep their number, the cache decodes a real file at its own size, and bytes that are no
// picture show the placeholder rather than nothing.
TEST(RenderPictureSet, PicturesFromBytesAreDecodedOnce) {
    QImage chest(30, 20, QImage::Format_ARGB32);
    chest.fill(QColor(200, 120, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(chest.save(&buffer, "PNG"));
    const std::vector<uint8_t> bytes(png.begin(), png.end());
    const int number = runtime_pictures::Register(bytes);
    ASSERT_TRUE(runtime_pictures::InRange(number));
    EXPECT_EQ(runtime_pictures::Register(bytes), number);
    EXPECT_EQ(runtime_pictures::Register({}), 0);
    const int junk = runtime_pictures::Register({'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    ASSERT_NE(junk, 0);
    EXPECT_NE(junk, number);

    PictureCache pictures;
    EXPECT_FALSE(pictures.IsPlaceholder(number));
    const QPixmap* shown = pictures.Get(number, QSize(60, 40));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->size(), QSize(30, 20));
    EXPECT_EQ(shown->toImage().pixelColor(5, 5), QColor(200, 120, 0));
    const QPixmap* bad = pictures.Get(junk);
    ASSERT_NE(bad, nullptr);
    EXPECT_FALSE(bad->isNull());
}

}  // namespace
}  // namespace tg::test
