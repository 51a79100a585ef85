// Draws the table's icon, the red dragon tile (红中) standing on its green back, at each size
// asked for: OUTDIR/<n>x<n>/tablegame.png. Drawn like the table's own tiles (an ivory face with
// a soft light from the top, the back's green below it) from shapes only, so no font is needed
// and every build draws the same pixels.
//
//   tg_make_icons OUTDIR SIZE...

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <cstdlib>

namespace {

QImage DrawIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // The tile stands a little narrower than it is high, as the table's own do.
    const QRectF tile(s * 0.14, s * 0.03, s * 0.72, s * 0.94);
    const qreal radius = s * 0.10;
    // The green back, showing below and behind the face.
    QLinearGradient back(tile.topLeft(), tile.bottomLeft());
    back.setColorAt(0, QColor(0x1E, 0x7A, 0x3C));
    back.setColorAt(1, QColor(0x0E, 0x4A, 0x22));
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(tile, radius, radius);
    // The ivory face over it, lit from the top.
    const QRectF face(tile.left(), tile.top(), tile.width(), tile.height() * 0.84);
    QLinearGradient ivory(face.topLeft(), face.bottomLeft());
    ivory.setColorAt(0, QColor(0xFF, 0xFD, 0xF4));
    ivory.setColorAt(1, QColor(0xEA, 0xE2, 0xC8));
    p.setBrush(ivory);
    p.drawRoundedRect(face, radius, radius);
    if (size >= 32) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 0, 0, 50), std::max<qreal>(1, s / 96)));
        p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    // 中: a box, and one stroke through its middle, in the table's red.
    const QColor red(0xC8, 0x10, 0x10);
    const qreal stroke = std::max<qreal>(1.5, s * (size <= 24 ? 0.09 : 0.075));
    const QPointF centre = face.center();
    const QRectF box(centre.x() - face.width() * 0.30, centre.y() - face.height() * 0.16,
                     face.width() * 0.60, face.height() * 0.30);
    p.setPen(QPen(red, stroke, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
    p.drawLine(QPointF(centre.x(), face.top() + face.height() * 0.12),
               QPointF(centre.x(), face.bottom() - face.height() * 0.12));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTDIR SIZE...\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 8 || size > 1024) {
            std::fprintf(stderr, "make_icons: size %s is not 8..1024\n", argv[i]);
            return 2;
        }
        const QString folder = QStringLiteral("%1/%2x%2").arg(out).arg(size);
        if (!QDir().mkpath(folder) || !DrawIcon(size).save(folder + QStringLiteral("/tablegame.png"), "PNG")) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
