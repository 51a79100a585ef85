#pragma once
// Draws a form of the model: its background and painted frame, then every visible control
// depth-first in drawing order, a container's children after it and clipped to it.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <optional>

class QPainter;

namespace tg {

class Form;
struct Control;
class PictureCache;

struct RenderOptions {
    // The window is not full-screen in some direction, so its frame is painted from Skin.
    bool FramePainted = false;
    // False when real line edits stand in for the text boxes (the live window).
    bool DrawTextBoxes = true;
    QColor Background = QColor(0x10, 0x10, 0x10);
    // A one-pixel edge round the whole form, for borderless windows lying on the table.
    std::optional<QColor> Rim;
};

// Where a list box puts its lines and, when it holds more lines than it shows, its scroll bar
// (form pixels). The window scrolls by the same figures the renderer draws with.
struct ListLayout {
    qreal LineHeight = 1;
    int Rows = 1;    // whole lines shown at once
    int MaxTop = 0;  // the largest top index that still fills the list
    int Top = 0;     // the model's top index, kept within 0..MaxTop
    bool Scrolls = false;
    QRectF Lines;             // where the lines are drawn
    QRectF Bar;               // the whole scroll bar (empty when it does not scroll)
    QRectF Up, Down, Thumb;   // its arrows and the thumb between them
};
inline constexpr qreal kScrollBarWidth = 14;
ListLayout LayOutList(const Control& list);
// The item under a point of the form inside the list, -1 below the last item or outside.
int ListItemAt(const Control& list, float formX, float formY);

// The family every text of the table is drawn in; it has the Chinese glyphs.
inline constexpr const char* kTableFontFamily = "Noto Sans CJK SC";
// A control's font: its size in points at 96 dots per inch, so it is the same on every screen.
QFont ControlFont(const Control& c);

void PaintForm(QPainter& painter, const Form& form, PictureCache& pictures,
               const RenderOptions& options = {});

// The form as an image of its own size (at least 1 x 1).
QImage RenderForm(const Form& form, PictureCache& pictures, const RenderOptions& options = {});
QImage RenderForm(const Form& form, const RenderOptions& options = {});

}  // namespace tg
