#pragma once
// The table window: draws the main form of the model whenever the model says it changed,
// keeps the real window's geometry, caption and state in line with it, and turns mouse and
// keyboard input into model events for the core.

#include <QElapsedTimer>
#include <QPointF>
#include <deque>
#include <functional>

#include "platform/form_widget.h"

namespace tg {

struct MainFormView;
class PictureCache;

class MainWindow : public FormWidget {
    Q_OBJECT
  public:
    MainWindow(MainFormView& view, PictureCache& pictures, std::function<bool()> framePainted);
    ~MainWindow() override;

    // The user minimised, restored or maximised the real window; the model says so already.
    std::function<void(WindowState)> OnWindowStateChanged;
    // The user asked to close the window (it stays open; the core decides).
    std::function<void()> OnCloseRequested;

  protected:
    void Apply() override;
    RenderOptions Options() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // A press on the title strip: the window system moves the window where it can, else the
    // window follows the pointer itself; either way its place is written back into the form.
    bool MoveRequested(QMouseEvent* event) override;
    bool DragMove(QMouseEvent* event) override;
    bool DragEnd() override;
    void moveEvent(QMoveEvent* event) override;

  private:
    void ApplyWindowState();
    void OnReportedState(WindowState reported);

    std::function<bool()> framePainted_;
    // States we asked the window system for lately. It reports each back later, maybe after
    // we asked for the next one; a report of our own request is not the user's doing.
    struct Requested {
        WindowState State;
        qint64 AtMs;
    };
    std::deque<Requested> requested_;
    QElapsedTimer clock_;
    QObject* watchedWindow_ = nullptr;
    bool applying_ = false;
    // Minimised with nobody to make it an icon: off the screen until the model wants it back.
    bool withdrawn_ = false;
    bool dragging_ = false;
    QPointF dragFrom_;  // the pointer on the screen when the drag began
    QPointF formFrom_;  // the form's corner then
};

}  // namespace tg
