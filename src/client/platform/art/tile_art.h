#pragma once
// Tile pictures: the faces of the 34 kinds from the KDE tile set, read at run time, on bodies
// drawn here for every screen position: lying face up, lying face down, standing with the
// back to the viewer, and the user's own standing tiles.

#include <QPixmap>
#include <QSize>
#include <memory>

class QPainter;
class QRectF;
class QSvgRenderer;

namespace tg::art {

// The tile picture numbers are resource numbers 201..380.
inline constexpr int kFirstTileNumber = 201;
inline constexpr int kLastTileNumber = 380;
inline bool IsTileNumber(int number) {
    return number >= kFirstTileNumber && number <= kLastTileNumber;
}

// What a tile picture number shows.
struct TileRole {
    enum Kind { LyingFaceUp, StandingBack, LyingFaceDown, OwnStanding } kind;
    int position;   // screen position 0..3 (bottom, left, top, right); 0 for own tiles
    int suitIndex;  // 0 honours, 1 条, 2 万, 3 筒 (face-up kinds)
    int rank;       // 1..9, honours 1..7 (face-up kinds)
};
TileRole RoleOf(int number);

class TileArt {
  public:
    TileArt();
    ~TileArt();
    TileArt(const TileArt&) = delete;
    TileArt& operator=(const TileArt&) = delete;

    // The picture of a tile number at exactly that size.
    QPixmap Draw(int number, QSize size);
    // True when the faces come from an installed tile set, false when they are drawn.
    bool UsesTileSet();

    // Where the tile sets live; TABLEGAME_TILESET names the one .svgz file to use instead.
    static const char* const kTileSetDir;

  private:
    void Load();
    void DrawFace(QPainter& p, const QRectF& face, int suitIndex, int rank, int quarterTurns);

    bool loaded_ = false;
    std::unique_ptr<QSvgRenderer> svg_;
};

}  // namespace tg::art
