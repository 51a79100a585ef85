#pragma once
// Draws a form of the model: its background and painted frame, then every visible control
// depth-first in drawing order, a container's children after it and clipped to it.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QRegion>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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
    // The table scale (ui/table_scale.h): the form is drawn this many times as large, every
    // control alike. Pictures are drawn for the device's pixels: this times the paint device's
    // own pixel ratio.
    qreal Scale = 1;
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
// The installed family that stands in for a face the table was designed with: 宋体, a Song
// (serif) face, is drawn in Noto Serif CJK SC; any other face, and none, in the table's family.
QString FontFamilyFor(const std::string& faceName);
// A control's font: its size in points at 96 dots per inch, so it is the same on every screen.
QFont ControlFont(const Control& c);
// The font of a control drawn at a table scale (a line edit standing over it): scale times as large.
QFont ControlFont(const Control& c, qreal scale);


// The pixels of the form a shown control may paint: its rectangle, or its picture's where the
// picture is not cut to it, within the rectangles of its containers and the form. Empty for a
// control that does not show.
QRect DrawnBounds(const Control& c, const Form& form, PictureCache& pictures);

// Finds what a form's picture lost since the last look: everything a control painted before or
// paints now, for each control whose look, place or drawing order changed. A change of the
// form's own look (size, background, frame) is the whole form.
class DirtyTracker {
  public:
    // The region to repaint since the last call; the whole form on the first.
    QRegion Changes(const Form& form, PictureCache& pictures, const RenderOptions& options);
    // The next Changes gives the whole form.
    void Forget() { first_ = true; }
    // Whether the last look saw the form as it is: no change told since (Touch), the same
    // controls in the same order.
    bool Current(const Form& form) const;
    // Where the control at place i in drawing order was drawn at the last look (see Current).
    const QRect& BoundsAt(std::size_t i) const { return looks_[i].Bounds; }

  private:
    struct Look {
        QRect Bounds;
        uint64_t Content = 0;  // a hash of everything the control's drawing depends on
    };
    struct FormLook {
        int W = 0, H = 0;
        int Picture = -1;
        bool PicturePlaceholder = false;
        int Skin = -1;
        bool FramePainted = false, DrawTextBoxes = true;
        QRgb Background = 0, Rim = 0;
        bool HasRim = false;
        bool operator==(const FormLook&) const = default;
    };
    bool first_ = true;
    FormLook form_;
    std::vector<const Control*> order_;  // the controls at the last look, in drawing order
    std::vector<Look> looks_;            // their looks then, in the same order
    uint64_t revision_ = 0;              // the form's revision then
};

// Paints the form; with a region, only the controls that reach into it (the painter is
// clipped to it by its caller, a paint event's region or setClipRegion). With a tracker whose
// last look saw the form as it is (DirtyTracker::Current), the controls are found where that
// look found them instead of being measured again.
void PaintForm(QPainter& painter, const Form& form, PictureCache& pictures,
               const RenderOptions& options = {}, const QRegion* only = nullptr,
               const DirtyTracker* lastLook = nullptr);

// The form as an image of its own size (at least 1 x 1): times the options' Scale, and at a
// device pixel ratio, times that in pixels (the image carries the ratio).
QImage RenderForm(const Form& form, PictureCache& pictures, const RenderOptions& options = {},
                  qreal devicePixelRatio = 1);
QImage RenderForm(const Form& form, const RenderOptions& options = {});

}  // namespace tg
