/*
 * Paints mahjong tile pictures into pixmaps. A resource number is decoded into a role (pose,
 * screen position, suit, rank), a body is painted for that pose, and the face-up poses get a face
 * laid on the rectangle their body painter hands back. Faces come from an SVG tile set searched
 * for once, on first use, or from font glyphs when none is usable. Pictures are painted anew for
 * each request; only the tile set is kept between calls.
 */
#include "platform/art/tile_art.h"

#include <QFile>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tg::art {

const char* const TileArt::kTileSetDir = "/usr/share/kmahjongglib/tilesets";

namespace {

// Ivory faces with a blue back: the back stands out on the green felt.
const QColor kIvoryLight(0xFC, 0xF9, 0xEE);
const QColor kIvory(0xEE, 0xE6, 0xCF);
const QColor kIvoryEdge(0xCF, 0xC2, 0x9F);
const QColor kOutline(0x5A, 0x50, 0x3C);
const QColor kBackLight(0x4C, 0x8A, 0xD8);
const QColor kBack(0x25, 0x5F, 0xB0);
const QColor kBackDark(0x14, 0x3C, 0x7A);

// The tile set's element of each kind; the winds and dragons are listed in the set's own
// order (WIND_1 北, WIND_2 南, WIND_3 东, WIND_4 西; DRAGON_1 白, DRAGON_2 发, DRAGON_3 中).
QString ElementId(int suitIndex, int rank) {
    switch (suitIndex) {
        case 1:
            return QStringLiteral("BAMBOO_%1").arg(rank);
        case 2:
            return QStringLiteral("CHARACTER_%1").arg(rank);
        case 3:
            return QStringLiteral("ROD_%1").arg(rank);
        // Suit 0. The names stand in the order of the ranks, 1 东 to 7 白, so rank 1 gives WIND_3
        // and rank 5 gives DRAGON_3.
        default: {
            static const char* const kHonours[] = {"WIND_3",   "WIND_2",   "WIND_4",  "WIND_1",
                                                   "DRAGON_3", "DRAGON_2", "DRAGON_1"};
            return QString::fromLatin1(kHonours[std::clamp(rank, 1, 7) - 1]);
        }
    }
}

// Corners take 12% of the shorter side, so a 30 x 40 tile gets 3.6; the floor of 1.5 keeps tiny
// tiles rounded.
qreal Radius(QSizeF s) {
    return std::max<qreal>(1.5, std::min(s.width(), s.height()) * 0.12);
}

// An invalid pen colour, QColor(), means no outline. The painter keeps the brush and pen set here,
// so whatever is drawn next must set its own.
void FillRounded(QPainter& p, const QRectF& r, const QBrush& brush, const QColor& pen,
                 qreal radius) {
    p.setBrush(brush);
    if (pen.isValid())
        p.setPen(QPen(pen, 1));
    else
        p.setPen(Qt::NoPen);
    p.drawRoundedRect(r, radius, radius);
}

// The ramp is fixed to the edges of r in painter coordinates, so r should be the rectangle being
// filled; beyond it the end colours run on flat.
QLinearGradient Vertical(const QRectF& r, QColor top, QColor bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

QLinearGradient Horizontal(const QRectF& r, QColor left, QColor right) {
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, left);
    g.setColorAt(1, right);
    return g;
}

// A tile lying on the table seen from the user's side: its top surface and, below it, the
// near edge showing the two layers of the tile.
QRectF DrawLyingBody(QPainter& p, QSizeF s, bool faceUp) {
    // Half a pixel in from each side, the one-pixel outline falls on whole pixels and stays inside
    // the pixmap.
    const QRectF all(0.5, 0.5, s.width() - 1, s.height() - 1);
    const qreal edge = std::max<qreal>(3, std::round(s.height() * 0.17));
    const qreal radius = Radius(s);
    // Face up, the blue back lies on the table, so blue is the lower layer and ivory the upper
    // one; face down they change places.
    const QColor under = faceUp ? kBackDark : kIvoryEdge;
    const QColor over = faceUp ? kIvoryEdge : kBack;
    // Three shapes are painted from the largest to the smallest, each leaving a strip of the one
    // before in view. At a height of 40 the edge is 7: the upper layer ends 3.15 above the foot
    // and the top surface 7 above it, so the lower layer shows 3.15 pixels and the upper 3.85.
    FillRounded(p, all, under, kOutline, radius);
    FillRounded(p, QRectF(all.left(), all.top(), all.width(), all.height() - edge * 0.45), over,
                QColor(), radius);
    const QRectF top(all.left(), all.top(), all.width(), all.height() - edge);
    if (faceUp)
        FillRounded(p, top, Vertical(top, kIvoryLight, kIvory), kOutline, radius);
    else
        FillRounded(p, top, Vertical(top, kBackLight, kBack), kBackDark, radius);
    return top;
}

// A tile standing with its back to the viewer; the top end shows above the back.
void DrawStandingBack(QPainter& p, QSizeF s) {
    const QRectF all(0.5, 0.5, s.width() - 1, s.height() - 1);
    const qreal radius = Radius(s);
    // The top end takes 14% of the height, 7 pixels of 50, shared equally by the ivory and the
    // blue strip.
    const qreal top = std::max<qreal>(3, std::round(s.height() * 0.14));
    FillRounded(p, all, Vertical(all, kBack, kBackDark), kBackDark.darker(130), radius);
    // The top end: the face half lies beyond, the back half nearer.
    QPainterPath clip;
    clip.addRoundedRect(all, radius, radius);
    p.save();
    // fillRect paints square corners; without the clip the strips would stick out past the rounded
    // body.
    p.setClipPath(clip);
    p.fillRect(QRectF(all.left(), all.top(), all.width(), top * 0.5), kIvory);
    p.fillRect(QRectF(all.left(), all.top() + top * 0.5, all.width(), top * 0.5), kBackLight);
    p.setPen(QPen(kBackDark, 1));
    p.drawLine(QPointF(all.left(), all.top() + top), QPointF(all.right(), all.top() + top));
    p.restore();
    // A soft highlight down the back.
    const QRectF back(all.left() + 2, all.top() + top + 2, all.width() - 4, all.height() - top - 4);
    // The insets can use up a very small tile: at 4 x 4 the width left is -1, and the highlight is
    // skipped.
    if (back.width() > 2 && back.height() > 2) {
        QLinearGradient g = Horizontal(back, QColor(255, 255, 255, 50), QColor(255, 255, 255, 0));
        FillRounded(p, back, g, QColor(), radius * 0.7);
    }
}

// A tile of the left (faceOnLeft) or right seat standing in its row, seen from the side: the
// face towards its player, the back towards the middle of the table.
void DrawStandingSide(QPainter& p, QSizeF s, bool faceOnLeft) {
    const QRectF all(0.5, 0.5, s.width() - 1, s.height() - 1);
    const qreal radius = Radius(s);
    // The face gets 40% of the width, rounded to whole pixels so that the seam is sharp: 8 of 20,
    // leaving 12 for the back.
    const qreal faceW = std::round(all.width() * 0.4);
    QPainterPath clip;
    clip.addRoundedRect(all, radius, radius);
    p.save();
    p.setClipPath(clip);
    const QRectF face = faceOnLeft ? QRectF(all.left(), all.top(), faceW, all.height())
                                   : QRectF(all.right() - faceW, all.top(), faceW, all.height());
    const QRectF back = faceOnLeft
                            ? QRectF(all.left() + faceW, all.top(), all.width() - faceW, all.height())
                            : QRectF(all.left(), all.top(), all.width() - faceW, all.height());
    p.fillRect(face, Vertical(face, kIvoryLight, kIvoryEdge));
    p.fillRect(back, Vertical(back, kBackLight, kBackDark));
    // The top end catches the light.
    const qreal top = std::max<qreal>(3, std::round(all.height() * 0.2));
    // Translucent white over both halves lightens each without hiding its colour.
    p.fillRect(QRectF(all.left(), all.top(), all.width(), top), QColor(255, 255, 255, 60));
    p.setPen(QPen(kOutline, 1));
    p.drawLine(QPointF(all.left(), all.top() + top), QPointF(all.right(), all.top() + top));
    p.restore();
    // The outline comes after the restore because the clip runs along the middle of its line and
    // would cut off the outer half.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kBackDark.darker(130), 1));
    p.drawRoundedRect(all, radius, radius);
}

// The user's own standing tile: the face towards the user, the top end above it.
QRectF DrawOwnBody(QPainter& p, QSizeF s) {
    const QRectF all(0.5, 0.5, s.width() - 1, s.height() - 1);
    const qreal radius = Radius(s);
    const qreal top = std::max<qreal>(3, std::round(s.height() * 0.1));
    // The whole tile is painted as back first; the face then covers all but a strip at the top, 8
    // pixels at a height of 80.
    FillRounded(p, all, Vertical(all, kBack, kBackDark), kOutline, radius);
    const QRectF face(all.left(), all.top() + top, all.width(), all.height() - top);
    FillRounded(p, face, Vertical(face, kIvoryLight, kIvory), kOutline, radius);
    // Shade along the foot of the tile.
    const qreal foot = std::max<qreal>(2, std::round(s.height() * 0.04));
    QLinearGradient g = Vertical(QRectF(face.left(), face.bottom() - foot, face.width(), foot),
                                 QColor(0, 0, 0, 0), QColor(0, 0, 0, 60));
    FillRounded(p, QRectF(face.left(), face.bottom() - foot, face.width(), foot), g, QColor(),
                radius * 0.5);
    return face;
}

// Faces drawn with the table's font when no tile set is installed.
void DrawFallbackFace(QPainter& p, const QRectF& r, int suitIndex, int rank) {
    static const char16_t kNumerals[] = u"一二三四五六七八九";
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setBold(true);
    if (suitIndex == 0) {
        static const char16_t kHonours[] = u"东南西北中发白";
        const int i = std::clamp(rank, 1, 7) - 1;
        // Rank 7 has no glyph to draw, so it returns before any font is set.
        if (i == 6) {
            // 白板: an empty blue frame.
            const QRectF frame = r.adjusted(r.width() * 0.18, r.height() * 0.18, -r.width() * 0.18,
                                            -r.height() * 0.18);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(0x2A, 0x5C, 0xB0), std::max<qreal>(1, r.width() * 0.08)));
            p.drawRect(frame);
            return;
        }
        font.setPixelSize(std::max(6, static_cast<int>(std::min(r.width(), r.height()) * 0.8)));
        p.setFont(font);
        p.setPen(i == 4 ? QColor(0xC8, 0x10, 0x10)
                        : i == 5 ? QColor(0x10, 0x80, 0x30) : QColor(0x20, 0x20, 0x20));
        p.drawText(r, Qt::AlignCenter, QString(QChar(kHonours[i])));
        return;
    }
    static const char16_t kSuits[] = u"条万筒";
    const QColor colour = suitIndex == 1   ? QColor(0x10, 0x80, 0x30)
                          : suitIndex == 2 ? QColor(0xC8, 0x10, 0x10)
                                           : QColor(0x1A, 0x4A, 0xA8);
    // Two characters stand one above the other, so the size is bound by half the height: a 30 x 40
    // face gives min(30, 20) * 0.9 = 18 pixels.
    font.setPixelSize(std::max(5, static_cast<int>(std::min(r.width(), r.height() / 2) * 0.9)));
    p.setFont(font);
    p.setPen(colour);
    const QRectF upper(r.left(), r.top(), r.width(), r.height() / 2);
    const QRectF lower(r.left(), r.top() + r.height() / 2, r.width(), r.height() / 2);
    p.drawText(upper, Qt::AlignCenter, QString(QChar(kNumerals[std::clamp(rank, 1, 9) - 1])));
    p.setPen(QColor(0x20, 0x20, 0x20));
    // Suit 0 returned above, so the index is 0 to 2 for the suits 1 to 3 that RoleOf gives.
    p.drawText(lower, Qt::AlignCenter, QString(QChar(kSuits[suitIndex - 1])));
}

}  // namespace

