/*
 * Paints the table's pictures in code with QPainter, so that each one is a recipe chosen by
 * picture number. DrawDesignPicture is the way in: it prepares a transparent pixmap, scales the
 * painter from design pixels to the size asked for and hands the number, turned into a small
 * index, to one recipe. The felt, the phrase bubble windows and the frame skin leave that path
 * early, because they work on pixels or pixel rows of their own. The recipes share the text,
 * gradient and plate helpers at the top and hold no state between calls. Several leave the painter
 * moved, turned or with another pen, which works because one painter serves one picture.
 */
#include "platform/art/drawn_art.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace tg::art {

namespace {

// These golds are shared by buttons, plates, the compass and the frame, so changing one shifts the
// look of many pictures together.
const QColor kGold(0xE8, 0xC0, 0x60);
const QColor kGoldDark(0x9A, 0x6A, 0x20);
const QColor kLacquerDark(0x5E, 0x06, 0x06);
// Outside the phrase bubbles: a colour drawn nowhere inside them.
constexpr QRgb kSpeakBoxKey = 0xFFFF00FF;

// The size is in pixels, not points, so text keeps its proportion to the picture whatever the
// screen's resolution. It is rounded to a whole pixel, 22.5 giving 23, and held at 4 or more
// because Qt refuses a pixel size of zero or less.
QFont Cjk(qreal px, bool bold = true) {
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(std::max(4, static_cast<int>(std::lround(px))));
    f.setBold(bold);
    return f;
}

// Text centred in r, at the largest size up to maxPx that fits.
QFont FittingFont(const QString& text, const QRectF& r, qreal maxPx, bool bold = true) {
    // Tries one pixel less each time and takes the first size whose ink fits both ways: from 18 it
    // goes 18, 17 and so on down to 6. The tight bounding rectangle measures the ink and not the
    // line height, so a short word may fill its box. The outline is not measured, which is why
    // callers often pass a rectangle a little smaller than the one they draw in.
    for (qreal px = maxPx; px > 5; px -= 1) {
        QFont f = Cjk(px, bold);
        const QRectF b = QFontMetricsF(f).tightBoundingRect(text);
        if (b.width() <= r.width() && b.height() <= r.height()) return f;
    }
    // Nothing above 5 fitted, or maxPx was 5 or less to begin with. The text is then drawn at 5
    // whether it fits or not.
    return Cjk(5, bold);
}

// Text with an outline: centred in r, filled with fill, edged with edge.
void OutlinedText(QPainter& p, const QRectF& r, const QString& text, const QFont& font,
                  const QBrush& fill, const QColor& edge, qreal edgeWidth) {
    // The text becomes a path laid at the origin and is then moved so that the centre of its ink
    // meets the centre of r. Characters with uneven side bearings therefore still look centred,
    // which aligning by advance width would not give.
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF b = path.boundingRect();
    path.translate(r.center() - b.center());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The check is needed because Qt draws a pen of width 0 as a thin line rather than nothing.
    // Callers that want no outline pass 0 along with an empty colour, which is then never used.
    if (edgeWidth > 0) {
        p.setPen(QPen(edge, edgeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    // The fill goes over the stroke and hides its inner half, so an edge of width 4 shows about 2
    // pixels outside the letters and the strokes keep their thickness.
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(path);
    p.restore();
}

// Unlike OutlinedText this does not save the painter: the font and the pen stay changed for
// whatever is drawn next.
void PlainText(QPainter& p, const QRectF& r, const QString& text, const QFont& font,
               const QColor& colour) {
    p.setFont(font);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, text);
}

// The gradient is fixed to the place of r and not to the shape it later fills. A shape that
// reaches beyond r gets the end colour there, so callers pass the rectangle they are about to
// draw.
QLinearGradient Vertical(const QRectF& r, QColor top, QColor bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// A small deterministic noise source for textures.
struct Noise {
    // Must start from a value other than zero: shifting and xoring zero gives zero again, and each
    // draw would then be the same.
    uint32_t state;
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Gives 0 to n - 1. n must be positive, since the remainder by zero is undefined.
    int Range(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
};

// ---- Buttons -------------------------------------------------------------------------------

enum class Look { Normal, Hover, Pressed, PressedHover };

// A lacquered button plate with a gold rim and a label.
void LacquerButton(QPainter& p, QSizeF s, const QString& label, Look look) {
    // Hover and pressed are two separate effects: lit picks the brighter colours, down turns the
    // shading over, dims the sheen and moves the label. PressedHover simply gets both.
    const bool lit = look == Look::Hover || look == Look::PressedHover;
    const bool down = look == Look::Pressed || look == Look::PressedHover;
    const QRectF r(1, 1, s.width() - 2, s.height() - 2);
    const qreal radius = s.height() * 0.28;
    QColor top = lit ? QColor(0xE0, 0x3A, 0x28) : QColor(0xC2, 0x26, 0x1A);
    QColor bottom = lit ? QColor(0x90, 0x14, 0x0C) : QColor(0x6E, 0x08, 0x06);
    // With the darker colour on top the plate looks pushed in rather than raised.
    if (down) std::swap(top, bottom);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(lit ? QColor(0xFF, 0xE0, 0x90) : kGold, std::max<qreal>(1, s.height() / 20)));
    p.setBrush(Vertical(r, top, bottom));
    p.drawRoundedRect(r, radius, radius);
    // Sheen on the upper half.
    const QRectF sheen(r.left() + 3, r.top() + 2, r.width() - 6, r.height() * 0.38);
    p.setPen(Qt::NoPen);
    p.setBrush(Vertical(sheen, QColor(255, 255, 255, down ? 20 : 70), QColor(255, 255, 255, 0)));
    p.drawRoundedRect(sheen, radius * 0.6, radius * 0.6);
    // A pressed label moves one pixel right and down together with the plate's turned shading.
    const QRectF text = r.adjusted(4, 2, -4, -2).translated(down ? 1 : 0, down ? 1 : 0);
    const QFont font = FittingFont(label, text, s.height() * 0.52);
    OutlinedText(p, text, label, font, lit ? QColor(0xFF, 0xF4, 0xC0) : QColor(0xFF, 0xE8, 0xA0),
                 QColor(0x40, 0x00, 0x00), std::max<qreal>(1.5, s.height() / 12));
}

// Entries of the table button pictures: button i has its normal picture at entry 2i (i < 3)
// or 2i + 2 (i > 2) and the hover picture after it; entries 6 and 7 are the pressed
// continue button.
void TableButton(QPainter& p, QSizeF s, int entry) {
    // Traced for entry 9: it is odd, so hover, and (9 - 2) / 2 gives button 3, 设置. The 2 taken off
    // makes room for the extra pair at 6 and 7, without which each later button would be one label
    // off.
    static const char16_t* const kLabels[] = {u"发送", u"聊天", u"继续", u"设置", u"隐藏",
                                              u"战绩", u"英雄榜", u"规则", u"退出"};
    int button = 0;
    Look look = entry % 2 ? Look::Hover : Look::Normal;
    if (entry < 6) {
        button = entry / 2;
    } else if (entry < 8) {
        button = 2;
        // Replaces the look chosen from odd and even above: entry 6 is pressed and entry 7 is
        // pressed with the mouse over it.
        look = entry % 2 ? Look::PressedHover : Look::Pressed;
    } else {
        button = (entry - 2) / 2;
    }
    // The clamp keeps the index inside the nine labels. Entries 0 to 19 give buttons 0 to 8 by
    // themselves.
    LacquerButton(p, s, QString::fromUtf16(kLabels[std::clamp(button, 0, 8)]), look);
}

void DialogButton(QPainter& p, QSizeF s, int k) {
    // OK and Cancel, each plain and lit; then the sound settings' switches: 关闭 (shown while a
    // setting is on), 开启 (while it is off), and the two voice languages.
    static const char16_t* const kLabels[] = {u"确定", u"确定", u"取消", u"取消",
                                              u"关闭", u"开启", u"普通话", u"天津话"};
    const QString label = QString::fromUtf16(kLabels[k % 8]);
    // Odd means lit only for the first four. From 4 on, neighbouring entries are different words,
    // so 5 and 7 must not be drawn as lit.
    const bool lit = k < 4 && k % 2 != 0;
    const QRectF r(1, 1, s.width() - 2, s.height() - 2);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x8A, 0x6A, 0x30), 1));
    p.setBrush(Vertical(r, lit ? QColor(0xFF, 0xF6, 0xD8) : QColor(0xF6, 0xEA, 0xC8),
                        lit ? QColor(0xE8, 0xC8, 0x78) : QColor(0xD6, 0xB8, 0x78)));
    p.drawRoundedRect(r, 6, 6);
    PlainText(p, r, label, FittingFont(label, r.adjusted(6, 4, -6, -4), s.height() * 0.5),
              lit ? QColor(0xA0, 0x10, 0x08) : QColor(0x50, 0x20, 0x08));
}

// Action buttons: a tall jade-green token with one character; idle ones are dimmed.
void ActionButton(QPainter& p, QSizeF s, int entry) {
    static const char16_t kLabels[] = u"吃碰杠胡过吃";
    // Three entries per button. Picture 151 arrives as entry 10, which gives button 3, 胡, in state
    // 1, offered. Pictures 144 to 158 arrive as 3 to 17, so they begin with 碰 and the last three
    // use the 吃 at the end of the string.
    const int button = std::clamp(entry / 3, 0, 5);
    const int state = entry % 3;  // 0 idle, 1 offered, 2 pressed
    const QString label{QChar(kLabels[button])};
    const QRectF r(2, 2, s.width() - 4, s.height() - 4);
    p.setRenderHint(QPainter::Antialiasing);
    QColor top, bottom, rim, ink;
    if (state == 0) {
        top = QColor(0x8C, 0x92, 0x8C), bottom = QColor(0x5A, 0x60, 0x5A);
        rim = QColor(0x40, 0x44, 0x40), ink = QColor(0xC8, 0xC8, 0xC0);
    } else {
        // Button 3, 胡, is red with light ink while the other buttons are gold with red ink. The
        // index is tied to the order of kLabels, so moving a character there means changing these
        // tests too.
        top = button == 3 ? QColor(0xF0, 0x50, 0x30) : QColor(0xFF, 0xD8, 0x58);
        bottom = button == 3 ? QColor(0xA0, 0x10, 0x08) : QColor(0xD0, 0x88, 0x10);
        // Pressed uses the offered colours upside down, as the lacquered buttons do.
        if (state == 2) std::swap(top, bottom);
        rim = QColor(0x60, 0x20, 0x00), ink = button == 3 ? QColor(0xFF, 0xF4, 0xB0) : QColor(0x8A, 0x10, 0x08);
    }
    // Shadow, body, rim.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawRoundedRect(r.translated(1.5, 2), 8, 8);
    p.setPen(QPen(rim, 1.5));
    p.setBrush(Vertical(r, top, bottom));
    p.drawRoundedRect(r, 8, 8);
    const QRectF inner = r.adjusted(4, 4, -4, -4);
    p.setPen(QPen(QColor(255, 255, 255, state == 0 ? 40 : 110), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(inner, 6, 6);
    // A single character of known shape needs no fitting, so its size comes straight from the
    // token's width.
    OutlinedText(p, inner, label, Cjk(s.width() * 0.62), ink,
                 state == 0 ? QColor(0x30, 0x30, 0x30) : QColor(255, 255, 255, 160), 2);
}

// ---- Dice ----------------------------------------------------------------------------------

void DiePips(QPainter& p, const QRectF& face, int value) {
    // One row per value, each a 3 x 3 grid read left to right and top to bottom. The six, for
    // example, is 1 0 1 three times: two full outer columns and an empty middle one.
    static const std::array<std::array<int, 9>, 6> kPips = {{
        {0, 0, 0, 0, 1, 0, 0, 0, 0},
        {1, 0, 0, 0, 0, 0, 0, 0, 1},
        {1, 0, 0, 0, 1, 0, 0, 0, 1},
        {1, 0, 1, 0, 0, 0, 1, 0, 1},
        {1, 0, 1, 0, 1, 0, 1, 0, 1},
        {1, 0, 1, 1, 0, 1, 1, 0, 1},
    }};
    // A value outside 1 to 6 shows the nearest face, which also keeps the row index below in
    // range.
    const int v = std::clamp(value, 1, 6);
    // Chinese dice: the one and the four are red, the one large.
    const QColor colour = (v == 1 || v == 4) ? QColor(0xD0, 0x10, 0x10) : QColor(0x18, 0x18, 0x30);
    // The cell is taken from the width and used both ways, so the face has to be square for the
    // pips to sit evenly.
    const qreal cell = face.width() / 3;
    const qreal radius = v == 1 ? cell * 0.55 : cell * 0.3;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (int i = 0; i < 9; ++i) {
        if (!kPips[static_cast<std::size_t>(v - 1)][static_cast<std::size_t>(i)]) continue;
        // i % 3 is the column and i / 3 the row, and the half puts the pip in the middle of its
        // cell. Pip 5 is in column 2, row 1, so its centre lies 2.5 cells across and 1.5 down.
        const QPointF c(face.left() + cell * (i % 3 + 0.5), face.top() + cell * (i / 3 + 0.5));
        p.drawEllipse(c, radius, radius);
    }
}

void DieFace(QPainter& p, QSizeF s, int value) {
    const QRectF r(1, 1, s.width() - 2, s.height() - 2);
    const qreal radius = s.width() * 0.2;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawRoundedRect(r.translated(1, 1), radius, radius);
    // The light starts at 30 percent of the way in from the upper left, opposite the shadow at the
    // lower right, so that the face looks slightly domed.
    QRadialGradient g(r.topLeft() + QPointF(r.width() * 0.3, r.height() * 0.3), r.width());
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, QColor(0xD8, 0xD4, 0xC8));
    p.setPen(QPen(QColor(0x70, 0x6A, 0x60), 1));
    p.setBrush(g);
    p.drawRoundedRect(r, radius, radius);
    // The pips get the inner 80 percent of the face, which keeps the outer ones off the rounded
    // corners.
    DiePips(p, r.adjusted(r.width() * 0.1, r.height() * 0.1, -r.width() * 0.1, -r.height() * 0.1),
            value);
}

// A die in the air: turned and seen a little from the side, with a motion trail.
void TumblingDie(QPainter& p, QSizeF s, int frame) {
    p.setRenderHint(QPainter::Antialiasing);
    // Each frame turns the die 37 degrees further: the ten frames run from 0 to 333 degrees, no
    // two alike.
    const qreal angle = frame * 37.0;
    // A square turned by 45 degrees is about 1.41 times as wide, so 0.62 of the width reaches 0.88
    // at most and the turning face stays inside a square picture.
    const qreal side = s.width() * 0.62;
    // The origin moves to the middle so that the turns below go round the die's centre. This move
    // and the last turn are left on the painter.
    p.translate(s.width() / 2, s.height() / 2);
    // The farther ghost goes first: 28 degrees behind at alpha 20, then 14 degrees behind at alpha
    // 40. Each turn is undone before the next, otherwise the angles would add up.
    for (int trail = 2; trail >= 1; --trail) {
        p.save();
        p.rotate(angle - trail * 14);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 40 / trail));
        p.drawRoundedRect(QRectF(-side / 2, -side / 2, side, side), side * 0.2, side * 0.2);
        p.restore();
    }
    p.rotate(angle);
    // The top face and a darker side.
    const QRectF face(-side / 2, -side / 2, side, side);
    QPolygonF sidePoly;
    // The side is the bottom edge of the face and its copy 4 right and 5 down, drawn before the
    // face so that the face covers the join. It is in turned coordinates and so goes round with
    // the die.
    sidePoly << face.bottomLeft() << face.bottomRight() << face.bottomRight() + QPointF(4, 5)
             << face.bottomLeft() + QPointF(4, 5);
    p.setPen(QPen(QColor(0x70, 0x6A, 0x60), 1));
    p.setBrush(QColor(0xB8, 0xB2, 0xA4));
    p.drawPolygon(sidePoly);
    p.setBrush(QColor(0xF6, 0xF4, 0xEE));
    p.drawRoundedRect(face, side * 0.2, side * 0.2);
    // The value shown changes with the frame: frames 0 to 5 show 1 to 6 and frame 6 begins again
    // at 1.
    DiePips(p, face.adjusted(side * 0.1, side * 0.1, -side * 0.1, -side * 0.1), frame % 6 + 1);
}

