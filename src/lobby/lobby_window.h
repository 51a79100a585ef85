#pragma once
// The lobby's window, titled "可喜棋苑": it owns the lobby end of the message bus under its
// title, keeps a log of what the table client tells it, restores and minimises itself when
// the client asks, launches the client and offers join again, leave, leave now and the hand
// query.

#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bus_endpoint.h"
#include "launched_client.h"

namespace lobby {

struct LobbySetup {
    std::string Title;         // our window title and bus name
    std::string TableCaption;  // the client's window, for the messages we post it
    // The "$" line; unset: a lobby that launches nothing (the join button stays off).
    std::optional<std::string> CommandLine;
    // Builds the line anew for a later launch, so that each table gets a key minted just then
    // (a login key expires); the first launch, if it comes within a minute, takes CommandLine
    // as it was made at start-up. Unset: CommandLine every time.
    std::function<std::optional<std::string>(std::string& whyNot)> FreshCommandLine;
    std::string ClientProgram;
    std::map<std::string, std::string> ClientEnv;
    std::string Summary;  // who, where: shown in the window (never the key)
    // Set: the key in CommandLine expires then (Unix seconds), and a launch less than a minute
    // before it asks for a new sign-in (SigninNeeded) instead of starting the table.
    int64_t KeyExpiresAt = 0;
    bool EndWithClient = false;  // end (with the client's exit code) when the client ends
    long MaxMessages = 0;        // end after this many notices; 0 = no limit
};

class LobbyWindow : public QWidget {
    Q_OBJECT
  public:
    explicit LobbyWindow(LobbySetup setup, QWidget* parent = nullptr);
    ~LobbyWindow() override;

    // Takes the title on the bus; false with the reason when it cannot.
    bool Listen(std::string& whyNot);

    // 进入游戏: starts the client the first time (and after it ended), else asks the running
    // client to join again (WM_ENDSESSION). False with the reason when neither worked.
    bool JoinGame(std::string& whyNot);
    // Posts a message to the client's window and logs it; false when no window holds it.
    bool PostToClient(int message);

    // After a sign-in: the line with the key the service handed (expiring at keyExpiresAt),
    // and who and where for the window. The join button comes on.
    void TakeSeat(std::string commandLine, int64_t keyExpiresAt, const std::string& summary);
    // The player's figures (or why there are none), under the summary.
    void ShowFigures(const QString& text);
    QString FiguresText() const { return figures_->text(); }
    QString SummaryText() const { return summary_->text(); }

    // Stops a running client (SIGTERM, then SIGKILL after graceMs); its exit status, or
    // nullopt when none ran.
    std::optional<int> StopClient(int graceMs);

    // For tests and screenshots.
    QStringList LogLines() const;
    QString AnswerText() const { return answer_->text(); }
    QPushButton* JoinButton() const { return join_; }
    QPushButton* LeaveButton() const { return leave_; }
    QPushButton* ForceLeaveButton() const { return forceLeave_; }
    QPushButton* AskButton() const { return ask_; }
    bool ClientRunning() const { return client_.Running(); }

  signals:
    // The lobby is done: the client it was to end with ended, or enough notices came.
    void Finished(int exitCode);
    // A launch needs a key and the one from the last sign-in has run out: sign in again.
    void SigninNeeded();
    // The table posted this notice (after the window has acted on it).
    void NoticeReceived(int message);
    // The table started (true) or ended (false).
    void ClientRunningChanged(bool running);

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    void OnNotice(const tg::wire::BusMessage& m);
    void SyncNotifiers();
    void PollClient();
    void AddLog(const QString& text);
    void ShowError(const std::string& why);

    LobbySetup setup_;
    BusEndpoint bus_;
    std::map<int, std::unique_ptr<QSocketNotifier>> notifiers_;
    LaunchedClient client_;
    QTimer clientWatch_;
    QElapsedTimer sinceSetup_;  // how old setup_.CommandLine is
    int launches_ = 0;
    long received_ = 0;

    QLabel* summary_ = nullptr;
    QLabel* figures_ = nullptr;
    QListWidget* log_ = nullptr;
    QLabel* answer_ = nullptr;
    QPushButton* join_ = nullptr;
    QPushButton* leave_ = nullptr;
    QPushButton* forceLeave_ = nullptr;
    QPushButton* ask_ = nullptr;
};

}  // namespace lobby
