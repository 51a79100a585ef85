#pragma once
// Draws a form of the model: its background and painted frame, then every visible control
// depth-first in drawing order, a container's children after it and clipped to it.

#include <QColor>
#include <QFont>
#include <QImage>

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
};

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