// ---- Words and bubbles ---------------------------------------------------------------------

void MeldWord(QPainter& p, QSizeF s, int entry) {
    // Pictures 184 to 190 arrive as entries 1 to 7. The list's order is fixed by those numbers, so
    // 吃 appears at two places on purpose of indexing and neither can be taken out without shifting
    // the words after it.
    static const char16_t* const kWords[] = {u"吃", u"碰", u"杠", u"暗杠", u"吃",
                                             u"听", u"补杠", u"胡"};
    const QString word = QString::fromUtf16(kWords[std::clamp(entry, 0, 7)]);
    const QRectF r(4, 2, s.width() - 8, s.height() - 4);
    QLinearGradient g(0, r.top(), 0, r.bottom());
    // Entry 7, 胡, gets the hotter yellow to orange and the others a pale gold.
    if (entry == 7) {
        g.setColorAt(0, QColor(0xFF, 0xF0, 0x70));
        g.setColorAt(1, QColor(0xF0, 0x70, 0x10));
    } else {
        g.setColorAt(0, QColor(0xFF, 0xFA, 0xD0));
        g.setColorAt(1, QColor(0xF0, 0xB8, 0x30));
    }
    // One font is chosen for the shadow and the word alike, so the two copies match exactly, two
    // pixels apart.
    const QFont font = FittingFont(word, r, s.height() * 0.85);
    OutlinedText(p, r.translated(2, 2), word, font, QColor(0, 0, 0, 90), QColor(0, 0, 0, 90), 5);
    OutlinedText(p, r, word, font, g, QColor(0x8A, 0x0A, 0x04), 4);
}

