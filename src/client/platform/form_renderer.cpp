#include "platform/form_renderer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <vector>

#include "app/startup.h"
#include "platform/picture_cache.h"
#include "ui/form_model.h"

namespace tg {

namespace {

constexpr float kTwipsPerPixel = 15.0f;
// Above this many rectangles a repaint goes in one pass (see PaintForm).
constexpr int kMostPiecesOneByOne = 8;

QColor Rgb(uint32_t rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

QString Text(const std::string& s) {
    QString text = QString::fromStdString(s);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));  // a caption's line breaks
    return text;
}

QRectF RectOf(const Control& c) {
    return QRectF(c.AbsLeft(), c.AbsTop(), c.Width, c.Height);
}

bool HasArea(const QRectF& r) {
    return r.width() > 0 && r.height() > 0;
}

// The table's font has a tall ascent meant for its own line spacing; the controls were laid
// out for a font whose glyphs start at the top of the line. Text is raised by the difference
// so it sits in boxes sized for that font.
qreal TopShift(const QFont& font, QPaintDevice* device) {
    const qreal glyphTop = 0.92 * font.pixelSize();
    return std::max<qreal>(0, QFontMetricsF(font, device).ascent() - glyphTop);
}

// A list line is a little taller than the characters on it, so lines of Chinese do not touch.
qreal ListLineHeight(const QFont& font) {
    return std::max(1.0, std::round(font.pixelSize() * 1.2));
}

// The lists are laid out with blanks half a character wide (numbers right-aligned by leading
// blanks, a title centred by them); the table's font has narrow blanks, so an en space, which
// is half a character wide, stands in for each.
QString ListText(const std::string& item) {
    QString text = QString::fromStdString(item);
    text.replace(QChar(u' '), QChar(0x2002));
    return text;
}

const QColor kBarTrack(0xE6, 0xE1, 0xD6);
const QColor kSelection(0x31, 0x6A, 0xC5);  // the selected item of a list
const QColor kBarParts(0xB4, 0xAA, 0x96);
const QColor kBarArrow(0x55, 0x4A, 0x3A);

bool IsTableSurface(const Control& c) {
    return c.Parent == nullptr && c.Kind == ControlKind::Picture && c.Name == "Pic1";
}

// The frame picture DrawFrame uses: the Skin control's, when it has real art.
int SkinPicture(const Form& form, PictureCache& pictures) {
    int skin = -1;
    for (const Control* c : form.Controls())
        if (c->Parent == nullptr && c->Name == "Skin" && c->Picture &&
            !pictures.IsPlaceholder(*c->Picture))
            skin = *c->Picture;
    return skin;
}

class Painter {
  public:
    Painter(QPainter& p, const Form& form, PictureCache& pictures, const RenderOptions& options,
            const DirtyTracker* lastLook)
        : p_(p), form_(form), pictures_(pictures), options_(options),
          lastLook_(lastLook && lastLook->Current(form) ? lastLook : nullptr) {
        // Form pixels to device pixels: the table scale times the device's own ratio.
        const qreal device = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        ratio_ = std::max<qreal>(0.01, options.Scale * device);
        dense_ = std::abs(ratio_ - 1.0) > 1e-6;
        // Most controls lie on the form itself; the few inside a container are kept apart.
        const std::vector<Control*>& all = form.Controls();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i]->Parent) nested_.push_back(i);
        // Under a table surface that covers the form with opaque pixels, neither the background
        // nor the form's own picture would be seen.
        covered_ = SurfaceCovers(QRectF(0, 0, form.Width, form.Height));
    }

    // Paints the form, or with a region only the controls that reach into it.
    void Run(const QRegion* only) {
        only_ = only;
        const QRectF all(0, 0, form_.Width, form_.Height);
        if (!covered_) {
            p_.fillRect(all, options_.Background);
            if (form_.Picture) DrawPictureAt(*form_.Picture, all, false, true);
        }
        if (options_.FramePainted) DrawFrame();
        DrawChildren(nullptr, all);
        if (options_.Rim) {
            p_.setClipping(false);
            p_.setPen(*options_.Rim);
            p_.setBrush(Qt::NoBrush);
            p_.drawRect(all.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }

  private:
    bool SurfaceCovers(const QRectF& all) {
        for (const Control* c : form_.Controls()) {
            if (!IsTableSurface(*c) || !c->Visible) continue;
            const QRectF r = RectOf(*c);
            // At whole pixels only: a copy at a fractional place may leave an edge uncovered.
            if (!r.contains(all) || r.left() != std::round(r.left()) || r.top() != std::round(r.top())) return false;
            if (c->BackColor) return true;  // filled with its colour first
            // The felt, or a picture drawn at its own size from the corner and cut to the box.
            QSize drawn = r.size().toSize();
            if (c->Picture && !pictures_.IsPlaceholder(*c->Picture)) {
                const QPixmap* pm = pictures_.Get(*c->Picture);
                if (!pm || pm->hasAlphaChannel()) return false;
                drawn = pm->size();
            }
            return r.left() + drawn.width() >= all.right() && r.top() + drawn.height() >= all.bottom();
        }
        return false;
    }

    // The children of a container (of the form itself for none), in drawing order.
    void DrawChildren(const Control* parent, const QRectF& clip) {
        const std::vector<Control*>& all = form_.Controls();
        const auto draw = [&](std::size_t i) {
            const Control* c = all[i];
            if (c->Parent != parent || !c->Visible) return;
            // Outside the pixels being repainted: neither it nor its children (cut to it) reach in.
            if (only_ && !only_->intersects(lastLook_ ? lastLook_->BoundsAt(i) : DrawnBounds(*c, form_, pictures_)))
                return;
            p_.save();
            p_.setClipRect(clip, Qt::IntersectClip);
            DrawControl(*c);
            p_.restore();
            if (HasChildren(c)) DrawChildren(c, clip.intersected(RectOf(*c)));
        };
        if (parent) {
            for (std::size_t i : nested_) draw(i);
        } else {
            for (std::size_t i = 0; i < all.size(); ++i) draw(i);
        }
    }

    bool HasChildren(const Control* c) const {
        const std::vector<Control*>& all = form_.Controls();
        return std::any_of(nested_.begin(), nested_.end(), [&](std::size_t n) { return all[n]->Parent == c; });
    }

    void DrawControl(const Control& c) {
        const QRectF r = RectOf(c);
        switch (c.Kind) {
            case ControlKind::Picture:
            case ControlKind::Image:
                DrawPictureControl(c, r);
                break;
            case ControlKind::Label:
                DrawLabel(c, r);
                break;
            case ControlKind::ListBox:
                DrawList(c, r);
                break;
            case ControlKind::TextBox:
                if (options_.DrawTextBoxes) DrawTextBox(c, r);
                break;
            case ControlKind::Web:
                DrawWeb(c, r);
                break;
            case ControlKind::Shape:
                DrawShape(c, r);
                break;
        }
    }

    // The device pixels a rectangle of the form covers, its edges rounded: neighbours neither
    // overlap nor leave a gap, and a picture drawn for it lands on whole device pixels.
    QRect DeviceAligned(const QRectF& r) const {
        const int left = static_cast<int>(std::lround(r.left() * ratio_));
        const int top = static_cast<int>(std::lround(r.top() * ratio_));
        const int right = static_cast<int>(std::lround(r.right() * ratio_));
        const int bottom = static_cast<int>(std::lround(r.bottom() * ratio_));
        return QRect(left, top, right - left, bottom - top);
    }
    // A rectangle of device pixels in the form's coordinates.
    QRectF FromDevice(const QRect& d) const {
        return QRectF(d.left() / ratio_, d.top() / ratio_, d.width() / ratio_, d.height() / ratio_);
    }

    // At a pixel ratio above 1: the picture's recipe drawn for the device pixels r covers and
    // laid on them one to one. False when the picture has no recipe (the caller scales it).
    bool DrawDense(int number, const QRectF& r) {
        if (!pictures_.HasRecipe(number)) return false;
        const QRect d = DeviceAligned(r);
        if (d.isEmpty()) return true;
        const QPixmap* pm = pictures_.GetPixels(number, d.size(), ratio_);
        if (!pm) return true;
        p_.drawPixmap(FromDevice(d), *pm, QRectF(pm->rect()));
        return true;
    }

    void DrawPictureControl(const Control& c, const QRectF& r) {
        if (c.BackColor) p_.fillRect(r, Rgb(*c.BackColor));
        // The table surface keeps its felt until a real background picture exists.
        if (IsTableSurface(c) && (!c.Picture || pictures_.IsPlaceholder(*c.Picture))) {
            if (HasArea(r)) {
                if (dense_)
                    p_.drawPixmap(r.topLeft(), pictures_.Felt(r.size().toSize(), ratio_));
                else
                    p_.drawPixmap(r.topLeft(), pictures_.Felt(r.size().toSize()));
            }
            return;
        }
        if (!c.Picture) return;
        // A picture box shows its picture at its own size, cut to the box; an image control
        // either stretches it or is as large as its picture.
        const bool stretch = c.Kind == ControlKind::Image && c.Stretch;
        if (c.Kind == ControlKind::Picture && HasArea(r)) p_.setClipRect(r, Qt::IntersectClip);
        DrawPictureAt(*c.Picture, r, stretch, false);
    }

    void DrawPictureAt(int number, const QRectF& r, bool stretch, bool fill) {
        if (pictures_.IsPlaceholder(number)) {
            // No art yet: the placeholder takes the shape of whatever shows it.
            if (HasArea(r) && dense_) {
                p_.drawPixmap(r.topLeft(), pictures_.Placeholder(number, r.size().toSize(), ratio_));
            } else if (HasArea(r)) {
                p_.drawPixmap(r.topLeft(), pictures_.Placeholder(number, r.size().toSize()));
            } else if (const QPixmap* pm = pictures_.Get(number)) {
                p_.drawPixmap(r.topLeft(), *pm);
            }
            return;
        }
        if (stretch && HasArea(r)) {
            // Drawn for the control's own size (crisp, kept per size) at whole pixels; only a
            // picture without a recipe for other sizes is scaled from its design size.
            const QRect at = PixelAligned(r);
            if (at.isEmpty()) return;
            if (dense_ && DrawDense(number, QRectF(at))) return;
            const QPixmap* pm = pictures_.Get(number, at.size());
            if (!pm) return;
            if (pm->size() == at.size())
                p_.drawPixmap(at.topLeft(), *pm);
            else
                p_.drawPixmap(QRectF(at), *pm, QRectF(pm->rect()));
            return;
        }
        const QPixmap* pm = pictures_.Get(number);
        if (!pm) return;
        // At its own size from the control's corner, or filling the form: drawn for the device.
        if (dense_ && DrawDense(number, fill && HasArea(r) ? r : QRectF(r.topLeft(), pm->deviceIndependentSize())))
            return;
        if (fill && HasArea(r))
            p_.drawPixmap(r, *pm, QRectF(pm->rect()));
        else
            p_.drawPixmap(r.topLeft(), *pm);
    }

    // The whole pixels a rectangle of the form covers: its edges rounded, so neighbouring
    // tiles neither overlap nor leave a gap between them.
    static QRect PixelAligned(const QRectF& r) {
        const int left = static_cast<int>(std::lround(r.left()));
        const int top = static_cast<int>(std::lround(r.top()));
        const int right = static_cast<int>(std::lround(r.right()));
        const int bottom = static_cast<int>(std::lround(r.bottom()));
        return QRect(left, top, right - left, bottom - top);
    }

    void DrawLabel(const Control& c, const QRectF& r) {
        if (c.BackColor && HasArea(r)) p_.fillRect(r, Rgb(*c.BackColor));
        if (c.Caption.empty()) return;
        if (c.FitFontSize > c.FontSize && HasArea(r)) return DrawFittedLabel(c, r);
        const QFont font = ControlFont(c);
        p_.setFont(font);
        p_.setPen(Rgb(c.ForeColor));
        const qreal shift = TopShift(font, p_.device());
        const Qt::Alignment across = c.Alignment == 1   ? Qt::AlignRight
                                     : c.Alignment == 2 ? Qt::AlignHCenter
                                                        : Qt::AlignLeft;
        if (HasArea(r)) {
            p_.setClipRect(r, Qt::IntersectClip);
            const QRectF box = r.adjusted(0, -shift, 0, 0);
            if (r.height() >= 2 * QFontMetricsF(font, p_.device()).lineSpacing()) {
                // Room for several lines (a phrase in a bubble): a run of letters too long for
                // a line is broken too, not cut off at the edge.
                QTextOption wrap(across | Qt::AlignTop);
                wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                p_.drawText(box, Text(c.Caption), wrap);
            } else {
                p_.drawText(box, across | Qt::AlignTop | Qt::TextWordWrap, Text(c.Caption));
            }
        } else {
            // A label without a size of its own is as large as its text.
            p_.drawText(QRectF(r.topLeft() - QPointF(0, shift), QSizeF(1e5, 1e5)),
                        Qt::AlignLeft | Qt::AlignTop, Text(c.Caption));
        }
    }

    // A caption that fills its label (a phrase in its bubble): the largest size that fits,
    // its lines a little apart and the block in the middle, so that a short phrase is not a
    // few small characters in one corner of an empty bubble and a long one still fits.
    void DrawFittedLabel(const Control& c, const QRectF& r) {
        const Qt::Alignment across = c.Alignment == 1   ? Qt::AlignRight
                                     : c.Alignment == 2 ? Qt::AlignHCenter
                                                        : Qt::AlignLeft;
        QFont font = ControlFont(c);
        const int smallest = font.pixelSize();
        const int largest = std::max(smallest, static_cast<int>(std::lround(c.FitFontSize * 96.0f / 72.0f)));
        QTextOption option(across);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        QTextLayout layout(Text(c.Caption), font, p_.device());
        layout.setTextOption(option);
        qreal step = 0, height = 0;
        for (int px = largest; px >= smallest; --px) {
            font.setPixelSize(px);
            layout.setFont(font);
            step = std::round(px * 1.3);
            bool fits = true;
            int lines = 0;
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(r.width());
                line.setPosition(QPointF(0, lines * step - TopShift(font, p_.device())));
                fits = fits && line.naturalTextWidth() <= r.width() + 0.5;
                ++lines;
            }
            layout.endLayout();
            // The characters' em box from the first line's top to the last line's foot.
            height = (lines - 1) * step + px;
            if (fits && height <= r.height()) break;
        }
        p_.setClipRect(r, Qt::IntersectClip);
        p_.setFont(font);
        p_.setPen(Rgb(c.ForeColor));
        layout.draw(&p_, QPointF(r.left(), r.top() + std::max<qreal>(0, (r.height() - height) / 2)));
    }

    void DrawList(const Control& c, const QRectF& r) {
        if (!HasArea(r)) return;
        if (c.BackColor) p_.fillRect(r, Rgb(*c.BackColor));
        p_.setClipRect(r, Qt::IntersectClip);
        const ListLayout layout = LayOutList(c);
        const QFont font = ControlFont(c);
        p_.setFont(font);
        p_.setPen(Rgb(c.ForeColor));
        const QFontMetricsF metrics(font, p_.device());
        // The characters' em box (0.88 of it above the baseline, as the CJK faces draw it)
        // stands in the middle of each line, clear of the lines above and below.
        const qreal em = font.pixelSize();
        const QRectF lines = layout.Lines;
        const qreal slot = std::min(layout.LineHeight, lines.height());  // a one-line strip
        const qreal baseline = std::round((slot - em) / 2 + 0.88 * em);
        p_.save();
        p_.setClipRect(lines, Qt::IntersectClip);
        // Whole lines only, as the toolkit's list shows them; no half line at the bottom.
        const std::size_t end = std::min(c.Items.size(), static_cast<std::size_t>(layout.Top) +
                                                             static_cast<std::size_t>(layout.Rows));
        qreal y = lines.top();
        for (std::size_t i = static_cast<std::size_t>(layout.Top); i < end;
             ++i, y += layout.LineHeight) {
            QString text = ListText(c.Items[i]);
            const qreal room = lines.width() - 1;
            qreal wide = metrics.horizontalAdvance(text);
            // Leading blanks that do not fit go first (a right-aligned number stays at the
            // right edge); a line still too long is narrowed to fit rather than cut off.
            while (wide > room && text.startsWith(QChar(0x2002))) {
                text.remove(0, 1);
                wide = metrics.horizontalAdvance(text);
            }
            const qreal squeeze = wide > room && wide > 0 ? room / wide : 1;
            p_.save();
            // The selected item stands out as the toolkit's lists show it.
            if (static_cast<int>(i) == c.ListIndex) {
                p_.fillRect(QRectF(lines.left(), y, lines.width(), layout.LineHeight), kSelection);
                p_.setPen(Qt::white);
            }
            p_.translate(lines.left(), y + baseline);
            p_.scale(squeeze, 1);
            p_.drawText(QPointF(0, 0), text);
            p_.restore();
        }
        p_.restore();
        if (layout.Scrolls) DrawScrollBar(layout);
    }

    void DrawScrollBar(const ListLayout& l) {
        p_.fillRect(l.Bar, kBarTrack);
        p_.fillRect(l.Up.adjusted(1, 1, -1, -1), kBarParts);
        p_.fillRect(l.Down.adjusted(1, 1, -1, -1), kBarParts);
        p_.fillRect(l.Thumb.adjusted(2, 0, -2, 0), kBarParts);
        p_.save();
        p_.setRenderHint(QPainter::Antialiasing, true);
        p_.setPen(Qt::NoPen);
        p_.setBrush(kBarArrow);
        const auto arrow = [&](const QRectF& box, qreal dir) {
            const QPointF m = box.center();
            const qreal w = box.width() * 0.28, h = box.height() * 0.18 * dir;
            const QPointF tri[] = {{m.x() - w, m.y() + h}, {m.x() + w, m.y() + h},
                                   {m.x(), m.y() - h}};
            p_.drawPolygon(tri, 3);
        };
        arrow(l.Up, 1);
        arrow(l.Down, -1);
        p_.restore();
    }

    void DrawTextBox(const Control& c, const QRectF& r) {
        if (!HasArea(r)) return;
        p_.fillRect(r, c.BackColor ? Rgb(*c.BackColor) : QColor(Qt::white));
        p_.setPen(QColor(0x7A, 0x7A, 0x7A));
        p_.drawRect(r.adjusted(0, 0, -1, -1));
        p_.setFont(ControlFont(c));
        p_.setPen(Rgb(c.ForeColor));
        p_.setClipRect(r, Qt::IntersectClip);
        p_.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter, Text(c.Caption));
    }

    void DrawWeb(const Control& c, const QRectF& r) {
        // No web engine here: the panel shows where the page would be and which page it is.
        if (!HasArea(r)) return;
        p_.fillRect(r, QColor(0xF2, 0xF2, 0xF2));
        p_.setPen(QPen(QColor(0x88, 0x88, 0x88), 1, Qt::DashLine));
        p_.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
        QFont font(kTableFontFamily);
        font.setPixelSize(11);
        p_.setFont(font);
        p_.setPen(QColor(0x55, 0x55, 0x55));
        const QString url = c.Caption.empty() ? QStringLiteral("about:blank") : Text(c.Caption);
        const QString shown =
            QFontMetricsF(font, p_.device())
                .elidedText(url, Qt::ElideMiddle, std::max<qreal>(r.width() - 8, 0));
        p_.drawText(r, Qt::AlignCenter, shown);
    }

    void DrawShape(const Control& c, const QRectF& r) {
        if (!HasArea(r)) return;
        if (c.BackColor) p_.fillRect(r, Rgb(*c.BackColor));
        p_.setPen(Rgb(c.ForeColor));
        p_.drawRect(r.adjusted(0, 0, -1, -1));
    }

    void DrawFrame() {
        // The frame picture is the Skin control's, or the lacquer frame drawn in code.
        const int skinPicture = SkinPicture(form_, pictures_);
        const QPixmap* skin = skinPicture >= 0 ? pictures_.Get(skinPicture) : nullptr;
        // Our own frame (the code's, or the frame picture's recipe) is drawn for the device.
        if (dense_ && (skinPicture < 0 || (skinPicture == 702 && pictures_.HasRecipe(702))))
            skin = &pictures_.Skin(ratio_);
        if (!skin) skin = &pictures_.Skin();
        // The pieces are cut from the picture's own pixels.
        const qreal cut = skin->devicePixelRatio();
        const int w = static_cast<int>(std::lround(form_.Width * kTwipsPerPixel));
        const int h = static_cast<int>(std::lround(form_.Height * kTwipsPerPixel));
        p_.save();
        p_.setRenderHint(QPainter::SmoothPixmapTransform, false);
        for (const FramePiece& f : FramePieces(w, h)) {
            const QRectF dest(f.DestX / kTwipsPerPixel, f.DestY / kTwipsPerPixel,
                              f.DestW / kTwipsPerPixel, f.DestH / kTwipsPerPixel);
            const QRectF src(f.SrcX * cut / kTwipsPerPixel, f.SrcY * cut / kTwipsPerPixel,
                             f.SrcW * cut / kTwipsPerPixel, f.SrcH * cut / kTwipsPerPixel);
            if (HasArea(dest)) p_.drawPixmap(dest, *skin, src);
        }
        p_.restore();
    }

    QPainter& p_;
    const Form& form_;
    PictureCache& pictures_;
    const RenderOptions& options_;
    const QRegion* only_ = nullptr;
    // Where each control was drawn at the tracker's last look, when that look is of these
    // controls in this order: no bounds worked out again for every control at each paint.
    const DirtyTracker* lastLook_;
    std::vector<std::size_t> nested_;  // the controls inside a container, by place in drawing order
    bool covered_ = false;             // the table surface hides the form's own background
    qreal ratio_ = 1;                  // device pixels per form pixel
    bool dense_ = false;               // ratio_ is not 1: pictures are drawn for the device
};

