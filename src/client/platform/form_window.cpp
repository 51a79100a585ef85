#include "platform/form_window.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QImage>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "platform/picture_cache.h"

namespace tg {

FormWindow::FormWindow(Form& form, PictureCache& pictures, QWidget* owner)
    : FormWidget(form, pictures, owner, Qt::Tool | Qt::FramelessWindowHint) {
    setWindowTitle(QString::fromStdString(form.Caption));
    ApplyFlags();
}

FormWindow::~FormWindow() = default;

RenderOptions FormWindow::BoardOptions() {
    RenderOptions options;
    options.DrawTextBoxes = false;
    // Light paper, so the lists' black and red text reads as it was chosen to.
    options.Background = QColor(0xF7, 0xF1, 0xE1);
    options.Rim = QColor(0x8C, 0x7B, 0x5A);
    return options;
}

RenderOptions FormWindow::Options() const {
    RenderOptions options = BoardOptions();
    options.Scale = scale_;
    // The outline is the picture's own.
    if (form_.ShapedByPicture) options.Rim.reset();
    return options;
}

FormWindow::WindowFields FormWindow::Fields() const {
    return {form_.Visible, form_.Left,    form_.Top,     form_.Width,
            form_.Height,  form_.Topmost, form_.Opacity, form_.Caption};
}

bool FormWindow::Due() const {
    return FormWidget::Due() || Fields() != seen_;
}

void FormWindow::Apply() {
    applying_ = true;
    const WindowFields was = seen_;
    seen_ = Fields();
    const qreal opacity = std::clamp(form_.Opacity, 0, 255) / 255.0;
    if (std::abs(windowOpacity() - opacity) > 0.001) setWindowOpacity(opacity);
    // A fading window changes its opacity many times a second and nothing else: the window
    // system blends it, with no repaint and no new outline.
    WindowFields faded = was;
    faded.Opacity = seen_.Opacity;
    if (applied_ && form_.Revision == appliedRevision_ && faded == seen_) {
        applying_ = false;
        return;
    }
    applied_ = true;
    appliedRevision_ = form_.Revision;
    ApplyFlags();
    if (form_.Width > 0 && form_.Height > 0) {
        // The table scale times the form's place and size, as the table window has them.
        const QRect want(WindowPixels(form_.Left), WindowPixels(form_.Top), WindowPixels(form_.Width),
                         WindowPixels(form_.Height));
        if (geometry() != want) setGeometry(want);
    }
    ApplyShape();
    FormWidget::Apply();
    // A dialog takes the keyboard when it comes up; a board leaves it with the table, and so
    // does a bubble, however high it stands.
    setAttribute(Qt::WA_ShowWithoutActivating, !form_.Topmost || form_.ShapedByPicture);
    if (form_.Visible && !isVisible()) {
        handBack_ = form_.ShapedByPicture ? QApplication::activeWindow() : nullptr;
        show();
        raise();
    } else if (!form_.Visible && isVisible()) {
        hide();
    }
    applying_ = false;
}

void FormWindow::ApplyFlags() {
    // Changing a flag hides the window; Apply shows it again.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) != form_.Topmost)
        setWindowFlag(Qt::WindowStaysOnTopHint, form_.Topmost);
    if (windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus) != form_.ShapedByPicture) {
        setWindowFlag(Qt::WindowDoesNotAcceptFocus, form_.ShapedByPicture);
        setFocusPolicy(form_.ShapedByPicture ? Qt::NoFocus : Qt::StrongFocus);
    }
}

void FormWindow::ApplyShape() {
    const QSize size(WindowPixels(form_.Width), WindowPixels(form_.Height));
    if (!form_.ShapedByPicture || !form_.Picture || size.isEmpty()) {
        if (shapedBy_) clearMask();
        shapedBy_.reset();
        return;
    }
    const std::pair<int, QSize> by{*form_.Picture, size};
    if (shapedBy_ == by) return;
    const QPixmap* picture = pictures_.Get(*form_.Picture);
    if (!picture || picture->isNull()) return;
    shapedBy_ = by;
    // The picture fills the window as the renderer stretches it; what has its top-left
    // pixel's colour is outside.
    QImage image = picture->toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.size() != size) image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QImage inside = image.createMaskFromColor(image.pixel(0, 0), Qt::MaskInColor);
    setMask(QRegion(QBitmap::fromImage(inside)));
}

void FormWindow::MoveModel(QPoint to) {
    if (WindowPixels(form_.Left) == to.x() && WindowPixels(form_.Top) == to.y()) return;
    const QPointF onForm = ToForm(QPointF(to));
    form_.Left = static_cast<float>(onForm.x());
    form_.Top = static_cast<float>(onForm.y());
    form_.Touch();
    seen_ = Fields();
}

bool FormWindow::PressedOnForm(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return false;
    // The window system moves the window where it can; moveEvent tells the form.
    if (QWindow* handle = windowHandle(); handle && handle->startSystemMove()) return true;
    dragging_ = true;
    dragFrom_ = event->globalPosition();
    formFrom_ = ToWindow(QPointF(form_.Left, form_.Top));
    return true;
}

bool FormWindow::DragMove(QMouseEvent* event) {
    if (!dragging_) return false;
    const QPointF to = formFrom_ + (event->globalPosition() - dragFrom_);
    const QPoint corner(static_cast<int>(std::lround(to.x())),
                        static_cast<int>(std::lround(to.y())));
    MoveModel(corner);
    applying_ = true;
    move(corner);
    applying_ = false;
    return true;
}

bool FormWindow::DragEnd() {
    if (!dragging_) return false;
    dragging_ = false;
    return true;
}

bool FormWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && form_.ShapedByPicture && handBack_ &&
        handBack_ != this && handBack_->isVisible())
        handBack_->activateWindow();
    return FormWidget::event(event);
}

void FormWindow::moveEvent(QMoveEvent* event) {
    FormWidget::moveEvent(event);
    // Moved by the window system (a drag, the window manager's placement): the form follows.
    if (!applying_ && !dragging_ && isVisible()) MoveModel(pos());
}

void FormWindow::closeEvent(QCloseEvent* event) {
    // Only the core closes its windows.
    event->ignore();
}

}  // namespace tg