// A speech bubble with its tail towards the seat it belongs to (1 left, 2 top, 3 right).
QPainterPath BubblePath(const QRectF& body, int towards) {
    // The body alone first. The tail begins 4 pixels inside it, so that the two shapes overlap and
    // can be joined, and its tip reaches 8 pixels beyond it; the caller has to leave that room.
    QPainterPath path;
    path.addRoundedRect(body, body.height() * 0.35, body.height() * 0.35);
    QPolygonF tail;
    const QPointF c = body.center();
    if (towards == 1)
        tail << QPointF(body.left() + 4, c.y() - 5) << QPointF(body.left() - 8, c.y() + 6)
             << QPointF(body.left() + 4, c.y() + 5);
    else if (towards == 3)
        tail << QPointF(body.right() - 4, c.y() - 5) << QPointF(body.right() + 8, c.y() + 6)
             << QPointF(body.right() - 4, c.y() + 5);
    else
        tail << QPointF(c.x() - 6, body.top() + 4) << QPointF(c.x() - 12, body.top() - 8)
             << QPointF(c.x() + 6, body.top() + 4);
    QPainterPath t;
    t.addPolygon(tail);
    t.closeSubpath();
    // Joining the shapes gives one outline that runs round body and tail. Drawn as two subpaths,
    // the edge line would also cross the mouth of the tail.
    return path.united(t);
}

void WordBubble(QPainter& p, QSizeF s, const QString& text, int towards, QColor ink) {
    p.setRenderHint(QPainter::Antialiasing);
    QRectF body(2, 2, s.width() - 4, s.height() - 4);
    // The side with the tail gives way for its 8 pixel tip: a left edge at 10 puts the tip at 2, a
    // right edge 10 short puts it 2 from the border, and a top edge at 9 puts it at 1. The pen
    // then still fits in the picture.
    if (towards == 1) body.setLeft(10);
    if (towards == 3) body.setRight(s.width() - 10);
    if (towards == 2) body.setTop(9);
    const QPainterPath path = BubblePath(body, towards);
    p.setPen(QPen(QColor(0x7A, 0x5A, 0x20), 1.5));
    p.setBrush(Vertical(body, QColor(0xFF, 0xFE, 0xF2), QColor(0xF4, 0xE4, 0xB0)));
    p.drawPath(path);
    const QRectF inner = body.adjusted(5, 3, -5, -3);
    OutlinedText(p, inner, text, FittingFont(text, inner, body.height() * 0.62), ink,
                 QColor(255, 255, 255), 2);
}

// Banker-pull states per position: 拉庄 (420..422), 坐庄 (423..425), 再拉一下 (426..428)
// and 铲 (440..442), for positions 1, 2 and 3.
void PullState(QPainter& p, QSizeF s, int entry) {
    static const char16_t* const kWords[] = {u"拉庄", u"坐庄", u"再拉一下", u"铲"};
    // Three positions per word. Picture 427 arrives as entry 7: group 2, 再拉一下, and position 2.
    // Picture 441 arrives as 10, since the caller moves 440 to 442 up behind the first nine: group
    // 3, 铲, position 2.
    const int group = std::clamp(entry / 3, 0, 3);
    const int position = entry % 3 + 1;
    WordBubble(p, s, QString::fromUtf16(kWords[group]), position,
               group == 3 ? QColor(0xC0, 0x10, 0x10) : QColor(0x8A, 0x20, 0x08));
}

// The pull option buttons: 拉庄, 再拉, 坐庄, 不拉, then the same lit.
void PullOption(QPainter& p, QSizeF s, int entry) {
    static const char16_t* const kWords[] = {u"拉庄", u"再拉", u"坐庄", u"不拉"};
    // Picture 435 is entry 5: lit, and 5 % 4 gives word 1, 再拉.
    const bool lit = entry >= 4;
    const int k = entry % 4;
    const QRectF r(1.5, 1.5, s.width() - 3, s.height() - 3);
    p.setRenderHint(QPainter::Antialiasing);
    // Option 3, 不拉, is blue with white ink, to stand apart from the three gold ones.
    const QColor top = k == 3 ? QColor(0x6A, 0x8C, 0xC8) : QColor(0xFF, 0xD0, 0x50);
    const QColor bottom = k == 3 ? QColor(0x2A, 0x4A, 0x8A) : QColor(0xC8, 0x70, 0x10);
    p.setPen(QPen(lit ? QColor(0xFF, 0xFF, 0xE0) : QColor(0x50, 0x20, 0x00), lit ? 2 : 1.2));
    p.setBrush(Vertical(r, lit ? top.lighter(115) : top, lit ? bottom.lighter(115) : bottom));
    p.drawRoundedRect(r, 9, 9);
    const QString word = QString::fromUtf16(kWords[k]);
    const QRectF inner = r.adjusted(5, 3, -5, -3);
    OutlinedText(p, inner, word, FittingFont(word, inner, s.height() * 0.6),
                 k == 3 ? QColor(Qt::white) : QColor(0x8A, 0x10, 0x04),
                 k == 3 ? QColor(0x10, 0x20, 0x50) : QColor(255, 250, 220), 2);
}

// ---- Heads ---------------------------------------------------------------------------------

