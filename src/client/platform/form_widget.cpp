#include "platform/form_widget.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QPaintEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBrowser>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "platform/form_accessible.h"
#include "platform/key_codes.h"
#include "platform/picture_cache.h"
#include "platform/qt_web_panel.h"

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

QColor Rgb(uint32_t rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The line edit's own limit, which stands for none.
constexpr int kNoMaxLength = 32767;

// Carets count characters in the model and UTF-16 units in the line edit.
int CharsBefore(const QString& text, int units) {
    units = std::clamp(units, 0, static_cast<int>(text.size()));
    int chars = 0;
    for (int i = 0; i < units; ++i)
        if (!(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate())) ++chars;
    return chars;
}

int UnitsBefore(const QString& text, int chars) {
    int i = 0;
    const int size = static_cast<int>(text.size());
    for (int n = 0; i < size && n < chars; ++n)
        i += text[i].isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate() ? 2 : 1;
    return i;
}

// The caret as the model has it: the start of a selection, else the cursor.
int CaretOf(const QLineEdit& edit) {
    return CharsBefore(edit.text(),
                       edit.hasSelectedText() ? edit.selectionStart() : edit.cursorPosition());
}

// A text box of the model: reports its keys as the text box's own and keeps them, so the
// form never sees a key twice. The model's text is shown before the edit handles a key or an
// input method's text, and again after the events they caused were handled.
class TextBoxEdit : public QLineEdit {
  public:
    struct Hooks {
        std::function<void(InputEvent::Type, const QKeyEvent&)> Key;
        std::function<void()> FollowModel;
        std::function<void(bool in, Qt::FocusReason)> Focus;
    };

    TextBoxEdit(QWidget* parent, Hooks hooks) : QLineEdit(parent), hooks_(std::move(hooks)) {}

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        hooks_.FollowModel();
        hooks_.Key(InputEvent::Type::KeyDown, *event);  // and KeyPress
        hooks_.FollowModel();
        QLineEdit::keyPressEvent(event);  // Change, when the text changed
        hooks_.FollowModel();
        event->accept();
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        if (!event->isAutoRepeat()) hooks_.Key(InputEvent::Type::KeyUp, *event);
        QLineEdit::keyReleaseEvent(event);
        event->accept();
    }
    void inputMethodEvent(QInputMethodEvent* event) override {
        hooks_.FollowModel();
        QLineEdit::inputMethodEvent(event);  // Change, when text was committed
        hooks_.FollowModel();
    }
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        hooks_.Focus(true, event->reason());
    }
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        hooks_.Focus(false, event->reason());
    }

  private:
    Hooks hooks_;
};

}  // namespace

FormWidget::FormWidget(Form& form, PictureCache& pictures, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), form_(form), pictures_(pictures) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    InstallFormAccessibility();
    // The core runs only from the event loop (timers, arrivals, input); when the loop is
    // about to wait, whatever it changed is followed, once.
    if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance())
        connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, &FormWidget::SyncNow);
    frame_.setSingleShot(true);
    connect(&frame_, &QTimer::timeout, this,
            [this] { update(WindowRegion(dirty_.Changes(form_, pictures_, Options()))); });
}

void FormWidget::SetTableScale(qreal scale) {
    // Only a real factor; anything else keeps the table as it is.
    scale_ = scale >= 1 && scale <= 8 ? scale : 1;
    dirty_.Forget();
    synced_ = false;
}

int FormWidget::WindowPixels(float formLength) const {
    return static_cast<int>(std::lround(formLength * scale_));
}

QRect FormWidget::WindowRect(float l, float t, float w, float h) const {
    const long left = std::lround(l * scale_), top = std::lround(t * scale_);
    const long right = std::lround((l + w) * scale_), bottom = std::lround((t + h) * scale_);
    return QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                 static_cast<int>(bottom - top));
}

QRegion FormWidget::FormRegion(const QRegion& window) const {
    if (scale_ == 1) return window;
    QRegion out;
    for (const QRect& r : window)
        out += QRectF(r.x() / scale_, r.y() / scale_, r.width() / scale_, r.height() / scale_).toAlignedRect();
    return out;
}

QRegion FormWidget::WindowRegion(const QRegion& form) const {
    if (scale_ == 1) return form;
    QRegion out;
    for (const QRect& r : form)
        out += QRectF(r.x() * scale_, r.y() * scale_, r.width() * scale_, r.height() * scale_).toAlignedRect();
    return out;
}

FormWidget::~FormWidget() {
    // The edits report to members of this window, which are gone by the time the window's
    // QWidget part deletes its children (and, closing, moves the keyboard out of them).
    for (auto& [c, box] : edits_) delete box.Edit;
    edits_.clear();
}

void FormWidget::SyncNow() {
    // The core writes text boxes without marking the form changed; they are cheap to compare.
    FollowTextBoxes();
    if (synced_ && !Due()) return;
    synced_ = true;
    seenRevision_ = form_.Revision;
    Apply();
    HonourFocusRequest();
}