uint64_t Mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

uint64_t Bits(float f) {
    uint32_t u = 0;
    static_assert(sizeof u == sizeof f);
    std::memcpy(&u, &f, sizeof u);
    return u;
}

uint64_t HashOf(const std::string& s) {
    return std::hash<std::string>{}(s);
}

// Everything a control's own drawing depends on besides the pixels it covers.
uint64_t ContentOf(const Control& c, PictureCache& pictures) {
    uint64_t h = static_cast<uint64_t>(c.Kind);
    for (float f : {c.Left, c.Top, c.Width, c.Height, c.FontSize, c.FitFontSize}) h = Mix(h, Bits(f));
    h = Mix(h, c.Picture ? static_cast<uint64_t>(*c.Picture) + 1 : 0);
    h = Mix(h, c.Picture && pictures.IsPlaceholder(*c.Picture));
    h = Mix(h, (c.Stretch ? 1u : 0u) | (c.FontBold ? 2u : 0u) | (c.BackColor ? 4u : 0u));
    h = Mix(h, (static_cast<uint64_t>(c.ForeColor) << 32) | c.BackColor.value_or(0));
    h = Mix(h, static_cast<uint64_t>(c.Alignment));
    h = Mix(h, HashOf(c.Caption));
    h = Mix(h, HashOf(c.FontName));
    if (c.Kind == ControlKind::ListBox) {
        h = Mix(h, (static_cast<uint64_t>(static_cast<uint32_t>(c.TopIndex)) << 32) |
                       static_cast<uint32_t>(c.ListIndex));
        h = Mix(h, c.Items.size());
        for (const std::string& item : c.Items) h = Mix(h, HashOf(item));
    }
    return h;
}