// A friendly head and shoulders; each of the twenty pictures has its own colours and hair.
void Head(QPainter& p, QSizeF s, int index, bool female) {
    static const QColor kBackgrounds[] = {
        QColor(0x7C, 0xB8, 0xE8), QColor(0xF0, 0xC0, 0x70), QColor(0x90, 0xD0, 0x90),
        QColor(0xE8, 0x98, 0x98), QColor(0xB0, 0xA0, 0xE0), QColor(0x80, 0xD0, 0xC8),
        QColor(0xF0, 0xE0, 0x80), QColor(0xC8, 0xC8, 0xC8), QColor(0xF0, 0xA8, 0xD0),
        QColor(0xA8, 0xC8, 0x70)};
    static const QColor kHair[] = {QColor(0x20, 0x18, 0x10), QColor(0x4A, 0x2C, 0x14),
                                   QColor(0x10, 0x10, 0x18), QColor(0x7A, 0x4A, 0x20),
                                   QColor(0x50, 0x50, 0x58)};
    static const QColor kShirts[] = {QColor(0xC0, 0x28, 0x20), QColor(0x28, 0x58, 0xB0),
                                     QColor(0x28, 0x88, 0x48), QColor(0x70, 0x30, 0x90),
                                     QColor(0xE0, 0x80, 0x10), QColor(0x30, 0x30, 0x38)};
    static const QColor kSkin[] = {QColor(0xFC, 0xDC, 0xB8), QColor(0xF2, 0xCC, 0xA0),
                                   QColor(0xE8, 0xBC, 0x90)};
    // The looks are mixed from lists of different lengths. There are ten backgrounds for ten
    // indices, so within one sex no two share a background, and the offsets for female keep the
    // same index from having the same background in both sets.
    const int i = index % 10;
    const QColor bg = kBackgrounds[(i + (female ? 4 : 0)) % 10];
    // Stepping by 3 through five colours visits all five before repeating, so neighbouring heads
    // differ. Index 0 and index 5 share their hair colour, but their shirts differ.
    const QColor hair = kHair[(i * 3 + (female ? 1 : 0)) % 5];
    const QColor shirt = kShirts[(i + (female ? 3 : 0)) % 6];
    const QColor skin = kSkin[i % 3];
    const qreal w = s.width(), h = s.height();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(1, 1, w - 2, h - 2);
    p.setPen(QPen(bg.darker(150), 1.5));
    p.setBrush(Vertical(frame, bg.lighter(125), bg));
    p.drawRoundedRect(frame, 8, 8);
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(frame, 8, 8);
    // The shoulders run well below the picture and long hair may pass the edge, so the figure is
    // cut to the rounded frame. The save before it and the restore at the end take the clip away
    // again.
    p.setClipPath(clip);
    const QPointF c(w / 2, h * 0.44);
    const qreal fr = h * 0.24;  // face radius
    // Long hair behind the face.
    if (female) {
        // Long hair has to be painted before neck and face, which then cover its middle and leave
        // it showing at the sides.
        p.setPen(Qt::NoPen);
        p.setBrush(hair);
        // Three lengths by index: the hair is 1.9, 2.3 or 2.62 face radii tall, measured from just
        // above the head.
        const qreal len = i % 3 == 0 ? 0.5 : i % 3 == 1 ? 0.75 : 0.95;
        p.drawRoundedRect(QRectF(c.x() - fr * 1.25, c.y() - fr * 1.1, fr * 2.5, fr * (1.1 + len * 1.6)),
                          fr * 0.8, fr * 0.8);
    }
    // Shoulders.
    p.setPen(QPen(shirt.darker(140), 1));
    p.setBrush(shirt);
    // The ellipse runs from 0.74 to 1.34 of the height; only its upper part is inside the clip and
    // reads as shoulders.
    p.drawEllipse(QRectF(c.x() - w * 0.36, h * 0.74, w * 0.72, h * 0.6));
    p.setBrush(skin);
    p.setPen(Qt::NoPen);
    // The neck goes from 0.7 to 1.2 radii below the face's centre, over the shirt and partly under
    // the face drawn next.
    p.drawRect(QRectF(c.x() - fr * 0.3, c.y() + fr * 0.7, fr * 0.6, fr * 0.5));
    // Face.
    p.setPen(QPen(skin.darker(130), 1));
    // Still filled with the skin brush set for the neck; a brush change between the two would
    // recolour the face.
    p.drawEllipse(c, fr * 0.92, fr);
    // Hair on top: a cap of hair in one of a few cuts.
    p.setPen(Qt::NoPen);
    p.setBrush(hair);
    QPainterPath top;
    // Each cut starts here at the left temple, passes over the crown to the right temple and comes
    // back along the hairline, where closeSubpath joins it to the start. A new cut has to keep
    // that course, or the fill will cover the face.
    top.moveTo(c.x() - fr * 0.98, c.y() - fr * 0.05);
    // The offset of 2 gives a female head another cut than the male head of the same index: index
    // 1 is a fringe on a male head and the round top on a female one.
    const int cut = (i + (female ? 2 : 0)) % 4;
    if (cut == 0) {  // parted
        top.cubicTo(c.x() - fr, c.y() - fr * 1.5, c.x() + fr, c.y() - fr * 1.5, c.x() + fr * 0.98,
                    c.y() - fr * 0.05);
        top.lineTo(c.x() + fr * 0.6, c.y() - fr * 0.6);
        top.lineTo(c.x() - fr * 0.2, c.y() - fr * 0.5);
    } else if (cut == 1) {  // fringe
        top.cubicTo(c.x() - fr * 1.1, c.y() - fr * 1.45, c.x() + fr * 1.1, c.y() - fr * 1.45,
                    c.x() + fr * 0.98, c.y() - fr * 0.05);
        top.lineTo(c.x() + fr * 0.9, c.y() - fr * 0.35);
        top.lineTo(c.x() - fr * 0.9, c.y() - fr * 0.35);
    } else if (cut == 2) {  // spiky
        top.lineTo(c.x() - fr * 0.8, c.y() - fr * 1.2);
        top.lineTo(c.x() - fr * 0.4, c.y() - fr * 0.95);
        top.lineTo(c.x() - fr * 0.1, c.y() - fr * 1.35);
        top.lineTo(c.x() + fr * 0.25, c.y() - fr * 1.0);
        top.lineTo(c.x() + fr * 0.6, c.y() - fr * 1.3);
        top.lineTo(c.x() + fr * 0.98, c.y() - fr * 0.05);
        top.lineTo(c.x() + fr * 0.7, c.y() - fr * 0.55);
        top.lineTo(c.x() - fr * 0.7, c.y() - fr * 0.55);
    } else {  // bun or round top
        top.cubicTo(c.x() - fr * 1.05, c.y() - fr * 1.35, c.x() + fr * 1.05, c.y() - fr * 1.35,
                    c.x() + fr * 0.98, c.y() - fr * 0.05);
        top.quadTo(c.x(), c.y() - fr * 0.75, c.x() - fr * 0.98, c.y() - fr * 0.05);
        // The bun comes only with this cut on a female head, which (i + 2) % 4 == 3 makes indices
        // 1, 5 and 9.
        if (female) top.addEllipse(QPointF(c.x(), c.y() - fr * 1.3), fr * 0.4, fr * 0.32);
    }
    top.closeSubpath();
    p.drawPath(top);
    // Eyes, cheeks and a smile.
    p.setBrush(QColor(0x20, 0x18, 0x18));
    const qreal ey = c.y() + fr * 0.08, ex = fr * 0.36;
    p.drawEllipse(QPointF(c.x() - ex, ey), fr * 0.09, fr * 0.12);
    p.drawEllipse(QPointF(c.x() + ex, ey), fr * 0.09, fr * 0.12);
    if (female) {
        p.setBrush(QColor(0xF0, 0x80, 0x80, 120));
        p.drawEllipse(QPointF(c.x() - fr * 0.55, ey + fr * 0.3), fr * 0.16, fr * 0.1);
        p.drawEllipse(QPointF(c.x() + fr * 0.55, ey + fr * 0.3), fr * 0.16, fr * 0.1);
    }
    // Indices 3 and 7, which are also the male heads with the round top.
    if (!female && i % 4 == 3) {  // glasses
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.2));
        p.drawEllipse(QPointF(c.x() - ex, ey), fr * 0.24, fr * 0.2);
        p.drawEllipse(QPointF(c.x() + ex, ey), fr * 0.24, fr * 0.2);
        // The bridge joins the inner edges of the two lenses, from 0.12 radii left of the centre
        // to 0.12 right.
        p.drawLine(QPointF(c.x() - ex + fr * 0.24, ey), QPointF(c.x() + ex - fr * 0.24, ey));
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(female ? QColor(0xC0, 0x30, 0x40) : QColor(0x80, 0x30, 0x20), 1.3,
                  Qt::SolidLine, Qt::RoundCap));
    // The mouth's half width is 0.28, 0.32 or 0.36 of the face radius, by index.
    const qreal smile = fr * (0.28 + 0.04 * (i % 3));
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. From 200 degrees
    // over 140 to 340 is the lower part of the ellipse, hence a smile.
    p.drawArc(QRectF(c.x() - smile, c.y() + fr * 0.2, smile * 2, fr * 0.45), 200 * 16, 140 * 16);
    p.restore();
}

// ---- Compass -------------------------------------------------------------------------------

