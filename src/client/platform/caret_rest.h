#pragma once
// A caret left alone stops blinking, as on the desktops that save the wake-ups: after some
// seconds without a key or a click the text boxes' caret stands still (shown), and the next key
// or click sets it blinking again. A table waiting for its server costs nothing meanwhile.

#include <QObject>
#include <QTimer>

namespace tg {

class CaretRest : public QObject {
    Q_OBJECT
  public:
    // Watches the whole application's input from now on.
    explicit CaretRest(int restAfterMs = 10000, QObject* parent = nullptr);
    ~CaretRest() override;

    bool Resting() const { return resting_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Rest();
    void Wake();

    QTimer quiet_;
    int flashMs_ = 0;  // the desktop's own blinking period
    bool resting_ = false;
};

}  // namespace tg