// Marks the controls whose drawing order against some other control changed: all but one
// longest run of them that kept their old order. `oldAt` gives, by new position, each
// control's old position (-1 for a control new to the order, which is not marked); the result
// is by new position.
std::vector<bool> Reordered(const std::vector<int>& oldAt) {
    std::vector<int> seq;          // old positions, in the new order
    std::vector<std::size_t> who;  // their new positions
    for (std::size_t i = 0; i < oldAt.size(); ++i)
        if (oldAt[i] >= 0) seq.push_back(oldAt[i]), who.push_back(i);
    // Longest increasing subsequence: tails_[k] ends the best run of length k + 1.
    std::vector<int> tails, tailAt, prev(seq.size(), -1);
    for (std::size_t i = 0; i < seq.size(); ++i) {
        const auto pos = std::lower_bound(tails.begin(), tails.end(), seq[i]) - tails.begin();
        if (pos > 0) prev[i] = tailAt[static_cast<std::size_t>(pos - 1)];
        if (static_cast<std::size_t>(pos) == tails.size())
            tails.push_back(seq[i]), tailAt.push_back(static_cast<int>(i));
        else
            tails[static_cast<std::size_t>(pos)] = seq[i], tailAt[static_cast<std::size_t>(pos)] = static_cast<int>(i);
    }
    std::vector<bool> kept(seq.size(), false);
    for (int i = tailAt.empty() ? -1 : tailAt.back(); i >= 0; i = prev[static_cast<std::size_t>(i)])
        kept[static_cast<std::size_t>(i)] = true;
    std::vector<bool> moved(oldAt.size(), false);
    for (std::size_t i = 0; i < who.size(); ++i)
        if (!kept[i]) moved[who[i]] = true;
    return moved;
}

}  // namespace