// The compass for own seat index seat: the user's wind at the bottom, the next seat's on the
// right, the opposite's at the top and the previous seat's on the left. Seat winds by index:
// 南 西 北 东.
void Compass(QPainter& p, QSizeF s, int seat) {
    static const char16_t kWinds[] = u"南西北东";
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(s.width() / 2, s.height() / 2);
    // Two pixels are kept free so that the 2.5 pixel rim is not cut at the picture's edge.
    const qreal R = std::min(s.width(), s.height()) / 2 - 2;
    QRadialGradient plate(c, R);
    plate.setColorAt(0, QColor(0x6A, 0x20, 0x10));
    plate.setColorAt(0.8, QColor(0x42, 0x0C, 0x06));
    plate.setColorAt(1, QColor(0x28, 0x04, 0x02));
    p.setPen(QPen(kGold, 2.5));
    p.setBrush(plate);
    p.drawEllipse(c, R, R);
    p.setPen(QPen(kGoldDark, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, R * 0.62, R * 0.62);
    // A four-pointed star between the words.
    QPolygonF star;
    for (int k = 0; k < 8; ++k) {
        // Eight corners, 45 degrees apart, starting at the top and going clockwise. Even ones
        // reach half the radius and point up, right, down and left towards the winds; odd ones
        // draw in to 0.16 and form the notches.
        const qreal a = qDegreesToRadians(45.0 * k);
        const qreal r = k % 2 ? R * 0.16 : R * 0.5;
        star << c + QPointF(std::sin(a) * r, -std::cos(a) * r);
    }
    p.setPen(QPen(kGoldDark, 1));
    p.setBrush(Vertical(QRectF(c.x() - R, c.y() - R, 2 * R, 2 * R), QColor(0xFF, 0xE8, 0x90),
                        QColor(0xC0, 0x88, 0x28)));
    p.drawPolygon(star);
    // Bottom, right, top, left: own seat, next, opposite, previous.
    const QPointF places[4] = {c + QPointF(0, R * 0.78), c + QPointF(R * 0.78, 0),
                               c + QPointF(0, -R * 0.78), c + QPointF(-R * 0.78, 0)};
    for (int k = 0; k < 4; ++k) {
        // Counts on from the own seat round the table. For seat 1 the places bottom, right, top
        // and left get 西, 北, 东 and 南. The seat must not be negative; pictures 126 to 129 give 0 to
        // 3.
        const QString word{QChar(kWinds[(seat + k) % 4])};
        const qreal box = R * 0.42;
        const QRectF r(places[k].x() - box / 2, places[k].y() - box / 2, box, box);
        // Only the user's own wind lies on a red disc, drawn first so that the character stands on
        // it.
        if (k == 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xD8, 0x20, 0x10));
            p.drawEllipse(r.center(), box * 0.62, box * 0.62);
        }
        OutlinedText(p, r, word, Cjk(box * 0.95), k == 0 ? QColor(Qt::white) : kGold,
                     QColor(0x20, 0x00, 0x00), 1.5);
    }
}

// ---- Plates and marks ----------------------------------------------------------------------

// A dark wooden plate with a gold rim.
void Plate(QPainter& p, const QRectF& r, qreal radius) {
    // Switched on here because several callers draw a plate first and rely on smooth edges for the
    // rest of their picture.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kGold, 1.5));
    p.setBrush(Vertical(r, QColor(0x7A, 0x2A, 0x14), QColor(0x3A, 0x0E, 0x06)));
    p.drawRoundedRect(r, radius, radius);
    p.setPen(QPen(QColor(255, 230, 160, 70), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(2.5, 2.5, -2.5, -2.5), radius * 0.7, radius * 0.7);
}

void WildcardPanel(QPainter& p, QSizeF s) {
    const QRectF r(1, 1, s.width() - 2, s.height() - 2);
    Plate(p, r, 10);
    // The caption band and the well for the wildcard tiles.
    const QRectF band(r.left() + 8, r.top() + 6, r.width() - 16, 24);
    // The measures of this panel are fixed design pixels rather than fractions of s, so it suits
    // the one design size it was laid out for.
    p.setPen(QPen(kGoldDark, 1));
    p.setBrush(Vertical(band, QColor(0xD0, 0x30, 0x20), QColor(0x80, 0x10, 0x08)));
    p.drawRoundedRect(band, 6, 6);
    const QString caption = QStringLiteral("混牌");
    OutlinedText(p, band, caption, FittingFont(caption, band.adjusted(4, 2, -4, -2), 18),
                 QColor(0xFF, 0xE8, 0x90), QColor(0x40, 0x00, 0x00), 2);
    // The well starts 55 below the plate's top. The band ends at 30 and the faint character takes
    // 32 to 52, so the three do not touch.
    const QRectF well(r.left() + 14, r.top() + 55, r.width() - 28, 62);
    p.setPen(QPen(QColor(0x20, 0x06, 0x02), 1));
    p.setBrush(QColor(0x24, 0x5A, 0x36));
    p.drawRoundedRect(well, 5, 5);
    OutlinedText(p, QRectF(r.left(), band.bottom() + 2, r.width(), 20), QStringLiteral("混"),
                 Cjk(15), QColor(0xFF, 0xD8, 0x60, 120), QColor(), 0);
}

void CountdownPlate(QPainter& p, QSizeF s) {
    const QRectF r(1, 1, s.width() - 2, s.height() - 2);
    Plate(p, r, 8);
    // An hourglass on the left; the seconds are written in the window on the right.
    const QPointF c(r.left() + 22, r.center().y());
    QPolygonF glass;
    // The corners go clockwise from the top left, with the narrow waist visited once on each side;
    // any other order would make the outline cross itself.
    glass << c + QPointF(-8, -11) << c + QPointF(8, -11) << c + QPointF(1.5, 0)
          << c + QPointF(8, 11) << c + QPointF(-8, 11) << c + QPointF(-1.5, 0);
    p.setPen(QPen(kGold, 1.5));
    p.setBrush(QColor(0xFF, 0xF0, 0xC0, 60));
    p.drawPolygon(glass);
    QPolygonF sand;
    sand << c + QPointF(-5, 9) << c + QPointF(5, 9) << c + QPointF(0, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF0, 0xC0, 0x50));
    p.drawPolygon(sand);
    p.setPen(QPen(kGold, 2));
    p.drawLine(c + QPointF(-10, -12), c + QPointF(10, -12));
    p.drawLine(c + QPointF(-10, 12), c + QPointF(10, 12));
    const QRectF window(r.left() + 44, r.top() + 4, 30, r.height() - 8);
    p.setPen(QPen(QColor(0x10, 0x04, 0x02), 1));
    p.setBrush(QColor(0x12, 0x20, 0x12));
    p.drawRoundedRect(window, 4, 4);
}

void BankerPlate(QPainter& p, QSizeF s) {
    const QRectF r(1, 1, s.width() - 2, s.height() - 2);
    Plate(p, r, r.height() / 2);
    // 庄 on the left; the wind of the banker's seat is written on the right by a label.
    const QRectF left(r.left() + 4, r.top() + 1, 40, r.height() - 2);
    OutlinedText(p, left, QStringLiteral("庄"), Cjk(r.height() * 0.72),
                 QColor(0xFF, 0xE0, 0x70), QColor(0x40, 0x00, 0x00), 2);
    p.setPen(QPen(kGoldDark, 1));
    // The box of 庄 ends at 44, so the dividing line at 46 clears it and the rest is free for the
    // label.
    p.drawLine(QPointF(r.left() + 46, r.top() + 5), QPointF(r.left() + 46, r.bottom() - 5));
}