void FormWidget::FlushPainting() {
    SyncNow();
    if (!isVisible()) return;
    frame_.stop();
    repaint();
}

QImage FormWidget::Grab() {
    SyncNow();
    return grab().toImage();
}

void FormWidget::ApplyTitle() {
    if (title_ != form_.Caption) {
        title_ = form_.Caption;
        setWindowTitle(QString::fromStdString(*title_));
    }
}

void FormWidget::Apply() {
    ApplyTitle();
    SyncTextBoxes();
    SyncPageViews();
    // A move asked for outside a press has no button to drag with: it lapses.
    seenMoveRequests_ = form_.MoveRequests;
    Repaint();
    TellAccessibleChanges(*this, accessibleSeen_);
}

void FormWidget::Repaint() {
    // No screen shows more than a frame in kFrameMs: changes coming faster (a tile flying in
    // steps of a few milliseconds) are looked at and painted together at the next frame, the
    // last of them as it is. The look then finds everything since the last one.
    if (frame_.isActive()) return;
    const qint64 since = lastPaint_.isValid() ? lastPaint_.elapsed() : kFrameMs;
    if (since < kFrameMs) {
        frame_.start(static_cast<int>(kFrameMs - since));
        return;
    }
    if (const QRegion changed = dirty_.Changes(form_, pictures_, Options()); !changed.isEmpty())
        update(WindowRegion(changed));
}

RenderOptions FormWidget::Options() const {
    RenderOptions options;
    options.DrawTextBoxes = false;  // the line edits draw themselves
    options.Scale = scale_;
    return options;
}

void FormWidget::ShowPagesOf(Control& control, QtWebPanel& panel) {
    PageView& page = pages_[&control];
    if (page.View) return;
    auto* view = new QTextBrowser(this);
    view->setFocusPolicy(Qt::NoFocus);
    view->setOpenLinks(false);
    view->setOpenExternalLinks(false);
    view->setUndoRedoEnabled(false);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A sheet of paper over the felt, whatever the desktop's colours.
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, QColor(0xFB, 0xF6, 0xEA));
    palette.setColor(QPalette::Text, QColor(0x22, 0x22, 0x22));
    view->setPalette(palette);
    view->hide();
    page.View = view;
    connect(&panel, &QtWebPanel::Loaded, view, [view](const QString& html) { view->setHtml(html); });
    synced_ = false;  // placed at the next look
}

QTextBrowser* FormWidget::PageViewOf(const Control& control) const {
    const auto it = pages_.find(&control);
    return it == pages_.end() ? nullptr : it->second.View;
}

void FormWidget::SyncPageViews() {
    for (auto& [c, page] : pages_) {
        const PageLook look{c->AbsLeft(), c->AbsTop(), c->Width, c->Height,
                            c->Shown() && c->Width > 0 && c->Height > 0};
        if (look == page.Look) continue;
        page.Look = look;
        page.View->setGeometry(WindowRect(look.Left, look.Top, look.Width, look.Height));
        page.View->setVisible(look.Shown);
        if (look.Shown) page.View->raise();
    }
}

void FormWidget::SyncTextBoxes() {
    for (Control* c : form_.Controls()) {
        if (c->Kind != ControlKind::TextBox) continue;
        TextBox& box = edits_[c];
        const bool made = box.Edit == nullptr;
        if (made) {
            TextBoxEdit::Hooks hooks;
            hooks.Key = [this, c](InputEvent::Type type, const QKeyEvent& e) {
                EmitKey(type, e, c);
            };
            hooks.FollowModel = [this, c] { FollowTextBox(*c, edits_[c]); };
            hooks.Focus = [this, c](bool in, Qt::FocusReason reason) {
                TextBoxFocus(*c, edits_[c], in, reason);
            };
            box.Edit = new TextBoxEdit(this, std::move(hooks));
            box.Edit->setFrame(false);
            // What the user types is the control's text at once, as the core reads it.
            connect(box.Edit, &QLineEdit::textEdited, this,
                    [this, c] { TakeUserText(*c, edits_[c]); });
            connect(box.Edit, &QLineEdit::cursorPositionChanged, this,
                    [this, c] { TakeUserCaret(*c, edits_[c]); });
            connect(box.Edit, &QLineEdit::selectionChanged, this,
                    [this, c] { TakeUserCaret(*c, edits_[c]); });
        }
        QLineEdit* edit = box.Edit;
        FollowTextBox(*c, box, made);
        if (const QString name = QString::fromStdString(c->AccessibleName); edit->accessibleName() != name)
            edit->setAccessibleName(name);
        // The edit's place and look change rarely; they are given to it only when they did.
        const TextBoxLook look{c->AbsLeft(), c->AbsTop(),   c->Width,     c->Height,
                               c->FontSize,  c->FontBold,   c->FontName,  c->ForeColor,
                               c->BackColor, c->MaxLength,  c->Enabled,   c->Shown()};
        if (!made && look == box.Look) continue;
        box.Look = look;
        // The toolkit counts UTF-16 units, which are characters for everything but the rare
        // characters outside the basic plane.
        const int maxLength = c->MaxLength > 0 ? c->MaxLength : kNoMaxLength;
        if (edit->maxLength() != maxLength) edit->setMaxLength(maxLength);
        edit->setGeometry(WindowRect(c->AbsLeft(), c->AbsTop(), c->Width, c->Height));
        if (const QFont font = ControlFont(*c, scale_); edit->font() != font) edit->setFont(font);
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Text, Rgb(c->ForeColor));
        if (c->BackColor) palette.setColor(QPalette::Base, Rgb(*c->BackColor));
        if (palette != edit->palette()) edit->setPalette(palette);
        edit->setEnabled(c->Enabled);
        edit->setVisible(c->Shown() && c->Width > 0 && c->Height > 0);
    }
}

