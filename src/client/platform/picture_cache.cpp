/*
 * Serves pixmaps by picture number and keeps each one, so that it is drawn once and then looked
 * up. A plain lookup tries pictures handed in ready-made, then bytes supplied at run time, then
 * the program's own drawing at its design size, and falls back to a numbered placeholder. Other
 * sizes and device pixel ratios have stores of their own, keyed by number, size and ratio packed
 * into one integer. A store that reaches its limit is emptied whole, so a pointer or reference
 * from it must not be kept across later calls.
 */
#include "platform/picture_cache.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

#include "platform/art/drawn_art.h"
#include "platform/art/tile_art.h"
#include "ui/picture_manifest.h"
#include "ui/runtime_pictures.h"

namespace tg {

namespace {

// Pictures are made per shown size; a table changes sizes rarely, but a runaway caller must
// not fill memory.
constexpr int kMaxSized = 4096;

// Number, width and height each get their own bits: picture 5 at 40x60 gives 5<<40, 40<<20 and 60.
// The fields stay apart while both sides are below 2^20.
quint64 SizedKey(int number, QSize size) {
    return (quint64(quint32(number)) << 40) ^ (quint64(quint32(size.width())) << 20) ^
           quint64(quint32(size.height()));
}

// A ratio counted in thousandths: the same factor always gives the same key.
quint64 RatioKey(int number, QSize pixels, qreal ratio) {
    // A ratio of 1.25 becomes 1250. The clamp keeps it within 16 bits, so it cannot spill into the
    // height above it.
    const quint64 milli = quint64(std::clamp<qint64>(qRound64(ratio * 1000), 0, 0xFFFF));
    return (quint64(quint32(number) & 0x3FFF) << 48) ^ (quint64(quint32(pixels.width()) & 0xFFFF) << 32) ^
           (quint64(quint32(pixels.height()) & 0xFFFF) << 16) ^ milli;
}

// Rounds as RatioKey does, so ratios that share a key also compare equal: 1.0004 counts as 1.
bool SameRatio(qreal a, qreal b) {
    return qRound64(a * 1000) == qRound64(b * 1000);
}

// Pixel data only: 100x50 at depth 32 counts 20000 bytes. A depth below 8 counts as one byte a
// pixel, and a null pixmap as nothing.
std::size_t BytesOf(const QPixmap& pm) {
    return static_cast<std::size_t>(pm.width()) * static_cast<std::size_t>(pm.height()) *
           static_cast<std::size_t>(std::max(1, pm.depth() / 8));
}

}  // namespace

PictureCache::PictureCache() : tiles_(std::make_unique<art::TileArt>()) {}
PictureCache::~PictureCache() = default;

// An empty size means that the manifest has no such picture; callers test for that before drawing.
QSize PictureCache::DesignSize(int number) {
    const PictureRange* r = FindPicture(number);
    return r ? QSize(r->Width, r->Height) : QSize();
}

// The result may be null, so callers check it before storing it.
QPixmap PictureCache::Draw(int number, QSize size) {
    if (art::IsTileNumber(number)) return tiles_->Draw(number, size);
    return art::DrawDesignPicture(number, size, DesignSize(number));
}

const QPixmap* PictureCache::Get(int number) {
    // Asked before Known, so a picture given through Insert is served even for a number that is
    // otherwise unknown.
    if (auto it = art_.find(number); it != art_.end()) return &it->second;
    if (!Known(number)) return nullptr;
    // A picture handed over while the program runs: decoded from its file's bytes once.
    if (const auto* bytes = runtime_pictures::Find(number)) {
        const QImage image = QImage::fromData(bytes->data(), static_cast<int>(bytes->size()));
        // Bytes that are no picture show the placeholder, decoded no more.
        QPixmap pm = image.isNull() ? DrawPlaceholder(number, {kPlaceholderDefaultPx, kPlaceholderDefaultPx})
                                    : QPixmap::fromImage(image);
        return &art_.emplace(number, std::move(pm)).first->second;
    }
    // Comes after the run-time bytes, so a picture handed over later takes the place of one
    // already drawn.
    if (auto it = drawn_.find(number); it != drawn_.end()) return &it->second;
    if (const QSize design = DesignSize(number); !design.isEmpty()) {
        QPixmap pm = Draw(number, design);
        if (!pm.isNull()) return &drawn_.emplace(number, std::move(pm)).first->second;
    }
    // Kept apart from art_, so that a placeholder never hides a real picture that arrives later.
    auto it = defaultPlaceholders_.find(number);
    if (it == defaultPlaceholders_.end())
        it = defaultPlaceholders_
                 .emplace(number,
                          DrawPlaceholder(number, {kPlaceholderDefaultPx, kPlaceholderDefaultPx}))
                 .first;
    return &it->second;
}

const QPixmap* PictureCache::Get(int number, QSize size) {
    // In these cases the picture comes back at its own size, which may differ from the one asked
    // for.
    if (size.isEmpty() || art_.count(number) || DesignSize(number).isEmpty() ||
        size == DesignSize(number))
        return Get(number);
    const quint64 key = SizedKey(number, size);
    if (auto it = sized_.find(key); it != sized_.end()) return &*it;
    QPixmap pm = Draw(number, size);
    if (pm.isNull()) return Get(number);
    // Emptied before the insertion, so the pointer returned below stays good while earlier ones
    // from this store do not.
    if (sized_.size() >= kMaxSized) sized_.clear();
    return &*sized_.insert(key, std::move(pm));
}

// True only for pictures that can be drawn afresh at any size; inserted or run-time ones have
// fixed pixels.
bool PictureCache::HasRecipe(int number) const {
    return Known(number) && art_.find(number) == art_.end() && !runtime_pictures::Find(number) &&
           PictureExists(number) && !DesignSize(number).isEmpty();
}

const QPixmap* PictureCache::GetPixels(int number, QSize pixelSize, qreal ratio) {
    if (SameRatio(ratio, 1) || !(ratio > 0)) return Get(number, pixelSize);
    if (pixelSize.isEmpty() || !HasRecipe(number)) return Get(number);
    const quint64 key = RatioKey(number, pixelSize, ratio);
    if (auto it = ratioSized_.find(key); it != ratioSized_.end()) return &*it;
    QPixmap pm = Draw(number, pixelSize);
    if (pm.isNull()) return Get(number);
    // pixelSize counts device pixels: 80x120 at ratio 2 paints as 40x60.
    pm.setDevicePixelRatio(ratio);
    if (ratioSized_.size() >= kMaxSized) ratioSized_.clear();
    return &*ratioSized_.insert(key, std::move(pm));
}

bool PictureCache::IsPlaceholder(int number) const {
    return Known(number) && art_.find(number) == art_.end() && !PictureExists(number) &&
           !runtime_pictures::Find(number);
}

const QPixmap& PictureCache::Placeholder(int number, QSize size) {
    // At least 1x1, so an empty size still yields a pixmap that can be painted on.
    size = size.expandedTo({1, 1});
    const quint64 key = SizedKey(number, size);
    auto it = sizedPlaceholders_.find(key);
    if (it != sizedPlaceholders_.end()) return *it;
    if (sizedPlaceholders_.size() >= kMaxSized) sizedPlaceholders_.clear();
    return *sizedPlaceholders_.insert(key, DrawPlaceholder(number, size));
}

// Here size is in logical units, unlike GetPixels; DrawPlaceholder multiplies it by the ratio.
const QPixmap& PictureCache::Placeholder(int number, QSize size, qreal ratio) {
    if (SameRatio(ratio, 1) || !(ratio > 0)) return Placeholder(number, size);
    size = size.expandedTo({1, 1});
    const quint64 key = RatioKey(number, size, ratio);
    auto it = ratioPlaceholders_.find(key);
    if (it != ratioPlaceholders_.end()) return *it;
    if (ratioPlaceholders_.size() >= kMaxSized) ratioPlaceholders_.clear();
    return *ratioPlaceholders_.insert(key, DrawPlaceholder(number, size, ratio));
}

// Replaces earlier art for the number. Copies drawn before at other sizes are no longer reached,
// since the sized lookups check art_ first.
void PictureCache::Insert(int number, QPixmap picture) {
    art_[number] = std::move(picture);
}

void PictureCache::Preload() {
    for (const PictureRange& r : PictureManifest())
        for (int n = r.First; n <= r.Last; ++n) Get(n);
}

std::size_t PictureCache::BytesHeld() const {
    std::size_t bytes = 0;
    for (const auto& [n, pm] : art_) bytes += BytesOf(pm);
    for (const auto& [n, pm] : drawn_) bytes += BytesOf(pm);
    for (const QPixmap& pm : sized_) bytes += BytesOf(pm);
    for (const auto& [n, pm] : defaultPlaceholders_) bytes += BytesOf(pm);
    for (const QPixmap& pm : sizedPlaceholders_) bytes += BytesOf(pm);
    for (const QPixmap& pm : ratioSized_) bytes += BytesOf(pm);
    for (const QPixmap& pm : ratioPlaceholders_) bytes += BytesOf(pm);
    for (const QPixmap& pm : ratioSkins_) bytes += BytesOf(pm);
    return bytes + BytesOf(skin_) + BytesOf(felt_) + BytesOf(ratioFelt_);
}

bool PictureCache::TileFacesFromTileSet() {
    return tiles_->UsesTileSet();
}

const QPixmap& PictureCache::Skin() {
    if (skin_.isNull()) skin_ = art::DrawFrameSkin();
    return skin_;
}

const QPixmap& PictureCache::Skin(qreal ratio) {
    if (SameRatio(ratio, 1) || !(ratio > 0)) return Skin();
    // The skin has its own store, so the number 0 merely fills the key's field.
    const quint64 key = RatioKey(0, QSize(kSkinWidthPx, kSkinHeightPx), ratio);
    if (auto it = ratioSkins_.find(key); it != ratioSkins_.end()) return *it;
    return *ratioSkins_.insert(key, art::DrawFrameSkin(ratio));
}

const QPixmap& PictureCache::Felt(QSize size) {
    size = size.expandedTo({1, 1});
    // Only the latest size is kept: a new size redraws the same member, changing what earlier
    // references show.
    if (felt_.size() != size) felt_ = art::DrawDesignPicture(700, size, size);
    return felt_;
}

const QPixmap& PictureCache::Felt(QSize size, qreal ratio) {
    if (SameRatio(ratio, 1) || !(ratio > 0)) return Felt(size);
    size = size.expandedTo({1, 1});
    const QSize pixels(std::max(1, qRound(size.width() * ratio)), std::max(1, qRound(size.height() * ratio)));
    // The ratio is compared too, because 200x100 at 1.5 and 150x75 at 2 both make 300x150 pixels.
    if (ratioFelt_.size() != pixels || !SameRatio(ratioFelt_.devicePixelRatio(), ratio)) {
        ratioFelt_ = art::DrawDesignPicture(700, pixels, pixels);
        ratioFelt_.setDevicePixelRatio(ratio);
    }
    return ratioFelt_;
}

QPixmap PictureCache::DrawPlaceholder(int number, QSize size, qreal ratio) {
    QPixmap pm(SameRatio(ratio, 1) ? size
                                   : QSize(std::max(1, qRound(size.width() * ratio)),
                                           std::max(1, qRound(size.height() * ratio))));
    // Set before the painter opens, so everything below is drawn in logical units at any ratio.
    if (!SameRatio(ratio, 1)) pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a unit, so the outline, one unit wide, lies wholly inside the pixmap instead
    // of being cut at its edge.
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
        // The text height is limited by half the height and by the width shared among the digits:
        // "1234" in 40x56 gives min(28, 80/5) = 16.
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

}  // namespace tg