void Seal(QPainter& p, QSizeF s) {
    // A red square seal stamped at a slant over the wildcard panel: 混.
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(s.width() / 2, s.height() / 2);
    // The slant needs room: a square of 0.8 turned by 12 degrees is about 0.95 wide, so its
    // corners stay in the picture. The red is slightly transparent and lets the panel show through
    // like ink.
    p.rotate(-12);
    const qreal side = std::min(s.width(), s.height()) * 0.8;
    const QRectF r(-side / 2, -side / 2, side, side);
    const QColor red(0xC8, 0x14, 0x10, 215);
    p.setPen(QPen(red, 4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, 6, 6);
    p.setPen(QPen(red, 1.5));
    p.drawRoundedRect(r.adjusted(6, 6, -6, -6), 3, 3);
    OutlinedText(p, r.adjusted(8, 8, -8, -8), QStringLiteral("混"), Cjk(side * 0.6), red,
                 QColor(), 0);
}

void SmallPlate(QPainter& p, QSizeF s, const QString& word) {
    const QRectF r(1, 1, s.width() - 2, s.height() - 2);
    Plate(p, r, 6);
    // The font is fitted to a rectangle one pixel tighter than the one it is centred in, which
    // leaves space for the outline.
    OutlinedText(p, r.adjusted(3, 1, -3, -1), word, FittingFont(word, r.adjusted(4, 2, -4, -2), 16),
                 QColor(0xFF, 0xE0, 0x70), QColor(0x40, 0x00, 0x00), 1.5);
}

void Bird(QPainter& p, QSizeF s) {
    // A round red-and-gold mascot bird sitting on a branch.
    p.setRenderHint(QPainter::Antialiasing);
    // Places are fractions of the picture, while pens and leaves have fixed sizes. The parts
    // overlap and are painted from back to front, so their order matters: branch, tail, body,
    // belly, head, beak, eye, crest and feet.
    const qreal w = s.width(), h = s.height();
    p.setPen(QPen(QColor(0x5A, 0x3A, 0x1A), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(w * 0.05, h * 0.86), QPointF(w * 0.95, h * 0.8));
    p.setPen(QPen(QColor(0x2A, 0x80, 0x30), 1));
    p.setBrush(QColor(0x3A, 0xA0, 0x40));
    p.drawEllipse(QPointF(w * 0.15, h * 0.8), 6, 3);
    p.drawEllipse(QPointF(w * 0.88, h * 0.76), 6, 3);
    // Tail, body, wing, head.
    QPainterPath tail;
    tail.moveTo(w * 0.3, h * 0.6);
    tail.lineTo(w * 0.05, h * 0.5);
    tail.lineTo(w * 0.1, h * 0.72);
    tail.closeSubpath();
    // This dark red pen outlines the tail, body, belly, head and beak, and ends where the eye
    // switches the pen off.
    p.setPen(QPen(QColor(0x70, 0x10, 0x08), 1));
    p.setBrush(QColor(0xE0, 0x90, 0x20));
    p.drawPath(tail);
    QRadialGradient body(QPointF(w * 0.45, h * 0.45), w * 0.4);
    body.setColorAt(0, QColor(0xF0, 0x50, 0x30));
    body.setColorAt(1, QColor(0xA0, 0x14, 0x0C));
    p.setBrush(body);
    p.drawEllipse(QRectF(w * 0.22, h * 0.3, w * 0.5, h * 0.5));
    p.setBrush(QColor(0xFF, 0xD8, 0x60));
    p.drawEllipse(QRectF(w * 0.32, h * 0.5, w * 0.26, h * 0.2));
    p.setBrush(QColor(0xE8, 0x40, 0x28));
    p.drawEllipse(QPointF(w * 0.66, h * 0.3), w * 0.17, w * 0.17);
    p.setBrush(QColor(0xF0, 0xA0, 0x10));
    QPolygonF beak;
    beak << QPointF(w * 0.8, h * 0.27) << QPointF(w * 0.95, h * 0.32) << QPointF(w * 0.8, h * 0.36);
    p.drawPolygon(beak);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(w * 0.7, h * 0.26), w * 0.055, w * 0.055);
    p.setBrush(Qt::black);
    // The pupil sits a little right of the eye's centre, so the bird looks the way its beak
    // points.
    p.drawEllipse(QPointF(w * 0.715, h * 0.26), w * 0.03, w * 0.03);
    p.setBrush(QColor(0xFF, 0x90, 0x90, 150));
    p.drawEllipse(QPointF(w * 0.62, h * 0.36), w * 0.04, w * 0.025);
    // A crest.
    p.setBrush(QColor(0xFF, 0xC8, 0x30));
    QPolygonF crest;
    crest << QPointF(w * 0.6, h * 0.16) << QPointF(w * 0.62, h * 0.04) << QPointF(w * 0.67, h * 0.14)
          << QPointF(w * 0.72, h * 0.05) << QPointF(w * 0.72, h * 0.17);
    p.drawPolygon(crest);
    // Feet on the branch.
    p.setPen(QPen(QColor(0xD0, 0x80, 0x10), 2));
    p.drawLine(QPointF(w * 0.42, h * 0.78), QPointF(w * 0.42, h * 0.85));
    p.drawLine(QPointF(w * 0.54, h * 0.78), QPointF(w * 0.54, h * 0.84));
}

void LocationStrip(QPainter& p, QSizeF s) {
    // The half pixel inset puts the one pixel edge line on whole pixels instead of across two.
    const QRectF r(0.5, 0.5, s.width() - 1, s.height() - 1);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kGoldDark, 1));
    p.setBrush(Vertical(r, QColor(0x5A, 0x14, 0x0C, 230), QColor(0x2A, 0x06, 0x04, 230)));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(QPen(QColor(255, 220, 140, 60), 1));
    p.drawLine(QPointF(r.left() + 12, r.top() + 2.5), QPointF(r.right() - 12, r.top() + 2.5));
    // Knots at both ends.
    for (qreal x : {r.left() + 6, r.right() - 6}) {
        p.setPen(Qt::NoPen);
        p.setBrush(kGold);
        p.drawEllipse(QPointF(x, r.center().y()), 3, 3);
    }
}

void LocationWord(QPainter& p, QSizeF s, int k) {
    const QString word = k < 2 ? QStringLiteral("当前位置") : QStringLiteral("游戏大厅");
    // The lower bit is the lighting and the rest the word: picture 502 is k 2, 游戏大厅 plain, and 503
    // the same lit.
    const bool lit = k % 2 != 0;
    const QRectF r(0, 0, s.width(), s.height());
    if (lit) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xD8, 0x60, 70));
        p.drawRoundedRect(r, 4, 4);
    }
    PlainText(p, r, word, FittingFont(word, r.adjusted(1, 0, -1, 0), s.height(), false),
              lit ? QColor(0xFF, 0xF0, 0x90) : QColor(0xF0, 0xD8, 0xA8));
}

void Bank(QPainter& p, QSizeF s, bool lit) {
    // A small treasure chest and the word 道具 on a plate that sits on the location strip.
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = s.width(), h = s.height();
    const QRectF plate(1, 1, w - 2, h - 2);
    p.setPen(QPen(lit ? QColor(0xFF, 0xF0, 0xA0) : kGoldDark, lit ? 1.5 : 1));
    p.setBrush(Vertical(plate, lit ? QColor(0x9A, 0x3A, 0x18) : QColor(0x6A, 0x22, 0x10),
                        lit ? QColor(0x5A, 0x14, 0x08) : QColor(0x38, 0x0A, 0x04)));
    p.drawRoundedRect(plate, 6, 6);
    // Limited by both height and width, so that a narrow plate still keeps more than half its
    // width for the word.
    const qreal side = std::min(h * 0.62, w * 0.4);
    // The chest is raised 3 pixels from the middle to leave room for the gold ellipse under it.
    const QRectF chest(plate.left() + 4, plate.top() + (plate.height() - side) / 2 - 3, side, side * 0.8);
    const QRectF box(chest.left(), chest.top() + chest.height() * 0.4, chest.width(), chest.height() * 0.6);
    const QRectF lid(chest.left(), chest.top(), chest.width(), chest.height() * 0.45);
    p.setPen(QPen(QColor(0x30, 0x10, 0x02), 1));
    p.setBrush(Vertical(box, QColor(0xC0, 0x70, 0x28), QColor(0x78, 0x38, 0x10)));
    p.drawRect(box);
    p.setBrush(Vertical(lid, QColor(0xE0, 0x90, 0x38), QColor(0x98, 0x50, 0x18)));
    // The lid reaches 45 percent down while the box begins at 40, so drawing the lid second hides
    // the join. The clasp follows and lies across both.
    p.drawRoundedRect(lid, side * 0.2, side * 0.2);
    p.setBrush(kGold);
    p.drawRect(QRectF(box.center().x() - side * 0.08, box.top() - side * 0.06, side * 0.16, side * 0.2));
    p.setBrush(QColor(0xFF, 0xD0, 0x40));
    p.drawEllipse(QPointF(chest.center().x(), chest.bottom() + 3), side * 0.3, 2.2);
    // Starts 2 pixels right of the chest and ends 3 before the plate's edge.
    const QRectF word(chest.right() + 2, plate.top() + 2, plate.right() - chest.right() - 5,
                      plate.height() - 4);
    const QString text = QStringLiteral("道具");
    OutlinedText(p, word, text, FittingFont(text, word, h * 0.5),
                 lit ? QColor(0xFF, 0xFF, 0xB0) : QColor(0xFF, 0xE0, 0x70), QColor(0x30, 0x00, 0x00), 1.5);
}