// Expects a number for which IsTileNumber holds; nothing is checked here. The first 144 numbers
// are four blocks of 36, one for each screen position, and the rest are the user's own standing
// tiles. Within a block, nine numbers go to each suit: 250 gives k = 49, position 1, f = 13, so
// suit 1, rank 5.
TileRole RoleOf(int number) {
    const int k = number - kFirstTileNumber;
    if (k >= 144) {
        const int f = k - 144;
        return {TileRole::OwnStanding, 0, f / 9, f % 9 + 1};
    }
    const int pos = k / 36, f = k % 36;
    // There are only seven honours, so places 7 and 8 of the first nine hold the two faceless
    // pictures: 244 gives k = 43, position 1, f = 7, a standing back. These tests must come before
    // the division into suit and rank.
    if (f == 7) return {TileRole::StandingBack, pos, 0, 0};
    if (f == 8) return {TileRole::LyingFaceDown, pos, 0, 0};
    return {TileRole::LyingFaceUp, pos, f / 9, f % 9 + 1};
}

TileArt::TileArt() = default;
// Defined here, where QSvgRenderer is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
TileArt::~TileArt() = default;

void TileArt::Load() {
    if (loaded_) return;
    // Set before the search, so a search that finds nothing is not repeated for every tile drawn.
    loaded_ = true;
    QStringList candidates;
    // A forced file replaces the usual candidates: if it cannot be used, the installed sets are
    // not tried. An empty variable counts as unset.
    if (const char* forced = std::getenv("TABLEGAME_TILESET"); forced && *forced) {
        candidates << QString::fromLocal8Bit(forced);
    } else {
        for (const char* name : {"traditional", "default"})
            candidates << QStringLiteral("%1/%2.svgz").arg(QLatin1String(kTileSetDir),
                                                           QLatin1String(name));
    }
    for (const QString& path : candidates) {
        if (!QFile::exists(path)) continue;
        auto svg = std::make_unique<QSvgRenderer>(path);
        // A valid SVG may hold something other than tiles, so two element names are probed before
        // the file is accepted; otherwise the next candidate gets its turn.
        if (svg->isValid() && svg->elementExists(QStringLiteral("CHARACTER_1")) &&
            svg->elementExists(QStringLiteral("DRAGON_3"))) {
            svg_ = std::move(svg);
            return;
        }
    }
    // Said once per process, however many caches there are.
    static bool told = false;
    if (told) return;
    told = true;
    std::fprintf(stderr,
                 "TableGame: no mahjong tile set found (%s; package kdegames-mahjongg-data-kf5); "
                 "drawing plain tile faces\n",
                 qPrintable(candidates.join(QStringLiteral(", "))));
}

