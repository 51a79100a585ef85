#include "platform/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWindow>
#include <cmath>

#include "platform/form_renderer.h"
#include "platform/picture_cache.h"
#include "ui/forms.h"

namespace tg {

namespace {

int Buttons(Qt::MouseButtons b) {
    int mask = 0;
    if (b & Qt::LeftButton) mask |= InputEvent::Left;
    if (b & Qt::RightButton) mask |= InputEvent::Right;
    if (b & Qt::MiddleButton) mask |= InputEvent::Middle;
    return mask;
}

int ShiftMask(Qt::KeyboardModifiers m) {
    int mask = 0;
    if (m & Qt::ShiftModifier) mask |= InputEvent::ShiftKey;
    if (m & Qt::ControlModifier) mask |= InputEvent::CtrlKey;
    if (m & Qt::AltModifier) mask |= InputEvent::AltKey;
    return mask;
}

QRect PixelRect(float l, float t, float w, float h) {
    return QRect(static_cast<int>(std::lround(l)), static_cast<int>(std::lround(t)),
                 static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)));
}

WindowState StateOf(const QWidget& w) {
    if (w.isMinimized()) return WindowState::Minimised;
    if (w.isMaximized()) return WindowState::Maximised;
    return WindowState::Normal;
}

// A text box of the model: reports its keys as the text box's own and keeps them, so the
// table never sees a key twice.
class TextBoxEdit : public QLineEdit {
  public:
    TextBoxEdit(QWidget* parent, std::function<void(InputEvent::Type, const QKeyEvent&)> onKey)
        : QLineEdit(parent), onKey_(std::move(onKey)) {}

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        onKey_(InputEvent::Type::KeyDown, *event);
        QLineEdit::keyPressEvent(event);
        event->accept();
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        if (!event->isAutoRepeat()) onKey_(InputEvent::Type::KeyUp, *event);
        QLineEdit::keyReleaseEvent(event);
        event->accept();
    }

  private:
    std::function<void(InputEvent::Type, const QKeyEvent&)> onKey_;
};

}  // namespace

MainWindow::MainWindow(MainFormView& view, PictureCache& pictures,
                       std::function<bool()> framePainted)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      form_(view.form),
      pictures_(pictures),
      framePainted_(std::move(framePainted)) {
    // The form paints its own frame and title bar, so the real window has none.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    poll_.setTimerType(Qt::CoarseTimer);
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &MainWindow::SyncNow);
    poll_.start();
    clock_.start();
}

MainWindow::~MainWindow() = default;

void MainWindow::SyncNow() {
    if (synced_ && form_.Revision == seenRevision_) return;
    synced_ = true;
    seenRevision_ = form_.Revision;
    Apply();
}

void MainWindow::FlushPainting() {
    SyncNow();
    if (isVisible()) repaint();
}

QImage MainWindow::Grab() {
    SyncNow();
    return grab().toImage();
}

void MainWindow::Apply() {
    if (windowTitle() != QString::fromStdString(form_.Caption))
        setWindowTitle(QString::fromStdString(form_.Caption));
    if (form_.Width > 0 && form_.Height > 0) {
        const QRect want = PixelRect(form_.Left, form_.Top, form_.Width, form_.Height);
        if (geometry() != want) setGeometry(want);
    }
    SyncTextBoxes();
    ApplyWindowState();
    // What the window system reports about the real window comes to its QWindow.
    if (QWindow* handle = windowHandle(); handle && handle != watchedWindow_) {
        handle->installEventFilter(this);
        watchedWindow_ = handle;
    }
    update();
}

void MainWindow::ApplyWindowState() {
    if (!form_.Visible) {
        if (isVisible()) hide();
        return;
    }
    if (isVisible() && StateOf(*this) == form_.State) return;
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
}

void MainWindow::SyncTextBoxes() {
    for (Control* c : form_.Controls()) {
        if (c->Kind != ControlKind::TextBox) continue;
        QLineEdit*& edit = edits_[c];
        if (!edit) {
            edit = new TextBoxEdit(this, [this, c](InputEvent::Type type, const QKeyEvent& e) {
                EmitKey(type, e, c);
            });
            edit->setFrame(false);
            // What the user types is the control's text at once, as the core reads it.
            connect(edit, &QLineEdit::textEdited, this,
                    [c](const QString& text) { c->Caption = text.toStdString(); });
        }
        const QString text = QString::fromStdString(c->Caption);
        if (edit->text() != text) edit->setText(text);
        edit->setGeometry(PixelRect(c->AbsLeft(), c->AbsTop(), c->Width, c->Height));
        if (const QFont font = ControlFont(*c); edit->font() != font) edit->setFont(font);
        QPalette palette = edit->palette();
        const uint32_t fore = c->ForeColor;
        palette.setColor(QPalette::Text,
                         QColor((fore >> 16) & 0xFF, (fore >> 8) & 0xFF, fore & 0xFF));
        if (c->BackColor) {
            const uint32_t back = *c->BackColor;
            palette.setColor(QPalette::Base,
                             QColor((back >> 16) & 0xFF, (back >> 8) & 0xFF, back & 0xFF));
        }
        if (palette != edit->palette()) edit->setPalette(palette);
        edit->setEnabled(c->Enabled);
        edit->setVisible(c->Shown() && c->Width > 0 && c->Height > 0);
    }
}

void MainWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    RenderOptions options;
    options.FramePainted = framePainted_ && framePainted_();
    options.DrawTextBoxes = false;  // the line edits draw themselves
    PaintForm(painter, form_, pictures_, options);
}

InputEvent MainWindow::MouseEvent(InputEvent::Type type, const QMouseEvent& e,
                                  Control* target) const {
    InputEvent out;
    out.Kind = type;
    out.OnForm = &form_;
    out.Target = target;
    const QPointF at = e.position();
    out.FormX = static_cast<float>(at.x());
    out.FormY = static_cast<float>(at.y());
    out.X = out.FormX - (target ? target->AbsLeft() : 0);
    out.Y = out.FormY - (target ? target->AbsTop() : 0);
    // MouseDown and MouseUp name the one button; MouseMove the buttons held.
    out.Buttons = type == InputEvent::Type::MouseMove ? Buttons(e.buttons()) : Buttons(e.button());
    out.ShiftMask = ShiftMask(e.modifiers());
    return out;
}

void MainWindow::Emit(const InputEvent& e) {
    if (OnInput) OnInput(e);
}

void MainWindow::UpdateHover(Control* target) {
    if (target == hover_) return;
    hover_ = target;
    setCursor(target && target->HandCursor ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setToolTip(target ? QString::fromStdString(target->ToolTip) : QString());
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    Control* target = form_.HitTest(static_cast<float>(event->position().x()),
                                    static_cast<float>(event->position().y()));
    // The first button down holds the pointer for its control until every button is up.
    if (!captured_ && !capturedForm_) {
        captured_ = target;
        capturedForm_ = target == nullptr;
        doubleClicked_ = false;
    } else {
        target = captured_;
    }
    Emit(MouseEvent(InputEvent::Type::MouseDown, *event, target));
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    // Comes in place of the second press.
    Control* target = form_.HitTest(static_cast<float>(event->position().x()),
                                    static_cast<float>(event->position().y()));
    captured_ = target;
    capturedForm_ = target == nullptr;
    doubleClicked_ = true;
    Emit(MouseEvent(InputEvent::Type::DblClick, *event, target));
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
    Control* target = captured_;
    Emit(MouseEvent(InputEvent::Type::MouseUp, *event, target));
    const bool lastButton = event->buttons() == Qt::NoButton;
    if (!lastButton) return;
    Control* under = form_.HitTest(static_cast<float>(event->position().x()),
                                   static_cast<float>(event->position().y()));
    // A click is a press and release on the same control (or both on the bare form).
    const bool click = !doubleClicked_ && under == target && event->button() == Qt::LeftButton;
    captured_ = nullptr;
    capturedForm_ = false;
    doubleClicked_ = false;
    if (click) Emit(MouseEvent(InputEvent::Type::Click, *event, target));
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    Control* under = form_.HitTest(static_cast<float>(event->position().x()),
                                   static_cast<float>(event->position().y()));
    const bool held = captured_ || capturedForm_;
    UpdateHover(under);
    Emit(MouseEvent(InputEvent::Type::MouseMove, *event, held ? captured_ : under));
}

void MainWindow::EmitKey(InputEvent::Type type, const QKeyEvent& e, Control* target) {
    InputEvent out;
    out.Kind = type;
    out.OnForm = &form_;
    out.Target = target;
    out.ShiftMask = ShiftMask(e.modifiers());
    out.KeyCode = VirtualKeyCode(e.key());
    Emit(out);
    if (type != InputEvent::Type::KeyDown) return;
    // A character typed (Enter, Backspace and Escape count, as the toolkit has it).
    QString text = e.text();
    if (e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter) text = QStringLiteral("\r");
    if (text.isEmpty()) return;
    if (text.front().isPrint() || text == u"\r" || text == u"\b" || text == u"\x1b") {
        InputEvent press = out;
        press.Kind = InputEvent::Type::KeyPress;
        press.Text = text.toStdString();
        Emit(press);
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    EmitKey(InputEvent::Type::KeyDown, *event, nullptr);
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat()) EmitKey(InputEvent::Type::KeyUp, *event, nullptr);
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

void MainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (OnCloseRequested) OnCloseRequested();
}

}  // namespace tg