// The felt: green cloth with a fine weave, a darker square in the middle and a lighter rim of
// light from above.
QImage Felt(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    const int w = size.width(), h = size.height();
    // A fixed seed, so the same size gives the same cloth each time and a redraw does not make the
    // grain jump.
    Noise noise{0x9E3779B9u};
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The noise gives -6 to 6 and each fourth diagonal is raised by 3, which makes the
            // weave. Green thus runs from 112 to 127; red and blue move half as much, which keeps
            // the hue steady.
            const int grain = noise.Range(13) - 6 + (((x + y) & 3) == 0 ? 3 : 0);
            line[x] = qRgb(std::clamp(0x1E + grain / 2, 0, 255), std::clamp(0x76 + grain, 0, 255),
                           std::clamp(0x3E + grain / 2, 0, 255));
        }
    }
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(w / 2.0, h * 0.47);
    // Warm light in the middle fades to nothing halfway out and to shade at the rim. It is painted
    // over the finished grain, so the weave still shows through.
    QRadialGradient light(c, std::max(w, h) * 0.75);
    light.setColorAt(0, QColor(255, 255, 220, 40));
    light.setColorAt(0.5, QColor(0, 0, 0, 0));
    light.setColorAt(1, QColor(0, 0, 0, 120));
    p.fillRect(img.rect(), light);
    // The middle square where the discards lie.
    const qreal side = std::min(w, h) * 0.42;
    // Centred on the same point as the light, slightly above the middle of the cloth, and 1.24
    // times as wide as it is high.
    const QRectF mid(c.x() - side * 0.62, c.y() - side / 2, side * 1.24, side);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 30, 10, 45));
    p.drawRoundedRect(mid, side * 0.06, side * 0.06);
    p.setPen(QPen(QColor(0xE8, 0xD8, 0x90, 45), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(mid.adjusted(-6, -6, 6, 6), side * 0.08, side * 0.08);
    // A faint stitched border along the edge of the cloth.
    p.setPen(QPen(QColor(0xE8, 0xD8, 0x90, 35), 1.5, Qt::DashLine));
    // This inset of 6 and the corner of 14 are pixels of the requested size, as the felt is drawn
    // without the design scale.
    p.drawRoundedRect(QRectF(6, 6, w - 12, h - 12), 14, 14);
    return img;
}

void ReadyMark(QPainter& p, QSizeF s) {
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = s.width(), h = s.height();
    const QPointF c(w / 2, h / 2);
    const qreal R = std::min(w, h) / 2 - 1.5;
    QRadialGradient g(c - QPointF(R * 0.3, R * 0.3), R * 1.4);
    g.setColorAt(0, QColor(0x80, 0xF0, 0x70));
    g.setColorAt(1, QColor(0x18, 0x90, 0x20));
    p.setPen(QPen(QColor(0x0A, 0x50, 0x10), 1.5));
    p.setBrush(g);
    p.drawEllipse(c, R, R);
    QPainterPath tick;
    tick.moveTo(c + QPointF(-R * 0.5, 0));
    tick.lineTo(c + QPointF(-R * 0.12, R * 0.4));
    tick.lineTo(c + QPointF(R * 0.55, -R * 0.42));
    p.setPen(QPen(Qt::white, R * 0.22, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The tick is an open path, and with a brush set Qt would close and fill it. Hence no brush.
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
}

void SpeechBubble(QPainter& p, QSizeF s) {
    p.setRenderHint(QPainter::Antialiasing);
    // The ellipse takes the upper 72 percent; the tail uses what is left below.
    const QRectF body(3, 3, s.width() - 6, s.height() * 0.72);
    QPainterPath path;
    path.addEllipse(body);
    QPainterPath tail;
    tail.moveTo(s.width() * 0.3, body.bottom() - 8);
    tail.lineTo(s.width() * 0.18, s.height() - 3);
    tail.lineTo(s.width() * 0.48, body.bottom() - 4);
    tail.closeSubpath();
    path = path.united(tail);
    p.setPen(QPen(QColor(0x7A, 0x5A, 0x20), 2));
    p.setBrush(Vertical(body, QColor(0xFF, 0xFF, 0xF6), QColor(0xF6, 0xE8, 0xB8)));
    p.drawPath(path);
}

// The phrase bubble windows of positions 1 (left), 2 (opposite) and 3 (right): a cream
// bubble with a dark edge whose tail points at the player, on the key colour that the window
// leaves out. The edge is antialiased on transparency and then cut at half coverage, laid on
// the edge colour: the window's outline is the picture's, with no fringe of the key colour.
QImage SpeakBoxWindow(QSize size, QSize designSize, int position) {
    const QColor edge(0x4A, 0x34, 0x18);
    QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        QPainter p(&drawn);
        p.setRenderHint(QPainter::Antialiasing);
        // The same scaling from design pixels that DrawDesignPicture does for its recipes,
        // repeated here because this picture does not pass that way.
        p.scale(qreal(size.width()) / designSize.width(),
                qreal(size.height()) / designSize.height());
        const qreal w = designSize.width(), h = designSize.height();
        // The bubble of position 1, whose player sits below and to the left of it: the tail
        // starts inside the body, curves out of its lower left and ends in a point a pixel or
        // two from the picture's edge. The opposite player sits above and to the left of the
        // bubble (turned upside down), the right-hand player below and to the right (turned
        // left to right). The body holds the phrase's label (20, 14, 160 x 60) clear of the
        // edge in all three.
        QRectF body(11, 4, w - 15, h - 10);
        // The height where the tail leaves the body, a little below the middle. Its tip is 34
        // further down, at x = 2.
        const qreal y = h * 0.55;
        QPainterPath tail;
        tail.moveTo(body.left() + 8, y - 10);
        tail.quadTo(body.left() - 2, y + 16, 2, y + 34);
        tail.quadTo(body.left() + 8, y + 28, body.left() + 24, y + 14);
        tail.closeSubpath();
        QPainterPath bubble;
        bubble.addRoundedRect(body, 20, 20);
        bubble = bubble.united(tail).simplified();
        // Position 2 maps y to h - y and position 3 maps x to w - x, so one drawn shape serves
        // three seats. For position 3 the body's edges at 11 and w - 4 become w - 11 and 4.
        const QTransform turn = position == 2   ? QTransform(1, 0, 0, -1, 0, h)
                                : position == 3 ? QTransform(-1, 0, 0, 1, w, 0)
                                                : QTransform();
        // Only the shapes are turned, not the painter. Since the body is turned along with the
        // bubble, the gradient and the shine still run from top to bottom at each position.
        bubble = turn.map(bubble);
        body = turn.mapRect(body);
        p.setPen(QPen(edge, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Vertical(body, QColor(0xFF, 0xFF, 0xFF), QColor(0xFF, 0xF2, 0xD2)));
        p.drawPath(bubble);
        // A soft shine along the top of the body.
        const QRectF shine = body.adjusted(10, 4, -10, -body.height() * 0.55);
        p.setPen(Qt::NoPen);
        p.setBrush(Vertical(shine, QColor(255, 255, 255, 160), QColor(255, 255, 255, 0)));
        p.drawRoundedRect(shine, 12, 12);
    }
    // The block above has ended its painter before the pixels are read here. The result has no
    // alpha: a pixel is either solid or the key colour.
    QImage out(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const QRgb c = in[x];
            const int a = qAlpha(c);
            // The cut at half coverage. It must give exactly the key, as a blend with it would
            // leave a coloured fringe in the window.
            if (a < 128) {
                line[x] = kSpeakBoxKey;
                continue;
            }
            // Premultiplied colour over the edge colour.
            const auto over = [a](int premultiplied, int under) {
                // The colour read is already multiplied by its alpha, so only the background's
                // share is added. White at alpha 128 over the edge's red of 74 gives 128 + 74 *
                // 127 / 255 = 164.
                return std::clamp(premultiplied + under * (255 - a) / 255, 0, 255);
            };
            line[x] = qRgb(over(qRed(c), edge.red()), over(qGreen(c), edge.green()),
                           over(qBlue(c), edge.blue()));
        }
    }
    return out;
}

void TitleButton(QPainter& p, QSizeF s, bool close, int state) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(1.5, 1.5, s.width() - 3, s.height() - 3);
    QColor top = close ? QColor(0xE0, 0x50, 0x38) : QColor(0xC8, 0x40, 0x30);
    QColor bottom = close ? QColor(0x90, 0x18, 0x10) : QColor(0x80, 0x14, 0x0C);
    // State 1 is lighter, state 2 has its shading turned over and its sign moved half a pixel, and
    // 0 stays as it is.
    if (state == 1) top = top.lighter(130), bottom = bottom.lighter(130);
    if (state == 2) std::swap(top, bottom);
    p.setPen(QPen(kGold, 1));
    p.setBrush(Vertical(r, top, bottom));
    p.drawRoundedRect(r, 4, 4);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = r.center() + QPointF(state == 2 ? 0.5 : 0, state == 2 ? 0.5 : 0);
    const qreal a = r.width() * 0.22;
    if (close) {
        p.drawLine(c + QPointF(-a, -a), c + QPointF(a, a));
        p.drawLine(c + QPointF(-a, a), c + QPointF(a, -a));
    } else {
        // The button that does not close shows a low bar instead of the cross.
        p.drawLine(c + QPointF(-a, a * 0.8), c + QPointF(a, a * 0.8));
    }
}

void WindowIcon(QPainter& p, QSizeF s) {
    p.setRenderHint(QPainter::Antialiasing);
    // Insetting the sides more than top and bottom makes the icon stand upright like a tile.
    const QRectF r(1.5, 0.5, s.width() - 3, s.height() - 1);
    p.setPen(QPen(QColor(0x1B, 0x4C, 0x92), 1));
    p.setBrush(QColor(0xF6, 0xF0, 0xDC));
    p.drawRoundedRect(r, 2, 2);
    OutlinedText(p, r, QStringLiteral("中"), Cjk(s.height() * 0.75), QColor(0xC8, 0x10, 0x10),
                 QColor(), 0);
}

}  // namespace