bool TileArt::UsesTileSet() {
    // Loads first, so the answer does not depend on a tile having been drawn already.
    Load();
    return svg_ != nullptr;
}

// Moves the origin to the middle of the face and turns the painter clockwise, so both kinds of
// face are drawn upright around (0, 0).
void TileArt::DrawFace(QPainter& p, const QRectF& face, int suitIndex, int rank,
                       int quarterTurns) {
    p.save();
    p.translate(face.center());
    p.rotate(90.0 * quarterTurns);
    const bool sideways = quarterTurns % 2 != 0;
    // After an odd number of turns the painter's width runs along the face's height. A 40 x 30
    // face turned once offers 30 x 40; the margin is 2, the box 26 x 36, and the art fills 26 x
    // 33.5 of it.
    const QSizeF room = sideways ? QSizeF(face.height(), face.width()) : face.size();
    const qreal margin = std::max<qreal>(1, std::round(std::min(room.width(), room.height()) * 0.06));
    QSizeF box(room.width() - 2 * margin, room.height() - 2 * margin);
    if (svg_) {
        // Keep the art's own proportions (69 x 89).
        const QSizeF art = QSizeF(69, 89).scaled(box, Qt::KeepAspectRatio);
        const QRectF target(-art.width() / 2, -art.height() / 2, art.width(), art.height());
        svg_->render(&p, ElementId(suitIndex, rank), target);
    } else {
        DrawFallbackFace(p, QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height()),
                         suitIndex, rank);
    }
    p.restore();
}

