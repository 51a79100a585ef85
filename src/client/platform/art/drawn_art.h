#pragma once
// The table's own pictures, drawn with QPainter: buttons with their Chinese labels, action
// buttons, dice, claim words, heads, compass, bubbles, plates, the felt and the frame.

#include <QPixmap>
#include <QSize>

namespace tg::art {

// The picture of a number that is not a tile, at exactly that size, drawn from its design
// size (the size in the picture manifest). A null pixmap for numbers without a recipe.
QPixmap DrawDesignPicture(int number, QSize size, QSize designSize);

// The window frame: a dark-red lacquer frame 46 x 220, painted in pieces by the renderer.
// At a pixel ratio above 1 the same frame is drawn at ratio times as many pixels and carries
// the ratio, so it is as large on the screen and sharp.
QPixmap DrawFrameSkin(qreal ratio = 1);

}  // namespace tg::art