ListLayout LayOutList(const Control& c) {
    ListLayout l;
    const QRectF r = RectOf(c);
    l.LineHeight = ListLineHeight(ControlFont(c));
    l.Rows = std::max(1, static_cast<int>(std::floor(r.height() / l.LineHeight)));
    const int count = static_cast<int>(c.Items.size());
    // A one-line message strip is too small for a bar; it shows the line it is told to.
    l.Scrolls = count > l.Rows && r.width() > 2 * kScrollBarWidth && r.height() >= 2 * kScrollBarWidth;
    l.MaxTop = std::max(0, count - l.Rows);
    l.Top = std::clamp(c.TopIndex, 0, l.MaxTop);
    l.Lines = r.adjusted(2, 0, -2, 0);
    if (!l.Scrolls) return l;
    l.Lines.setRight(r.right() - kScrollBarWidth - 2);
    l.Bar = QRectF(r.right() - kScrollBarWidth, r.top(), kScrollBarWidth, r.height());
    const qreal arrow = std::min(kScrollBarWidth, r.height() / 3);
    l.Up = QRectF(l.Bar.left(), l.Bar.top(), kScrollBarWidth, arrow);
    l.Down = QRectF(l.Bar.left(), l.Bar.bottom() - arrow, kScrollBarWidth, arrow);
    const qreal track = l.Down.top() - l.Up.bottom();
    const qreal thumb = std::clamp(track * l.Rows / count, std::min<qreal>(10, track), track);
    const qreal at = l.MaxTop > 0 ? (track - thumb) * l.Top / l.MaxTop : 0;
    l.Thumb = QRectF(l.Bar.left(), l.Up.bottom() + at, kScrollBarWidth, thumb);
    return l;
}