QPixmap TileArt::Draw(int number, QSize size) {
    Load();
    // A side shorter than 4 is raised to 4, so even an empty size gives a pixmap that can be
    // painted on.
    size = size.expandedTo({4, 4});
    QPixmap pm(size);
    // A new pixmap's contents are undefined; clearing it keeps the area outside the rounded
    // corners transparent.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF s(size);
    const TileRole role = RoleOf(number);
    switch (role.kind) {
        case TileRole::LyingFaceUp: {
            const QRectF top = DrawLyingBody(p, s, true);
            // Each seat reads its tiles from its own side of the table.
            static constexpr int kTurns[4] = {0, 1, 2, 3};
            DrawFace(p, top, role.suitIndex, role.rank, kTurns[role.position & 3]);
            break;
        }
        case TileRole::LyingFaceDown:
            DrawLyingBody(p, s, false);
            break;
        case TileRole::StandingBack:
            // Left and right seats are seen from the side, and the left one's face is on the left,
            // towards its player.
            if (role.position == 1 || role.position == 3)
                DrawStandingSide(p, s, role.position == 1);
            else
                DrawStandingBack(p, s);
            break;
        case TileRole::OwnStanding: {
            const QRectF face = DrawOwnBody(p, s);
            // Trimming 2% of the height, at least a pixel, off the bottom lifts the face a little
            // away from the shaded foot.
            DrawFace(p, face.adjusted(0, 0, 0, -std::max<qreal>(1, s.height() * 0.02)),
                     role.suitIndex, role.rank, 0);
            break;
        }
    }
    return pm;
}

}  // namespace tg::art
