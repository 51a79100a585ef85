#include "platform/form_widget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "platform/key_codes.h"
#include "platform/picture_cache.h"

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

QColor Rgb(uint32_t rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// A text box of the model: reports its keys as the text box's own and keeps them, so the
// form never sees a key twice.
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

FormWidget::FormWidget(Form& form, PictureCache& pictures, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), form_(form), pictures_(pictures) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    poll_.setTimerType(Qt::CoarseTimer);
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &FormWidget::SyncNow);
    poll_.start();
}

FormWidget::~FormWidget() = default;

void FormWidget::SyncNow() {
    if (synced_ && !Due()) return;
    synced_ = true;
    seenRevision_ = form_.Revision;
    Apply();
}

void FormWidget::FlushPainting() {
    SyncNow();
    if (isVisible()) repaint();
}

QImage FormWidget::Grab() {
    SyncNow();
    return grab().toImage();
}

void FormWidget::Apply() {
    if (windowTitle() != QString::fromStdString(form_.Caption))
        setWindowTitle(QString::fromStdString(form_.Caption));
    SyncTextBoxes();
    update();
}

RenderOptions FormWidget::Options() const {
    RenderOptions options;
    options.DrawTextBoxes = false;  // the line edits draw themselves
    return options;
}

void FormWidget::SyncTextBoxes() {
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
        palette.setColor(QPalette::Text, Rgb(c->ForeColor));
        if (c->BackColor) palette.setColor(QPalette::Base, Rgb(*c->BackColor));
        if (palette != edit->palette()) edit->setPalette(palette);
        edit->setEnabled(c->Enabled);
        edit->setVisible(c->Shown() && c->Width > 0 && c->Height > 0);
    }
}

void FormWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintForm(painter, form_, pictures_, Options());
}

Control* FormWidget::At(const QMouseEvent& e) const {
    return form_.HitTest(static_cast<float>(e.position().x()),
                         static_cast<float>(e.position().y()));
}

InputEvent FormWidget::MouseEvent(InputEvent::Type type, const QMouseEvent& e,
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
    if (target && target->Kind == ControlKind::ListBox)
        out.ListRow = ListItemAt(*target, out.FormX, out.FormY);
    // MouseDown and MouseUp name the one button; MouseMove the buttons held.
    out.Buttons = type == InputEvent::Type::MouseMove ? Buttons(e.buttons()) : Buttons(e.button());
    out.ShiftMask = ShiftMask(e.modifiers());
    return out;
}

void FormWidget::Emit(const InputEvent& e) {
    if (OnInput) OnInput(e);
}

void FormWidget::UpdateHover(Control* target) {
    if (target == hover_) return;
    hover_ = target;
    setCursor(target && target->HandCursor ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setToolTip(target ? QString::fromStdString(target->ToolTip) : QString());
}

void FormWidget::ScrollTo(Control& list, int top) {
    top = std::clamp(top, 0, LayOutList(list).MaxTop);
    if (top == list.TopIndex) return;
    list.TopIndex = top;
    form_.Touch();
    update();
}

bool FormWidget::PressOnScrollBar(Control* target, const QMouseEvent& e) {
    if (!target || target->Kind != ControlKind::ListBox || e.button() != Qt::LeftButton)
        return false;
    const ListLayout l = LayOutList(*target);
    const QPointF at = e.position();
    if (!l.Scrolls || !l.Bar.contains(at)) return false;
    scrolling_ = target;
    thumbGrabY_ = -1;
    if (l.Up.contains(at)) {
        ScrollTo(*target, l.Top - 1);
    } else if (l.Down.contains(at)) {
        ScrollTo(*target, l.Top + 1);
    } else if (l.Thumb.contains(at)) {
        thumbGrabY_ = at.y();
        thumbGrabTop_ = l.Top;
    } else {
        // On the track: a page towards the pointer.
        ScrollTo(*target, l.Top + (at.y() < l.Thumb.top() ? -l.Rows : l.Rows));
    }
    return true;
}

void FormWidget::mousePressEvent(QMouseEvent* event) {
    Control* target = At(*event);
    if (scrolling_) return;
    if (!captured_ && !capturedForm_ && PressOnScrollBar(target, *event)) return;
    // The first button down holds the pointer for its control until every button is up.
    if (!captured_ && !capturedForm_) {
        captured_ = target;
        capturedForm_ = target == nullptr;
        doubleClicked_ = false;
    } else {
        target = captured_;
    }
    Emit(MouseEvent(InputEvent::Type::MouseDown, *event, target));
    if (capturedForm_ && PressedOnForm(event)) {
        captured_ = nullptr;
        capturedForm_ = false;
    }
}

void FormWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // Comes in place of the second press.
    Control* target = At(*event);
    if (scrolling_) return;
    if (!captured_ && !capturedForm_ && PressOnScrollBar(target, *event)) return;
    captured_ = target;
    capturedForm_ = target == nullptr;
    doubleClicked_ = true;
    Emit(MouseEvent(InputEvent::Type::DblClick, *event, target));
}

void FormWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (scrolling_) {
        if (event->buttons() == Qt::NoButton) scrolling_ = nullptr;
        return;
    }
    if (DragEnd()) return;
    Control* target = captured_;
    Emit(MouseEvent(InputEvent::Type::MouseUp, *event, target));
    const bool lastButton = event->buttons() == Qt::NoButton;
    if (!lastButton) return;
    Control* under = At(*event);
    // A click is a press and release on the same control (or both on the bare form).
    const bool click = !doubleClicked_ && under == target && event->button() == Qt::LeftButton;
    captured_ = nullptr;
    capturedForm_ = false;
    doubleClicked_ = false;
    if (click) Emit(MouseEvent(InputEvent::Type::Click, *event, target));
}

void FormWidget::mouseMoveEvent(QMouseEvent* event) {
    if (scrolling_) {
        const ListLayout l = LayOutList(*scrolling_);
        const qreal travel = l.Down.top() - l.Up.bottom() - l.Thumb.height();
        if (thumbGrabY_ >= 0 && travel > 0)
            ScrollTo(
                *scrolling_,
                thumbGrabTop_ + static_cast<int>(std::lround((event->position().y() - thumbGrabY_) *
                                                             l.MaxTop / travel)));
        return;
    }
    if (DragMove(event)) return;
    Control* under = At(*event);
    const bool held = captured_ || capturedForm_;
    UpdateHover(under);
    Emit(MouseEvent(InputEvent::Type::MouseMove, *event, held ? captured_ : under));
}

void FormWidget::wheelEvent(QWheelEvent* event) {
    const QPointF at = event->position();
    Control* under = form_.HitTest(static_cast<float>(at.x()), static_cast<float>(at.y()));
    if (!under || under->Kind != ControlKind::ListBox || !LayOutList(*under).Scrolls) {
        event->ignore();
        return;
    }
    // One notch (120) moves as many lines as the desktop says.
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0)
        ScrollTo(*under, LayOutList(*under).Top - notches * QApplication::wheelScrollLines());
    event->accept();
}

void FormWidget::EmitKey(InputEvent::Type type, const QKeyEvent& e, Control* target) {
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

void FormWidget::keyPressEvent(QKeyEvent* event) {
    EmitKey(InputEvent::Type::KeyDown, *event, nullptr);
}

void FormWidget::keyReleaseEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat()) EmitKey(InputEvent::Type::KeyUp, *event, nullptr);
}

}  // namespace tg
