#include "platform/form_renderer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "app/startup.h"
#include "platform/picture_cache.h"
#include "ui/form_model.h"

namespace tg {

namespace {

constexpr float kTwipsPerPixel = 15.0f;

QColor Rgb(uint32_t rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

QString Text(const std::string& s) {
    return QString::fromStdString(s);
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

// A list line is a little taller than the characters on it.
qreal ListLineHeight(const QFont& font) {
    return std::max(1.0, std::round(font.pixelSize() * 1.1));
}

class Painter {
  public:
    Painter(QPainter& p, const Form& form, PictureCache& pictures, const RenderOptions& options)
        : p_(p), form_(form), pictures_(pictures), options_(options) {
        for (Control* c : form.Controls()) children_[c->Parent].push_back(c);
    }

    void Run() {
        const QRectF all(0, 0, form_.Width, form_.Height);
        p_.fillRect(all, options_.Background);
        if (form_.Picture) DrawPictureAt(*form_.Picture, all, false, true);
        if (options_.FramePainted) DrawFrame();
        DrawChildren(nullptr, all);
    }

  private:
    void DrawChildren(const Control* parent, const QRectF& clip) {
        auto it = children_.find(parent);
        if (it == children_.end()) return;
        for (const Control* c : it->second) {
            if (!c->Visible) continue;
            p_.save();
            p_.setClipRect(clip, Qt::IntersectClip);
            DrawControl(*c);
            p_.restore();
            if (children_.count(c)) DrawChildren(c, clip.intersected(RectOf(*c)));
        }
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

    bool IsTableSurface(const Control& c) const {
        return c.Parent == nullptr && c.Kind == ControlKind::Picture && c.Name == "Pic1";
    }

    void DrawPictureControl(const Control& c, const QRectF& r) {
        if (c.BackColor) p_.fillRect(r, Rgb(*c.BackColor));
        // The table surface keeps its felt until a real background picture exists.
        if (IsTableSurface(c) && (!c.Picture || pictures_.IsPlaceholder(*c.Picture))) {
            if (HasArea(r)) p_.drawPixmap(r.topLeft(), pictures_.Felt(r.size().toSize()));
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
            if (HasArea(r)) {
                p_.drawPixmap(r.topLeft(), pictures_.Placeholder(number, r.size().toSize()));
            } else if (const QPixmap* pm = pictures_.Get(number)) {
                p_.drawPixmap(r.topLeft(), *pm);
            }
            return;
        }
        const QPixmap* pm = pictures_.Get(number);
        if (!pm) return;
        if ((stretch || fill) && HasArea(r))
            p_.drawPixmap(r, *pm, QRectF(pm->rect()));
        else
            p_.drawPixmap(r.topLeft(), *pm);
    }

    void DrawLabel(const Control& c, const QRectF& r) {
        if (c.BackColor && HasArea(r)) p_.fillRect(r, Rgb(*c.BackColor));
        if (c.Caption.empty()) return;
        const QFont font = ControlFont(c);
        p_.setFont(font);
        p_.setPen(Rgb(c.ForeColor));
        const qreal shift = TopShift(font, p_.device());
        if (HasArea(r)) {
            p_.setClipRect(r, Qt::IntersectClip);
            p_.drawText(r.adjusted(0, -shift, 0, 0),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, Text(c.Caption));
        } else {
            // A label without a size of its own is as large as its text.
            p_.drawText(QRectF(r.topLeft() - QPointF(0, shift), QSizeF(1e5, 1e5)),
                        Qt::AlignLeft | Qt::AlignTop, Text(c.Caption));
        }
    }

    void DrawList(const Control& c, const QRectF& r) {
        if (!HasArea(r)) return;
        if (c.BackColor) p_.fillRect(r, Rgb(*c.BackColor));
        const QFont font = ControlFont(c);
        p_.setFont(font);
        p_.setPen(Rgb(c.ForeColor));
        p_.setClipRect(r, Qt::IntersectClip);
        const qreal line = ListLineHeight(font);
        const qreal shift = TopShift(font, p_.device());
        qreal y = r.top();
        for (std::size_t i = static_cast<std::size_t>(std::max(c.TopIndex, 0));
             i < c.Items.size() && y < r.bottom(); ++i, y += line)
            p_.drawText(QRectF(r.left() + 2, y - shift, r.width() - 4, line + shift),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Text(c.Items[i]));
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
        const QPixmap* skin = nullptr;
        for (const Control* c : form_.Controls())
            if (c->Parent == nullptr && c->Name == "Skin" && c->Picture &&
                !pictures_.IsPlaceholder(*c->Picture))
                skin = pictures_.Get(*c->Picture);
        if (!skin) skin = &pictures_.Skin();
        const int w = static_cast<int>(std::lround(form_.Width * kTwipsPerPixel));
        const int h = static_cast<int>(std::lround(form_.Height * kTwipsPerPixel));
        p_.save();
        p_.setRenderHint(QPainter::SmoothPixmapTransform, false);
        for (const FramePiece& f : FramePieces(w, h)) {
            const QRectF dest(f.DestX / kTwipsPerPixel, f.DestY / kTwipsPerPixel,
                              f.DestW / kTwipsPerPixel, f.DestH / kTwipsPerPixel);
            const QRectF src(f.SrcX / kTwipsPerPixel, f.SrcY / kTwipsPerPixel,
                             f.SrcW / kTwipsPerPixel, f.SrcH / kTwipsPerPixel);
            if (HasArea(dest)) p_.drawPixmap(dest, *skin, src);
        }
        p_.restore();
    }

    QPainter& p_;
    const Form& form_;
    PictureCache& pictures_;
    const RenderOptions& options_;
    std::unordered_map<const Control*, std::vector<const Control*>> children_;
};

}  // namespace

QFont ControlFont(const Control& c) {
    QFont font(kTableFontFamily);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(c.FontSize * 96.0f / 72.0f))));
    font.setBold(c.FontBold);
    return font;
}

void PaintForm(QPainter& painter, const Form& form, PictureCache& pictures,
               const RenderOptions& options) {
    painter.save();
    Painter(painter, form, pictures, options).Run();
    painter.restore();
}

QImage RenderForm(const Form& form, PictureCache& pictures, const RenderOptions& options) {
    const int w = std::max(1, static_cast<int>(std::lround(form.Width)));
    const int h = std::max(1, static_cast<int>(std::lround(form.Height)));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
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
