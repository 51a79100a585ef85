#include "platform/main_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QWindow>
#include <xcb/xcb.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/forms.h"

namespace tg {

namespace {

QRect PixelRect(float l, float t, float w, float h) {
    return QRect(static_cast<int>(std::lround(l)), static_cast<int>(std::lround(t)),
                 static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)));
}

WindowState StateOf(const QWidget& w) {
    if (w.isMinimized()) return WindowState::Minimised;
    if (w.isMaximized()) return WindowState::Maximised;
    return WindowState::Normal;
}

// Whether anybody manages the X display's windows: a window manager owns the display's
// WM_S<screen> selection. Without one nobody turns a window into an icon. Anything but an X
// display (offscreen) minimises windows itself.
bool WindowManagerRuns() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return true;
    int screen = 0;
    if (const char* display = std::getenv("DISPLAY"))
        if (const char* dot = std::strrchr(display, '.'); dot && std::strchr(dot, ':') == nullptr)
            screen = std::atoi(dot + 1);
    const std::string name = "WM_S" + std::to_string(screen);
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    if (!atom) return true;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
    std::free(atom);
    if (!owner) return true;
    const bool managed = owner->owner != XCB_NONE;
    std::free(owner);
    return managed;
}

}  // namespace

MainWindow::MainWindow(MainFormView& view, PictureCache& pictures,
                       std::function<bool()> framePainted)
    : FormWidget(view.form, pictures, nullptr, Qt::Window | Qt::FramelessWindowHint),
      framePainted_(std::move(framePainted)) {
    // The form paints its own frame and title bar, so the real window has none.
    clock_.start();
}

MainWindow::~MainWindow() = default;

void MainWindow::Apply() {
    applying_ = true;
    if (form_.Width > 0 && form_.Height > 0) {
        // The form's place and size are the logical screen's: the table scale times them.
        const QRect want = PixelRect(form_.Left * scale_, form_.Top * scale_, form_.Width * scale_,
                                     form_.Height * scale_);
        if (geometry() != want) setGeometry(want);
    }
    // The window goes to the window system with its place and title before its contents are
    // looked at: nothing is painted before the event loop runs again, and by then the look is
    // complete, so the first picture is whole, while the window appears that much sooner.
    ApplyTitle();
    ApplyWindowState();
    FormWidget::Apply();
    applying_ = false;
    // What the window system reports about the real window comes to its QWindow.
    if (QWindow* handle = windowHandle(); handle && handle != watchedWindow_) {
        handle->installEventFilter(this);
        watchedWindow_ = handle;
    }
}

RenderOptions MainWindow::Options() const {
    RenderOptions options = FormWidget::Options();
    options.FramePainted = framePainted_ && framePainted_();
    return options;
}

void MainWindow::ApplyWindowState() {
    if (!form_.Visible) {
        withdrawn_ = false;
        if (isVisible()) hide();
        return;
    }
    if (withdrawn_) {
        if (form_.State == WindowState::Minimised) return;
        withdrawn_ = false;  // and shown again below, in the state the model asks for
    }
    if (form_.State == WindowState::Minimised && !(isVisible() && StateOf(*this) == form_.State)) {
        // The table minimises itself to hand the screen to the lobby (which it asks to come
        // up at the same moment), or to play on by itself out of sight. It stands back at
        // once, so that the lobby is in front of it even where the window manager lets a
        // window that nobody clicked come up no further than behind the active one. And
        // where no window manager runs (a bare X server, as scripts/play's virtual display),
        // nobody would make it an icon: it leaves the screen itself until it is wanted again.
        if (isVisible()) lower();
        if (!WindowManagerRuns()) {
            if (isVisible()) hide();
            withdrawn_ = true;
            return;
        }
    }
    if (isVisible() && StateOf(*this) == form_.State) return;
    const bool appearing = !isVisible();
    // Only a change of an existing window goes to the window system and is reported back.
    const QWindow* handle = windowHandle();
    if (handle && handle->handle() && StateOf(*this) != form_.State)
        requested_.push_back({form_.State, clock_.elapsed()});
    switch (form_.State) {
        case WindowState::Minimised:
            showMinimized();
            break;
        case WindowState::Maximised:
            showMaximized();
            break;
        case WindowState::Normal:
            showNormal();
            break;
    }
    // The X connection sends its requests when the event loop next waits; a window coming up
    // is sent at once, so that it appears while its contents are still being looked at.
    // Other platforms (offscreen) have no X connection.
    if (appearing)
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>(); x11 && x11->connection())
            xcb_flush(x11->connection());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange) {
        const Qt::WindowStates s = static_cast<QWindow*>(watched)->windowStates();
        OnReportedState(s & Qt::WindowMinimized   ? WindowState::Minimised
                        : s & Qt::WindowMaximized ? WindowState::Maximised
                                                  : WindowState::Normal);
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::OnReportedState(WindowState reported) {
    // Our requests are reported within a moment; older ones are not waited for any more.
    constexpr qint64 kReportedWithinMs = 1000;
    while (!requested_.empty() && clock_.elapsed() - requested_.front().AtMs > kReportedWithinMs)
        requested_.pop_front();
    for (auto it = requested_.begin(); it != requested_.end(); ++it) {
        if (it->State != reported) continue;
        requested_.erase(requested_.begin(), it + 1);
        // The report of a request the model has moved on from, with no later request of
        // ours still to be reported: ask again for what the model says now.
        if (requested_.empty() && reported != form_.State) synced_ = false;
        return;
    }
    if (!form_.Visible || reported == form_.State) return;
    // The user (or the window manager) changed the real window: the model follows.
    form_.State = reported;
    form_.Touch();
    seenRevision_ = form_.Revision;
    if (OnWindowStateChanged) OnWindowStateChanged(reported);
}

bool MainWindow::MoveRequested(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return false;
    if (QWindow* handle = windowHandle(); handle && handle->startSystemMove()) return true;
    dragging_ = true;
    dragFrom_ = event->globalPosition();
    formFrom_ = ToWindow(QPointF(form_.Left, form_.Top));
    setCursor(Qt::SizeAllCursor);
    return true;
}

bool MainWindow::DragMove(QMouseEvent* event) {
    if (!dragging_) return false;
    const QPointF to = formFrom_ + (event->globalPosition() - dragFrom_);
    const QPoint corner(static_cast<int>(std::lround(to.x())), static_cast<int>(std::lround(to.y())));
    const QPointF onForm = ToForm(QPointF(corner));
    form_.Left = static_cast<float>(onForm.x());
    form_.Top = static_cast<float>(onForm.y());
    form_.Touch();
    applying_ = true;
    move(corner);
    applying_ = false;
    return true;
}

bool MainWindow::DragEnd() {
    if (!dragging_) return false;
    dragging_ = false;
    unsetCursor();
    return true;
}

void MainWindow::moveEvent(QMoveEvent* event) {
    FormWidget::moveEvent(event);
    // Moved by the window system (a drag on the title strip): the form follows, so that what
    // the core centres on the table lands on the window where it now is.
    if (applying_ || dragging_ || !isVisible() || isMinimized()) return;
    const QPoint at = pos();
    if (std::lround(form_.Left * scale_) == at.x() && std::lround(form_.Top * scale_) == at.y()) return;
    const QPointF onForm = ToForm(QPointF(at));
    form_.Left = static_cast<float>(onForm.x());
    form_.Top = static_cast<float>(onForm.y());
    form_.Touch();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (OnCloseRequested) OnCloseRequested();
}

}  // namespace tg