int ListItemAt(const Control& c, float formX, float formY) {
    const ListLayout l = LayOutList(c);
    const QPointF at(formX, formY);
    if (!RectOf(c).contains(at) || l.Bar.contains(at)) return -1;
    const int row = static_cast<int>(std::floor((formY - l.Lines.top()) / l.LineHeight));
    const int item = l.Top + row;
    return row < l.Rows && item < static_cast<int>(c.Items.size()) ? item : -1;
}

QString FontFamilyFor(const std::string& faceName) {
    if (faceName == "宋体") return QStringLiteral("Noto Serif CJK SC");
    return QString::fromLatin1(kTableFontFamily);
}

QFont ControlFont(const Control& c) {
    QFont font(FontFamilyFor(c.FontName));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(c.FontSize * 96.0f / 72.0f))));
    font.setBold(c.FontBold);
    return font;
}

QFont ControlFont(const Control& c, qreal scale) {
    QFont font = ControlFont(c);
    if (std::abs(scale - 1.0) > 1e-6)
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * scale))));
    return font;
}

void PaintForm(QPainter& painter, const Form& form, PictureCache& pictures,
               const RenderOptions& options, const QRegion* only, const DirtyTracker* lastLook) {
    // Pixels cut by a region of several rectangles are painted span by span, and Qt's raster
    // engine hands tall spans of pictures to worker threads, waking them several times a frame.
    // One rectangle at a time, each picture is one plain copy instead; a region in many pieces
    // (a deal, a hand laid down) is still painted in one go, or the walk would cost more.
    // At a table scale the form's pixels are that many of the painter's: the region and every
    // control stay in the form's own coordinates.
    painter.save();
    if (std::abs(options.Scale - 1.0) > 1e-6) painter.scale(options.Scale, options.Scale);
    Painter formPainter(painter, form, pictures, options, lastLook);
    if (only && only->rectCount() > 1 && only->rectCount() <= kMostPiecesOneByOne) {
        for (const QRect& piece : *only) {
            const QRegion alone(piece);
            painter.save();
            painter.setClipRect(piece, Qt::IntersectClip);
            formPainter.Run(&alone);
            painter.restore();
        }
        painter.restore();
        return;
    }
    painter.save();
    formPainter.Run(only);
    painter.restore();
    painter.restore();
}