void FormWidget::FollowTextBoxes() {
    for (auto& [c, box] : edits_) FollowTextBox(*c, box);
}

void FormWidget::FollowTextBox(Control& c, TextBox& box, bool always) {
    if (!always && c.Caption == box.Caption && c.SelStart == box.SelStart) return;
    box.Caption = c.Caption;
    box.SelStart = c.SelStart;
    pushing_ = true;
    const QString text = QString::fromStdString(c.Caption);
    if (box.Edit->text() != text) box.Edit->setText(text);
    const int caret = UnitsBefore(box.Edit->text(), c.SelStart);
    if (box.Edit->cursorPosition() != caret || box.Edit->hasSelectedText())
        box.Edit->setCursorPosition(caret);
    pushing_ = false;
}

void FormWidget::TakeUserText(Control& c, TextBox& box) {
    if (pushing_) return;
    c.Caption = box.Caption = box.Edit->text().toStdString();
    c.SelStart = box.SelStart = CaretOf(*box.Edit);
    InputEvent out;
    out.Kind = InputEvent::Type::Change;
    out.OnForm = &form_;
    out.Target = &c;
    Emit(out);
}

void FormWidget::TakeUserCaret(Control& c, TextBox& box) {
    if (pushing_) return;
    // The core changed the text or caret while handling the user's input (the edit reports
    // the caret after the change): the core's is shown next, not overwritten.
    if (c.Caption != box.Caption || c.SelStart != box.SelStart) return;
    c.SelStart = box.SelStart = CaretOf(*box.Edit);
}

void FormWidget::TextBoxFocus(Control& c, TextBox& box, bool in, Qt::FocusReason reason) {
    // Another window or a context menu coming up leaves the text box the form's focused
    // control; when the window comes back, nothing happened for the form either.
    if (!in && (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)) return;
    if (box.Focused == in) return;
    box.Focused = in;
    InputEvent out;
    out.Kind = in ? InputEvent::Type::GotFocus : InputEvent::Type::LostFocus;
    out.OnForm = &form_;
    out.Target = &c;
    Emit(out);
}

void FormWidget::HonourFocusRequest() {
    if (form_.FocusRequests == seenFocusRequests_) return;
    seenFocusRequests_ = form_.FocusRequests;
    // A text box takes the keyboard in its edit; anything else leaves it with the window.
    QWidget* to = this;
    if (Control* target = form_.FocusTarget; target && target->Kind == ControlKind::TextBox)
        if (auto it = edits_.find(target); it != edits_.end() && it->second.Edit->isEnabled() &&
                                           !it->second.Edit->isHidden())
            to = it->second.Edit;
    if (isVisible() && !isActiveWindow()) {
        raise();
        activateWindow();
    }
    if (!form_.FocusTarget) return;  // the window's own focus, wherever it last was
    to->setFocus(Qt::OtherFocusReason);
}

void FormWidget::paintEvent(QPaintEvent* event) {
    lastPaint_.start();
    QPainter painter(this);
    const QRegion only = FormRegion(event->region());
    PaintForm(painter, form_, pictures_, Options(), &only, &dirty_);
}

Control* FormWidget::At(const QMouseEvent& e) const {
    const QPointF at = ToForm(e.position());
    return form_.HitTest(static_cast<float>(at.x()), static_cast<float>(at.y()));
}

InputEvent FormWidget::MouseEvent(InputEvent::Type type, const QMouseEvent& e,
                                  Control* target) const {
    InputEvent out;
    out.Kind = type;
    out.OnForm = &form_;
    out.Target = target;
    const QPointF at = ToForm(e.position());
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
    const QPointF at = ToForm(e.position());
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
    if (form_.MoveRequests != seenMoveRequests_) {
        seenMoveRequests_ = form_.MoveRequests;
        if (MoveRequested(event)) {
            captured_ = nullptr;
            capturedForm_ = false;
            return;
        }
    }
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
                thumbGrabTop_ + static_cast<int>(std::lround((ToForm(event->position()).y() - thumbGrabY_) *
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
    const QPointF at = ToForm(event->position());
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