QPixmap DrawFrameSkin(qreal ratio) {
    // The frame is cut into eight pieces and stretched: the top 20 px are the title bar, the
    // outer 8 px columns the sides and the last 8 px the bottom; the 8 px column at x = 8 is
    // stretched over the whole width, so every row of it is uniform.
    const int w = 46, h = 220;
    // These must agree with the cuts described above. They also keep the gold lines in their
    // pieces: x = 7 is the last column of the left side and x = 38 the first of the right.
    constexpr int side = 8, title = 20, bottom = 8;
    const QColor edge(0x22, 0x02, 0x02);
    // The ratio is compared in thousandths, so 1.0004 counts as 1. Zero and negative ratios also
    // fall back to the plain skin.
    const bool dense = qRound64(ratio * 1000) != 1000 && ratio > 0;
    // At ratio 1.5 the pixmap is 69 x 330 while the drawing goes on in 46 x 220, because the
    // device pixel ratio scales the painter. The pixmap is not cleared first, so the fills below
    // have to cover it completely.
    QPixmap pm(dense ? QSize(qRound(w * ratio), qRound(h * ratio)) : QSize(w, h));
    if (dense) pm.setDevicePixelRatio(ratio);
    QPainter p(&pm);
    // Shaded only downwards, like the bottom strip, since a change along x would show when the
    // middle column is stretched.
    QLinearGradient titleFill(0, 0, 0, title);
    titleFill.setColorAt(0.0, QColor(0xC0, 0x24, 0x1C));
    titleFill.setColorAt(0.45, QColor(0x96, 0x12, 0x0E));
    titleFill.setColorAt(1.0, kLacquerDark);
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
    p.fillRect(0, h - bottom, side, bottom, leftFill);
    p.fillRect(w - side, h - bottom, side, bottom, rightFill);
    // The middle is never shown; keep it dark so a wrong cut is easy to see.
    p.fillRect(side, title, w - 2 * side, h - title - bottom, QColor(0x30, 0x00, 0x00));
    p.setPen(QColor(0xE8, 0x60, 0x50));
    p.drawLine(0, 1, w - 1, 1);
    p.setPen(kGold.darker(110));
    p.drawLine(side - 1, title - 1, w - side, title - 1);
    p.drawLine(side - 1, title - 1, side - 1, h - bottom);
    p.drawLine(w - side, title - 1, w - side, h - bottom);
    p.drawLine(side - 1, h - bottom, w - side, h - bottom);
    p.setPen(edge);
    // Drawn last so that the dark border covers the ends of the light line. One is taken off each
    // side because a one pixel pen makes drawRect a pixel larger than its rectangle.
    p.drawRect(0, 0, w - 1, h - 1);
    return pm;
}

QPixmap DrawDesignPicture(int number, QSize size, QSize designSize) {
    // At least 1 x 1 both ways: an empty size would give a pixmap that cannot be painted on, and a
    // design size of zero would divide by zero in the scaling.
    size = size.expandedTo({1, 1});
    designSize = designSize.expandedTo({1, 1});
    // The felt is drawn per pixel at the size asked for; the frame is cut by pixel rows.
    if (number == 700 || number == 701) return QPixmap::fromImage(Felt(size));
    // 720, 721 and 722 become positions 1, 2 and 3.
    if (number >= 720 && number <= 722)
        return QPixmap::fromImage(SpeakBoxWindow(size, designSize, number - 719));
    if (number == 702) {
        const QPixmap skin = DrawFrameSkin();
        // The skin has its own fixed size and is stretched as a finished picture when another is
        // asked for.
        return size == skin.size() ? skin
                                   : skin.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    QPixmap pm(size);
    // A new pixmap's content is undefined, and most recipes leave corners or gaps that have to be
    // see-through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Recipes draw in design pixels.
    p.scale(qreal(size.width()) / designSize.width(), qreal(size.height()) / designSize.height());
    // Recipes are given the design size, not the real one. A 60 x 30 design asked for at 120 x 60
    // is drawn as 60 x 30 with everything doubled, so text and lines come out sharp instead of
    // being enlarged afterwards.
    const QSizeF s(designSize);
    const int n = number;
    if (n >= 101 && n <= 120) {
        TableButton(p, s, n - 101);
    } else if (n >= 381 && n <= 398) {
        // A second run of the same buttons, beginning one button later: 381 becomes entry 2, as
        // 103 does, and 398 becomes 19.
        TableButton(p, s, n - 379);
    } else if (n >= 126 && n <= 129) {
        Compass(p, s, n - 126);
    } else if (n >= 130 && n <= 137) {
        DialogButton(p, s, n - 130);
    } else if (n >= 144 && n <= 158) {
        ActionButton(p, s, n - 141);
    } else if (n >= 161 && n <= 166) {
        DieFace(p, s, n - 160);
    } else if (n >= 167 && n <= 176) {
        TumblingDie(p, s, n - 167);
    } else if (n >= 184 && n <= 190) {
        MeldWord(p, s, n - 183);
    } else if (n >= 191 && n <= 200) {
        Head(p, s, n - 191, false);
    } else if (n >= 401 && n <= 410) {
        Head(p, s, n - 401, true);
    } else if (n >= 420 && n <= 428) {
        PullState(p, s, n - 420);
    } else if (n >= 440 && n <= 442) {
        // Shifted to entries 9 to 11, so that 铲 follows the three words of 420 to 428 although its
        // numbers do not.
        PullState(p, s, 9 + n - 440);
    } else if (n >= 430 && n <= 437) {
        PullOption(p, s, n - 430);
    } else if (n >= 500 && n <= 503) {
        LocationWord(p, s, n - 500);
    } else if (n == 550 || n == 551) {
        Bank(p, s, n == 551);
    } else if (n >= 600 && n <= 605) {
        // The same faces as 161 to 166, so 600 and 161 both show a one.
        DieFace(p, s, n - 599);
    } else if (n == 703) {
        WildcardPanel(p, s);
    } else if (n == 704) {
        CountdownPlate(p, s);
    } else if (n == 705) {
        BankerPlate(p, s);
    } else if (n == 706) {
        Seal(p, s);
    } else if (n == 707) {
        SmallPlate(p, s, QStringLiteral("骰倍"));
    } else if (n == 708) {
        SmallPlate(p, s, QStringLiteral("财倍"));
    } else if (n == 709) {
        Bird(p, s);
    } else if (n == 710) {
        LocationStrip(p, s);
    } else if (n >= 711 && n <= 716) {
        // 711 to 713 are the closing cross and 714 to 716 the bar, each in its three states: 715
        // is the bar in state 1.
        TitleButton(p, s, n <= 713, (n - 711) % 3);
    } else if (n == 717) {
        ReadyMark(p, s);
    } else if (n == 718) {
        SpeechBubble(p, s);
    } else if (n == 719) {
        WindowIcon(p, s);
    } else {
        // An unknown number gives a null pixmap, which a caller can tell from a real picture with
        // isNull. The painter is ended first, as on the normal way out, so that it does not
        // outlast its pixmap's use.
        p.end();
        return {};
    }
    p.end();
    return pm;
}

}  // namespace tg::art