namespace {

// QRectF's intersection, written out for the rectangles of controls (never of negative size),
// since every look at the form takes several for each control; others go to QRectF's own.
QRectF Intersected(const QRectF& a, const QRectF& b) {
    if (a.width() < 0 || a.height() < 0 || b.width() < 0 || b.height() < 0) return a & b;
    const qreal l = std::max(a.left(), b.left()), r = std::min(a.right(), b.right());
    const qreal t = std::max(a.top(), b.top()), bottom = std::min(a.bottom(), b.bottom());
    if (!(l < r) || !(t < bottom)) return {};
    return QRectF(l, t, r - l, bottom - t);
}

// QRectF::toAlignedRect of a rectangle inside the form.
QRect AlignedInForm(const QRectF& r) {
    const int left = static_cast<int>(std::floor(r.left())), top = static_cast<int>(std::floor(r.top()));
    const int right = static_cast<int>(std::ceil(r.right())), bottom = static_cast<int>(std::ceil(r.bottom()));
    return QRect(left, top, right - left, bottom - top);
}

}  // namespace

QRect DrawnBounds(const Control& c, const Form& form, PictureCache& pictures) {
    if (!c.Shown()) return {};
    QRectF clip(0, 0, form.Width, form.Height);
    for (const Control* p = c.Parent; p; p = p->Parent) clip = Intersected(clip, RectOf(*p));
    if (clip.isEmpty()) return {};
    const QRectF r = RectOf(c);
    QRectF drawn = r;
    if (c.Kind == ControlKind::Label && !HasArea(r)) {
        drawn = clip;  // as large as its text, which may be anywhere to the right and below
    } else if ((c.Kind == ControlKind::Picture || c.Kind == ControlKind::Image) && c.Picture) {
        // Where the picture is not cut to the control nor drawn for its size, it covers its own
        // size from the control's corner.
        const bool area = HasArea(r);
        const bool placeholder = pictures.IsPlaceholder(*c.Picture);
        const bool cut = area && (c.Kind == ControlKind::Picture || c.Stretch || placeholder);
        if (!cut && !(IsTableSurface(c) && placeholder))
            if (const QPixmap* pm = pictures.Get(*c.Picture))
                drawn = drawn.united(QRectF(r.topLeft(), QSizeF(pm->size())));
    }
    drawn = Intersected(drawn, clip);
    if (drawn.isEmpty()) return {};
    // A pixel of margin for edges that antialiasing or rounding reaches.
    return AlignedInForm(drawn).adjusted(-1, -1, 1, 1);
}

