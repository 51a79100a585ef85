#pragma once
// A small window of the table client: the record boards, the history board, the player card,
// the leave and table-closed dialogs, the chat windows and the other secondary forms.
// Borderless, above the table window, placed, shown and faded as its form says; pressing on
// the bare board drags it, and where it ends up is written back into the form. A form shaped
// by its picture (a speech bubble) has the picture's outline and never takes the keyboard.

#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/form_widget.h"

namespace tg {

class FormWindow : public FormWidget {
    Q_OBJECT
  public:
    // owner: the table window the small window stays above (none in tests).
    FormWindow(Form& form, PictureCache& pictures, QWidget* owner = nullptr);
    ~FormWindow() override;

    // The paper the boards are drawn on, and their edge.
    static RenderOptions BoardOptions();

  protected:
    bool Due() const override;
    void Apply() override;
    RenderOptions Options() const override;
    bool PressedOnForm(QMouseEvent* event) override;
    bool DragMove(QMouseEvent* event) override;
    bool DragEnd() override;
    bool MoveRequested(QMouseEvent* event) override { return PressedOnForm(event); }
    bool event(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // The form's window fields. The core often shows, hides or moves a small window without
    // marking the form changed, so these are compared on every look as well.
    struct WindowFields {
        bool Visible = false;
        float Left = 0, Top = 0, Width = 0, Height = 0;
        bool Topmost = false;
        int Opacity = 255;
        std::string Caption;
        bool operator==(const WindowFields&) const = default;
    };
    WindowFields Fields() const;
    void MoveModel(QPoint to);
    void ApplyFlags();
    void ApplyShape();

    WindowFields seen_;
    uint64_t appliedRevision_ = 0;
    bool applied_ = false;
    // The picture and size the window's outline was taken from; none while it has none.
    std::optional<std::pair<int, QSize>> shapedBy_;
    // The window that was active when a bubble came up; a window system that activates the
    // bubble all the same is made to give it back.
    QPointer<QWidget> handBack_;
    bool applying_ = false;
    bool dragging_ = false;
    QPointF dragFrom_;  // the pointer on the screen when the drag began
    QPointF formFrom_;  // the form's corner then
};

}  // namespace tg
