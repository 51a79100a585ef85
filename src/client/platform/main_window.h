#pragma once
// The table window: draws the main form of the model whenever the model says it changed,
// keeps the real window's geometry, caption and state in line with it, and turns mouse and
// keyboard input into model events for the core.

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>

#include "platform/input_event.h"
#include "ui/form_model.h"

class QLineEdit;

namespace tg {

struct MainFormView;
class PictureCache;

class MainWindow : public QWidget {
    Q_OBJECT
  public:
    // How often the model's revision is looked at; nothing is redrawn while it stays.
    static constexpr int kPollMs = 30;

    MainWindow(MainFormView& view, PictureCache& pictures, std::function<bool()> framePainted);
    ~MainWindow() override;

    // Every input event on the table window, as the model sees it.
    std::function<void(const InputEvent&)> OnInput;
    // The user minimised, restored or maximised the real window; the model says so already.
    std::function<void(WindowState)> OnWindowStateChanged;
    // The user asked to close the window (it stays open; the core decides).
    std::function<void()> OnCloseRequested;

    // Brings the window in line with the model now if the model changed since the last time.
    void SyncNow();
    // SyncNow, then paints synchronously, so the screen shows the model before a blocking sleep.
    void FlushPainting();
    // The window's picture as it is on the screen (text boxes included).
    QImage Grab();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void Apply();
    void ApplyWindowState();
    void SyncTextBoxes();
    InputEvent MouseEvent(InputEvent::Type type, const QMouseEvent& e, Control* target) const;
    void EmitKey(InputEvent::Type type, const QKeyEvent& e, Control* target);
    void Emit(const InputEvent& e);
    void UpdateHover(Control* target);
    void OnReportedState(WindowState reported);

    Form& form_;
    PictureCache& pictures_;
    std::function<bool()> framePainted_;
    QTimer poll_;
    uint64_t seenRevision_ = 0;
    bool synced_ = false;
    // States we asked the window system for lately. It reports each back later, maybe after
    // we asked for the next one; a report of our own request is not the user's doing.
    struct Requested {
        WindowState State;
        qint64 AtMs;
    };
    std::deque<Requested> requested_;
    QElapsedTimer clock_;
    QObject* watchedWindow_ = nullptr;
    std::unordered_map<Control*, QLineEdit*> edits_;
    Control* captured_ = nullptr;  // the control a held button belongs to
    bool capturedForm_ = false;    // a button is held and it went down on the form itself
    bool doubleClicked_ = false;
    Control* hover_ = nullptr;
};

}  // namespace tg
