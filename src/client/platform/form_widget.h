#pragma once
// A real window showing one form of the model. It looks at the model whenever the event loop
// has run the core and is about to wait (so it wakes nobody while nothing happens), and
// repaints only the pixels of the controls that changed, stands real line edits over the form's text boxes, scrolls its lists, and turns
// mouse and keyboard input into model events for the core. The table window and the small
// windows (record boards, dialogs, the player card) are built on it.
//
// A text box and its line edit share the text and the caret both ways. What the user types
// is the control's Caption and SelStart at once, reported as Change; what the core writes
// there is shown by the edit before it handles the next key or input method text, and on
// every look at the model. A key in a text box reports KeyDown and KeyPress before the edit
// takes it, then Change if it changed the text; the edit's gaining and losing the keyboard
// is GotFocus and LostFocus. The form's focus requests move the keyboard there.

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/form_renderer.h"
#include "ports/input_event.h"
#include "ui/form_model.h"

class QLineEdit;
class QTextBrowser;

namespace tg {

class PictureCache;
class QtWebPanel;

class FormWidget : public QWidget {
    Q_OBJECT
  public:

    FormWidget(Form& form, PictureCache& pictures, QWidget* parent, Qt::WindowFlags flags);
    ~FormWidget() override;

    // Every input event on the window, as the model sees it.
    std::function<void(const InputEvent&)> OnInput;

    Form& ModelForm() const { return form_; }
    // The table scale (ui/table_scale.h): the window is the form this many times as large, and
    // everything on it alike; a pointer's place is divided by it before the core hears of it.
    // Set before the window first follows the model; 1 unless set.
    void SetTableScale(qreal scale);
    qreal TableScale() const { return scale_; }
    // A point of the form in the window's own coordinates, and back.
    QPointF ToWindow(QPointF formPoint) const { return formPoint * scale_; }
    QPointF ToForm(QPointF windowPoint) const { return windowPoint / scale_; }
    // Brings the window in line with the model now if the model changed since the last time.
    void SyncNow();
    // SyncNow, then paints synchronously, so the screen shows the model before a blocking sleep.
    void FlushPainting();
    // The window's picture as it is on the screen (text boxes included).
    QImage Grab();
    // Changes wait for the next frame to be painted (they came within a frame of the last paint).
    bool FramePending() const { return frame_.isActive(); }
    // Stands a page view over a web control of the form: it shows each local page the panel
    // loads, where the control is and while it is shown, scrolled by the wheel and its scroll
    // bar. It takes neither the keyboard nor a link: keys stay the table's, and the page is
    // the one the table chose.
    void ShowPagesOf(Control& control, QtWebPanel& panel);
    // The view standing over control, if any (tests look at what it shows).
    QTextBrowser* PageViewOf(const Control& control) const;

  protected:
    // The model changed since the window last followed it.
    virtual bool Due() const { return form_.Revision != seenRevision_; }
    // Follows the model: caption, text boxes, and a repaint. Windows add their geometry and
    // visibility; a focus request is honoured after Apply, on the window as it then is.
    virtual void Apply();
    // The window title follows the form's caption (part of Apply).
    void ApplyTitle();
    virtual RenderOptions Options() const;
    // A button went down on the bare form (no control under it) and was reported. True when
    // the window takes the pointer from here on (it drags itself).
    virtual bool PressedOnForm(QMouseEvent*) { return false; }
    // While the window drags itself: the pointer moved / the button came up.
    virtual bool DragMove(QMouseEvent*) { return false; }
    virtual bool DragEnd() { return false; }
    // The core asked, while handling this press, that the user drag the window (a press on a
    // title strip). True when the window takes the pointer from here on.
    virtual bool MoveRequested(QMouseEvent*) { return false; }

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

    // A length of the form in the window's whole pixels.
    int WindowPixels(float formLength) const;
    // The window pixels a rectangle of the form covers (edges rounded), and a region of the
    // window in the form's coordinates (every pixel it reaches).
    QRect WindowRect(float left, float top, float width, float height) const;
    QRegion FormRegion(const QRegion& window) const;
    QRegion WindowRegion(const QRegion& form) const;

    Form& form_;
    PictureCache& pictures_;
    qreal scale_ = 1;
    uint64_t seenRevision_ = 0;
    bool synced_ = false;

  private:
    // What of a text box's control its line edit was last given.
    struct TextBoxLook {
        float Left = 0, Top = 0, Width = 0, Height = 0, FontSize = 0;
        bool FontBold = false;
        std::string FontName;
        uint32_t ForeColor = 0;
        std::optional<uint32_t> BackColor;
        int MaxLength = 0;
        bool Enabled = false, Shown = false;
        bool operator==(const TextBoxLook&) const = default;
    };
    // A text box's line edit, and the text and caret the edit and the model last agreed on:
    // a model that differs from them was changed by the core.
    struct TextBox {
        QLineEdit* Edit = nullptr;
        TextBoxLook Look;
        std::string Caption;
        int SelStart = 0;
        bool Focused = false;  // GotFocus reported, LostFocus not yet
    };

    // Where a page view stands and whether it shows.
    struct PageLook {
        float Left = 0, Top = 0, Width = 0, Height = 0;
        bool Shown = false;
        bool operator==(const PageLook&) const = default;
    };
    struct PageView {
        QTextBrowser* View = nullptr;
        PageLook Look;
    };
    void SyncPageViews();

    void SyncTextBoxes();
    // Shows the core's changes to the text boxes' text and caret.
    void FollowTextBoxes();
    void FollowTextBox(Control& c, TextBox& box, bool always = false);
    void TakeUserText(Control& c, TextBox& box);
    void TakeUserCaret(Control& c, TextBox& box);
    void TextBoxFocus(Control& c, TextBox& box, bool in, Qt::FocusReason reason);
    void HonourFocusRequest();
    Control* At(const QMouseEvent& e) const;
    InputEvent MouseEvent(InputEvent::Type type, const QMouseEvent& e, Control* target) const;
    void EmitKey(InputEvent::Type type, const QKeyEvent& e, Control* target);
    void Emit(const InputEvent& e);
    void UpdateHover(Control* target);
    // A press on a list's scroll bar scrolls it and is the shell's own, not the core's.
    bool PressOnScrollBar(Control* target, const QMouseEvent& e);
    void ScrollTo(Control& list, int top);

    // Asks for the pixels that changed since the last look to be painted, at most once a frame.
    void Repaint();

    static constexpr qint64 kFrameMs = 16;
    std::optional<std::string> title_;  // the caption the window was last given
    DirtyTracker dirty_;
    QElapsedTimer lastPaint_;  // since the last paint
    QTimer frame_;             // the next frame, when changes came too soon after a paint
    std::unordered_map<Control*, TextBox> edits_;
    std::unordered_map<const Control*, PageView> pages_;
    bool pushing_ = false;  // the edits are being given the model's text; no user input
    uint64_t seenFocusRequests_ = 0;
    std::string accessibleSeen_;  // what assistive technology was last told of (form_accessible.h)
    uint64_t seenMoveRequests_ = 0;
    Control* captured_ = nullptr;  // the control a held button belongs to
    bool capturedForm_ = false;    // a button is held and it went down on the form itself
    bool doubleClicked_ = false;
    Control* hover_ = nullptr;
    // A scroll bar holds the pointer; with thumbGrabY_ >= 0 its thumb is being dragged.
    Control* scrolling_ = nullptr;
    qreal thumbGrabY_ = -1;
    int thumbGrabTop_ = 0;
};

}  // namespace tg
