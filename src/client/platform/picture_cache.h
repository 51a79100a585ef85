#pragma once
// The table's pictures by resource number, rendered once and kept. Until the picture set is
// drawn, every number shows a neutral placeholder: a labelled rounded rectangle, made at the
// size it is shown at. The frame of the window (Skin) and the felt of an empty table surface
// are drawn here too.

#include <QHash>
#include <QPixmap>
#include <QSize>
#include <unordered_map>

namespace tg {

class PictureCache {
  public:
    // Resource numbers are positive and below this.
    static constexpr int kMaxNumber = 10000;
    // The frame picture: 690 x 3300 twips.
    static constexpr int kSkinWidthPx = 46;
    static constexpr int kSkinHeightPx = 220;
    // The size Get() gives a placeholder that is not asked for at a size of its own.
    static constexpr int kPlaceholderDefaultPx = 48;

    // The picture with that number; nullptr for a number outside the picture set.
    const QPixmap* Get(int number);
    // True when the number has no real art yet and Get gives a placeholder.
    bool IsPlaceholder(int number) const;
    // A placeholder of the given size (the size of the control showing it).
    const QPixmap& Placeholder(int number, QSize size);

    // Real art for a number (the picture set; tests).
    void Insert(int number, QPixmap picture);

    // The window-frame picture, a dark-red lacquer frame, kSkinWidthPx x kSkinHeightPx.
    const QPixmap& Skin();
    // Green felt for a table surface without a picture of its own.
    const QPixmap& Felt(QSize size);

    static bool Known(int number) { return number > 0 && number < kMaxNumber; }

  private:
    static QPixmap DrawPlaceholder(int number, QSize size);
    static QPixmap DrawSkin();
    static QPixmap DrawFelt(QSize size);

    std::unordered_map<int, QPixmap> art_;
    std::unordered_map<int, QPixmap> defaultPlaceholders_;
    QHash<quint64, QPixmap> sizedPlaceholders_;
    QPixmap skin_;
    QPixmap felt_;
};

}  // namespace tg
