#pragma once
// The sign-in window in front of the lobby: name, password, and the choice to register a new
// account with a nickname. The name is remembered in the configuration folder for the next
// time; the password never is. The requests run on a worker thread (SigninRunner), so that
// the window stays alive while the service holds a wrong password back; what comes back is
// shown in words a player understands.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "signin_client.h"

namespace lobby {

struct SigninRequest {
    std::string Name;
    std::string Password;  // wiped as soon as it has been sent
    std::optional<std::string> RegisterNickname;  // set: register first
    std::optional<std::string> WatchPlayer;       // set: a spectator key for this player too
};

// The figures as the lobby window shows them: balance, hands, wins, then the last hands.
// The figures as the lobby window shows them: the totals, then one line for each of the last
// kShownHands hands.
inline constexpr std::size_t kShownHands = 5;
QString DescribeFigures(const Figures& f);

// One request at a time on a thread of its own; its end comes back on the Qt thread as a
// signal. Destroying the runner stops a request under way and waits for its thread.
class SigninRunner : public QObject {
    Q_OBJECT
  public:
    SigninRunner(SigninAddress address, SigninTrust trust, SigninTimeouts timeouts = {},
                 QObject* parent = nullptr);
    ~SigninRunner() override;

    bool Busy() const { return busy_; }
    // Register (when asked), sign in, then the spectator key (when asked) and the figures.
    // False when one is under way already.
    bool Start(SigninRequest request);
    const SigninAddress& Address() const { return address_; }

  signals:
    void Succeeded(const lobby::SigninResult& result);
    void Failed(const QString& words, int outcome);  // outcome: a SigninOutcome

  private:
    struct Ending;
    void Finish(std::shared_ptr<Ending> ending);

    SigninAddress address_;
    SigninTrust trust_;
    SigninTimeouts timeouts_;
    std::shared_ptr<SigninClient> client_;
    std::thread thread_;
    bool busy_ = false;
};

struct SigninWindowSetup {
    SigninAddress Address;
    SigninTrust Trust;
    SigninTimeouts Timeouts;
    std::string Name;          // pre-filled; empty: the name remembered from last time
    std::string NameFile;      // where the name is remembered; empty: nowhere
    std::optional<std::string> WatchPlayer;
    std::string Title = "可喜棋苑";
};

class SigninWindow : public QWidget {
    Q_OBJECT
  public:
    explicit SigninWindow(SigninWindowSetup setup, QWidget* parent = nullptr);

    // What the sign-in button does with the fields' contents; also what a script does with
    // a password from a file or a pipe. The request's password is moved out of the caller's
    // string.
    void Submit(SigninRequest request);

    // For tests.
    QLineEdit* NameField() const { return name_; }
    QLineEdit* PasswordField() const { return password_; }
    QCheckBox* RegisterBox() const { return register_; }
    QLineEdit* NicknameField() const { return nickname_; }
    QPushButton* SigninButton() const { return signin_; }
    QString StatusText() const { return status_->text(); }
    bool Busy() const { return runner_.Busy(); }

  signals:
    void SignedIn(const lobby::SigninResult& result);
    void Failed(const QString& words, int outcome);

  private:
    void SubmitFields();
    void SetBusy(bool busy);

    SigninWindowSetup setup_;
    SigninRunner runner_;
    QLineEdit* name_ = nullptr;
    QLineEdit* password_ = nullptr;
    QCheckBox* register_ = nullptr;
    QLineEdit* nickname_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* signin_ = nullptr;
};

}  // namespace lobby
