#include "platform/picture_cache.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>

namespace tg {

namespace {

// Placeholders are made per shown size; a table changes sizes rarely, but a runaway caller
// must not fill memory.
constexpr int kMaxSizedPlaceholders = 4096;

quint64 SizedKey(int number, QSize size) {
    return (quint64(quint32(number)) << 40) ^ (quint64(quint32(size.width())) << 20) ^
           quint64(quint32(size.height()));
}

}  // namespace

const QPixmap* PictureCache::Get(int number) {
    if (auto it = art_.find(number); it != art_.end()) return &it->second;
    if (!Known(number)) return nullptr;
    auto it = defaultPlaceholders_.find(number);
    if (it == defaultPlaceholders_.end())
        it = defaultPlaceholders_
                 .emplace(number,
                          DrawPlaceholder(number, {kPlaceholderDefaultPx, kPlaceholderDefaultPx}))
                 .first;
    return &it->second;
}

bool PictureCache::IsPlaceholder(int number) const {
    return Known(number) && art_.find(number) == art_.end();
}

const QPixmap& PictureCache::Placeholder(int number, QSize size) {
    size = size.expandedTo({1, 1});
    const quint64 key = SizedKey(number, size);
    auto it = sizedPlaceholders_.find(key);
    if (it != sizedPlaceholders_.end()) return *it;
    if (sizedPlaceholders_.size() >= kMaxSizedPlaceholders) sizedPlaceholders_.clear();
    return *sizedPlaceholders_.insert(key, DrawPlaceholder(number, size));
}

void PictureCache::Insert(int number, QPixmap picture) {
    art_[number] = std::move(picture);
}

const QPixmap& PictureCache::Skin() {
    if (skin_.isNull()) skin_ = DrawSkin();
    return skin_;
}

const QPixmap& PictureCache::Felt(QSize size) {
    size = size.expandedTo({1, 1});
    if (felt_.size() != size) felt_ = DrawFelt(size);
    return felt_;
}

QPixmap PictureCache::DrawPlaceholder(int number, QSize size) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(0, 0, size.width(), size.height()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = std::min<qreal>(6, std::min(r.width(), r.height()) / 4);
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, QColor(0xEE, 0xE8, 0xDA));
    fill.setColorAt(1, QColor(0xC9, 0xC1, 0xAE));
    p.setBrush(fill);
    p.setPen(QPen(QColor(0x6E, 0x66, 0x55), 1));
    p.drawRoundedRect(r, radius, radius);
    // The number, as large as fits; tiny placeholders stay plain.
    if (size.width() >= 10 && size.height() >= 8) {
        const QString label = QString::number(number);
        QFont font(QStringLiteral("DejaVu Sans"));
        const int chars = static_cast<int>(label.size());
        const int px =
            std::clamp(std::min(size.height() / 2, size.width() * 2 / (chars + 1)), 6, 28);
        font.setPixelSize(px);
        p.setFont(font);
        p.setPen(QColor(0x4A, 0x44, 0x38));
        p.drawText(r, Qt::AlignCenter, label);
    }
    return pm;
}

QPixmap PictureCache::DrawSkin() {
    // The frame is cut into eight pieces and stretched: the top 20 px are the title bar, the
    // outer 8 px columns the sides and the last 8 px the bottom; the 8 px column at x = 8 is
    // stretched over the whole width, so every row of it is uniform.
    const int w = kSkinWidthPx, h = kSkinHeightPx;
    constexpr int side = 8, title = 20, bottom = 8;
    const QColor gold(0xC8, 0xA0, 0x48);
    const QColor edge(0x22, 0x02, 0x02);
    QPixmap pm(w, h);
    QPainter p(&pm);

    QLinearGradient titleFill(0, 0, 0, title);
    titleFill.setColorAt(0.0, QColor(0xC0, 0x24, 0x1C));
    titleFill.setColorAt(0.45, QColor(0x96, 0x12, 0x0E));
    titleFill.setColorAt(1.0, QColor(0x5E, 0x06, 0x06));
    p.fillRect(0, 0, w, title, titleFill);

    QLinearGradient leftFill(0, 0, side, 0);
    leftFill.setColorAt(0, QColor(0xA8, 0x1A, 0x14));
    leftFill.setColorAt(1, QColor(0x54, 0x05, 0x05));
    p.fillRect(0, title, side, h - title, leftFill);
    QLinearGradient rightFill(w, 0, w - side, 0);
    rightFill.setColorAt(0, QColor(0xA8, 0x1A, 0x14));
    rightFill.setColorAt(1, QColor(0x54, 0x05, 0x05));
    p.fillRect(w - side, title, side, h - title, rightFill);
    QLinearGradient bottomFill(0, h, 0, h - bottom);
    bottomFill.setColorAt(0, QColor(0xA8, 0x1A, 0x14));
    bottomFill.setColorAt(1, QColor(0x54, 0x05, 0x05));
    p.fillRect(side, h - bottom, w - 2 * side, bottom, bottomFill);
    // The corners at the bottom take the side colours.
    p.fillRect(0, h - bottom, side, bottom, leftFill);
    p.fillRect(w - side, h - bottom, side, bottom, rightFill);
    // The middle is never shown; keep it dark so a wrong cut is easy to see.
    p.fillRect(side, title, w - 2 * side, h - title - bottom, QColor(0x30, 0x00, 0x00));

    // A lacquer sheen along the top of the title bar, a gold line along the inner edge.
    p.setPen(QColor(0xE8, 0x60, 0x50));
    p.drawLine(0, 1, w - 1, 1);
    p.setPen(gold);
    p.drawLine(side - 1, title - 1, w - side, title - 1);
    p.drawLine(side - 1, title - 1, side - 1, h - bottom);
    p.drawLine(w - side, title - 1, w - side, h - bottom);
    p.drawLine(side - 1, h - bottom, w - side, h - bottom);
    p.setPen(edge);
    p.drawRect(0, 0, w - 1, h - 1);
    return pm;
}

QPixmap PictureCache::DrawFelt(QSize size) {
    QPixmap pm(size);
    QPainter p(&pm);
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    QRadialGradient felt(centre, std::max(size.width(), size.height()) * 0.7);
    felt.setColorAt(0.0, QColor(0x2E, 0x8B, 0x4E));
    felt.setColorAt(0.6, QColor(0x1D, 0x6B, 0x3A));
    felt.setColorAt(1.0, QColor(0x0E, 0x42, 0x22));
    p.fillRect(pm.rect(), felt);
    return pm;
}

}  // namespace tg