bool DirtyTracker::Current(const Form& form) const {
    const std::vector<Control*>& order = form.Controls();
    return !first_ && form.Revision == revision_ && order.size() == order_.size() &&
           std::equal(order_.begin(), order_.end(), order.begin());
}

QRegion DirtyTracker::Changes(const Form& form, PictureCache& pictures,
                              const RenderOptions& options) {
    FormLook now;
    now.W = static_cast<int>(std::lround(form.Width));
    now.H = static_cast<int>(std::lround(form.Height));
    now.Picture = form.Picture.value_or(-1);
    now.PicturePlaceholder = form.Picture && pictures.IsPlaceholder(*form.Picture);
    now.FramePainted = options.FramePainted;
    if (options.FramePainted) now.Skin = SkinPicture(form, pictures);
    now.DrawTextBoxes = options.DrawTextBoxes;
    now.Background = options.Background.rgba();
    now.HasRim = options.Rim.has_value();
    now.Rim = options.Rim ? options.Rim->rgba() : 0;

    const std::vector<Control*>& order = form.Controls();
    const bool all = first_ || !(now == form_);
    // Most looks find the controls as the last one left them: the looks are kept in drawing
    // order, and only a changed order (a control raised or lowered, or new ones) is matched
    // by control.
    const bool sameOrder = order.size() == order_.size() && std::equal(order_.begin(), order_.end(), order.begin());
    std::vector<bool> moved;  // by position; empty when nothing moved
    if (!sameOrder) {
        std::unordered_map<const Control*, int> was;
        was.reserve(order_.size());
        for (std::size_t i = 0; i < order_.size(); ++i) was.emplace(order_[i], static_cast<int>(i));
        // A control new to the form had no look: all of it is dirty.
        std::vector<int> oldAt(order.size(), -1);
        std::vector<Look> last(order.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            if (auto it = was.find(order[i]); it != was.end())
                oldAt[i] = it->second, last[i] = looks_[static_cast<std::size_t>(it->second)];
        if (!all) moved = Reordered(oldAt);
        looks_ = std::move(last);
    }

    QRegion dirty;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Control* c = order[i];
        Look look;
        look.Bounds = DrawnBounds(*c, form, pictures);
        if (!look.Bounds.isEmpty()) look.Content = ContentOf(*c, pictures);
        Look& last = looks_[i];
        if (!all && (last.Bounds != look.Bounds || last.Content != look.Content ||
                     (i < moved.size() && moved[i]))) {
            dirty += last.Bounds;
            dirty += look.Bounds;
        }
        last = look;
    }
    order_.assign(order.begin(), order.end());
    revision_ = form.Revision;
    form_ = now;
    if (all) {
        first_ = false;
        return QRegion(0, 0, std::max(1, now.W), std::max(1, now.H));
    }
    return dirty;
}

QImage RenderForm(const Form& form, PictureCache& pictures, const RenderOptions& options,
                  qreal devicePixelRatio) {
    const qreal scale = options.Scale > 0 ? options.Scale : 1;
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1;
    const int w = std::max(1, static_cast<int>(std::lround(form.Width * scale * dpr)));
    const int h = std::max(1, static_cast<int>(std::lround(form.Height * scale * dpr)));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (std::abs(dpr - 1.0) > 1e-6) image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PaintForm(painter, form, pictures, options);
    painter.end();
    return image;
}

QImage RenderForm(const Form& form, const RenderOptions& options) {
    PictureCache pictures;
    return RenderForm(form, pictures, options);
}

}  // namespace tg
