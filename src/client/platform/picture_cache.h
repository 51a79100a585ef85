#pragma once
// The table's pictures by resource number, rendered once and kept. Every number of the
// picture manifest has real art: tiles composed from the installed tile set (art/tile_art),
// everything else drawn by our own recipes (art/drawn_art). Numbers outside the manifest
// show a neutral placeholder, a labelled rounded rectangle made at the size it is shown at.
//
// A picture is drawn on its first request and kept: at its design size (the manifest's) for
// Get(number), and at any other size for Get(number, size), so a picture shown stretched can
// be drawn for the rectangle it fills rather than scaled afterwards.
//
// On a screen of more pixels than the logical table has (a device pixel ratio above 1, a
// table scale above 1, or both: the ratio is their product) a picture is drawn by its recipe
// at the device's own pixel size and carries that ratio, so it is never a small raster
// enlarged; those are kept by number, pixel size and ratio.

#include <QHash>
#include <QPixmap>
#include <QSize>
#include <cstddef>
#include <memory>
#include <unordered_map>

namespace tg {

namespace art {
class TileArt;
}

class PictureCache {
  public:
    // Resource numbers are positive and below this.
    static constexpr int kMaxNumber = 10000;
    // The frame picture: 690 x 3300 twips.
    static constexpr int kSkinWidthPx = 46;
    static constexpr int kSkinHeightPx = 220;
    // The size Get() gives a placeholder that is not asked for at a size of its own.
    static constexpr int kPlaceholderDefaultPx = 48;

    PictureCache();
    ~PictureCache();
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    // The picture with that number at its design size; nullptr for a number outside the
    // picture set.
    const QPixmap* Get(int number);
    // The picture drawn for exactly that size (a stretched control's rectangle). Falls back
    // to Get(number) for an empty size or a number without a recipe of its own.
    const QPixmap* Get(int number, QSize size);
    // The picture drawn for exactly pixelSize device pixels at that pixel ratio (its logical
    // size is pixelSize / ratio). At a ratio of 1 this is Get(number, pixelSize); a picture
    // without a recipe of its own (given from outside, handed over at run time) is Get(number),
    // for the painter to scale.
    const QPixmap* GetPixels(int number, QSize pixelSize, qreal ratio);
    // True when the number has no real art and Get gives a placeholder.
    bool IsPlaceholder(int number) const;
    // A placeholder of the given size (the size of the control showing it).
    const QPixmap& Placeholder(int number, QSize size);
    // The same at a pixel ratio: size logical pixels, drawn at size x ratio device pixels.
    const QPixmap& Placeholder(int number, QSize size, qreal ratio);

    // Art for a number given from outside (tests); it takes precedence over the recipes.
    void Insert(int number, QPixmap picture);

    // Draws every picture of the manifest at its design size now rather than on first use.
    void Preload();
    // Bytes of pixel data held by the cache.
    std::size_t BytesHeld() const;
    // True when tile faces come from an installed tile set (false: faces drawn with the font).
    bool TileFacesFromTileSet();

    // The design size of a picture of the manifest; an empty size for other numbers.
    static QSize DesignSize(int number);

    // The window-frame picture, a dark-red lacquer frame, kSkinWidthPx x kSkinHeightPx.
    const QPixmap& Skin();
    // The same frame drawn at a pixel ratio (kSkinWidthPx x kSkinHeightPx logical pixels).
    const QPixmap& Skin(qreal ratio);
    // Green felt for a table surface without a picture of its own.
    const QPixmap& Felt(QSize size);
    // The felt for size logical pixels at a pixel ratio.
    const QPixmap& Felt(QSize size, qreal ratio);

    // Whether the number's picture is drawn by a recipe of ours (and so can be drawn at any
    // size): not given from outside, not handed over at run time, not a placeholder.
    bool HasRecipe(int number) const;

    static bool Known(int number) { return number > 0 && number < kMaxNumber; }

  private:
    QPixmap Draw(int number, QSize size);
    static QPixmap DrawPlaceholder(int number, QSize size, qreal ratio = 1);

    std::unique_ptr<art::TileArt> tiles_;
    std::unordered_map<int, QPixmap> art_;    // given from outside
    std::unordered_map<int, QPixmap> drawn_;  // recipes at design size
    QHash<quint64, QPixmap> sized_;           // recipes at other sizes
    std::unordered_map<int, QPixmap> defaultPlaceholders_;
    QHash<quint64, QPixmap> sizedPlaceholders_;
    QPixmap skin_;
    QPixmap felt_;
    QHash<quint64, QPixmap> ratioSized_;  // recipes at a pixel ratio, by number, pixels and ratio
    QHash<quint64, QPixmap> ratioPlaceholders_;
    QHash<quint64, QPixmap> ratioSkins_;
    QPixmap ratioFelt_;
};

}  // namespace tg
