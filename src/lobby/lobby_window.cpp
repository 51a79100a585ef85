/*
 * Runs the lobby's side of the conversation with the table client: bus descriptors wake OnNotice,
 * buttons post requests back, and a timer watches the launched process. Listen must succeed before
 * JoinGame, because a client that cannot find its lobby ends itself. JoinGame either starts the
 * client from the stored command line or asks a running one to come in again. The client's end is
 * noticed in PollClient when it goes by itself and in StopClient when the lobby ends it, and both
 * emit ClientRunningChanged. All of it hangs on Qt's event loop, which the caller leaves when
 * Finished arrives.
 */
#include "lobby_window.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFont>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cstdio>
#include <set>

#include "notices.h"

namespace lobby {

namespace wm = tg::wire::wm;

namespace {
// fromStdString reads the bytes as UTF-8, which the Chinese titles and summaries depend on.
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

LobbyWindow::LobbyWindow(LobbySetup setup, QWidget* parent)
    : QWidget(parent), setup_(std::move(setup)) {
    // Starts the age of setup_.CommandLine; JoinGame compares it with one minute to decide whether
    // the key in that line is still fresh enough.
    sinceSetup_.start();
    setWindowTitle(Q(setup_.Title));
    resize(640, 420);

    auto* heading = new QLabel(Q(setup_.Title), this);
    QFont big = heading->font();
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    heading->setFont(big);
    summary_ = new QLabel(Q(setup_.Summary), this);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    figures_ = new QLabel(this);
    figures_->setObjectName(QStringLiteral("Figures"));
    figures_->setWordWrap(true);
    figures_->setVisible(false);

    log_ = new QListWidget(this);
    log_->setObjectName(QStringLiteral("NoticeLog"));
    log_->setUniformItemSizes(true);

    answer_ = new QLabel(this);
    answer_->setObjectName(QStringLiteral("Answer"));

    join_ = new QPushButton(QStringLiteral("进入游戏"), this);
    leave_ = new QPushButton(QStringLiteral("离开"), this);
    forceLeave_ = new QPushButton(QStringLiteral("强制离开"), this);
    ask_ = new QPushButton(QStringLiteral("询问"), this);
    join_->setToolTip(QStringLiteral("启动牌桌，或让牌桌再次进入 (WM_ENDSESSION) · launch / join again"));
    leave_->setToolTip(QStringLiteral("请牌桌离开 (WM_CLEAR) · leave unless a hand is on"));
    forceLeave_->setToolTip(QStringLiteral("让牌桌立即离开 (WM_USER) · leave now"));
    ask_->setToolTip(QStringLiteral("询问是否正在打牌 (1125) · is a hand in progress?"));
    // Without a line there is nothing to launch; TakeSeat turns the button on once a sign-in has
    // brought one.
    join_->setEnabled(setup_.CommandLine.has_value());

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {join_, leave_, forceLeave_, ask_}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(summary_);
    layout->addWidget(figures_);
    layout->addWidget(log_, 1);
    layout->addWidget(answer_);
    layout->addLayout(buttons);

    // JoinGame only hands back its reason, so each caller reports it its own way: here it goes to
    // the log, while main prints it and ends.
    connect(join_, &QPushButton::clicked, this, [this] {
        std::string why;
        if (!JoinGame(why)) ShowError(why);
    });
    connect(leave_, &QPushButton::clicked, this, [this] { PostToClient(wm::Clear); });
    connect(forceLeave_, &QPushButton::clicked, this, [this] { PostToClient(wm::User); });
    connect(ask_, &QPushButton::clicked, this, [this] {
        // The waiting text is set only after a successful post; on failure PostToClient has
        // already put its own text in this label, and it must stay.
        if (PostToClient(wm::HandQuery)) answer_->setText(QStringLiteral("等待答复… · waiting for the answer"));
    });

    clientWatch_.setInterval(100);
    connect(&clientWatch_, &QTimer::timeout, this, &LobbyWindow::PollClient);
}

LobbyWindow::~LobbyWindow() {
    // The notifiers go first, so that none is left watching a descriptor that bus_ closes. If
    // closeEvent has already stopped the client, StopClient finds nothing running and does
    // nothing.
    notifiers_.clear();
    StopClient(2000);
}

bool LobbyWindow::Listen(std::string& whyNot) {
    if (!bus_.Listen(setup_.Title, whyNot)) return false;
    std::fprintf(stderr, "lobby: listening as '%s' on %s\n", setup_.Title.c_str(),
                 bus_.Path().c_str());
    // Descriptors exist to be watched only once the title is taken, so the first set of notifiers
    // is built here.
    SyncNotifiers();
    return true;
}

// One read notifier per descriptor the bus wants watched; the set changes as posters come
// and go.
void LobbyWindow::SyncNotifiers() {
    const std::vector<int> fds = bus_.PollFds();
    const std::set<int> wanted(fds.begin(), fds.end());
    // Drops notifiers whose descriptor the bus no longer lists. erase returns the next iterator,
    // so the loop advances by itself only when it keeps an entry.
    for (auto it = notifiers_.begin(); it != notifiers_.end();) {
        if (!wanted.count(it->first)) {
            it->second->setEnabled(false);
            it = notifiers_.erase(it);
        } else {
            ++it;
        }
    }
    for (int fd : wanted) {
        if (notifiers_.count(fd)) continue;
        auto n = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        // The slot finds its notifier again by number instead of erasing anything: destroying a
        // QSocketNotifier while its own signal is being delivered would pull it away under Qt.
        connect(n.get(), &QSocketNotifier::activated, this, [this, fd] {
            bus_.Service(fd, [this](const tg::wire::BusMessage& m) { OnNotice(m); });
            // The descriptor may be closed now and its number reused: rebuild after this slot.
            QTimer::singleShot(0, this, &LobbyWindow::SyncNotifiers);
            // Stays off until the rebuild, since a read notifier keeps firing while its descriptor
            // is readable and this one may already be closed.
            if (auto it = notifiers_.find(fd); it != notifiers_.end()) it->second->setEnabled(false);
        });
        notifiers_[fd] = std::move(n);
    }
    // Switches the surviving notifiers back on, including the one whose slot asked for this
    // rebuild; without it that descriptor would go silent after one event.
    for (auto& [fd, n] : notifiers_) n->setEnabled(true);
}

void LobbyWindow::OnNotice(const tg::wire::BusMessage& m) {
    std::fprintf(stderr, "lobby: received %d %lld %lld\n", m.Message,
                 static_cast<long long>(m.WParam), static_cast<long long>(m.LParam));
    AddLog(QStringLiteral("← ") + Q(DescribeNotice(m)));
    if (m.Message == wm::SysCommand && m.WParam == wm::ScRestore) {
        showNormal();
        raise();
        activateWindow();
    } else if (m.Message == wm::SysCommand && m.WParam == wm::ScMinimize) {
        showMinimized();
    }
    // An empty description means the notice is no answer, and the label keeps what it showed.
    if (const std::string a = DescribeAnswer(m.Message); !a.empty())
        answer_->setText(QStringLiteral("牌桌答复 · the table says: ") + Q(a));
    emit NoticeReceived(m.Message);
    ++received_;
    // Counted after the notice has been acted on and announced, so with a limit of 3 the third is
    // still handled in full. The exit code is the stopped client's, or 0 when none was running.
    if (setup_.MaxMessages > 0 && received_ >= setup_.MaxMessages) {
        std::fprintf(stderr, "lobby: %ld messages received, done\n", received_);
        emit Finished(StopClient(3000).value_or(0));
    }
}

bool LobbyWindow::JoinGame(std::string& whyNot) {
    if (!setup_.CommandLine) {
        whyNot = "this lobby was started without a seat to launch";
        return false;
    }
    // One client at a time: while it runs, joining means a message to its window, and a line newly
    // set by TakeSeat waits for the next start.
    if (client_.Running()) {
        if (PostToClient(wm::EndSession)) return true;
        whyNot = "the table is running but has no window '" + setup_.TableCaption + "' yet";
        return false;
    }
    // Example: with KeyExpiresAt 1000, a launch at 940 still goes ahead (1000 > 1000 is false) and
    // one at 941 asks for a sign-in. Zero means no known expiry and skips the check.
    if (setup_.KeyExpiresAt > 0 && QDateTime::currentSecsSinceEpoch() + 60 > setup_.KeyExpiresAt) {
        whyNot = "the login key of the last sign-in has run out: sign in again";
        emit SigninNeeded();
        return false;
    }
    std::optional<std::string> line = setup_.CommandLine;
    // launches_ counts successful starts only, so a failed first start retried at 30 seconds uses
    // CommandLine again, while at 61 seconds a new line is built. An empty result leaves through
    // the next check with whyNot set by the builder.
    if (setup_.FreshCommandLine && (launches_ > 0 || sinceSetup_.elapsed() > 60000))
        line = setup_.FreshCommandLine(whyNot);
    if (!line) return false;
    if (!client_.Start(setup_.ClientProgram, *line, setup_.ClientEnv, whyNot)) return false;
    ++launches_;
    // The pid is for whoever has to clean up after us; the line itself holds the key.
    std::fprintf(stderr, "lobby: started %s (pid %d)\n", setup_.ClientProgram.c_str(),
                 static_cast<int>(client_.Pid()));
    AddLog(QStringLiteral("→ 启动牌桌 · table started (pid %1)").arg(client_.Pid()));
    clientWatch_.start();
    emit ClientRunningChanged(true);
    return true;
}

void LobbyWindow::TakeSeat(std::string commandLine, int64_t keyExpiresAt, const std::string& summary) {
    setup_.CommandLine = std::move(commandLine);
    // The old builder must go, or the next launch could replace the service's line with its own.
    // From here KeyExpiresAt guards the key's age, and the launch count and clock no longer
    // matter.
    setup_.FreshCommandLine = nullptr;
    setup_.KeyExpiresAt = keyExpiresAt;
    setup_.Summary = summary;
    summary_->setText(Q(summary));
    join_->setEnabled(true);
}

void LobbyWindow::ShowFigures(const QString& text) {
    figures_->setText(text);
    figures_->setVisible(!text.isEmpty());
}

bool LobbyWindow::PostToClient(int message) {
    std::string why;
    // The bus takes text as "MSG W L"; these requests carry no parameters, so 1125 goes out as
    // "1125 0 0".
    const std::string line = std::to_string(message) + " 0 0";
    if (!PostToWindow(setup_.TableCaption, {line}, why)) {
        std::fprintf(stderr, "lobby: cannot post %d: %s\n", message, why.c_str());
        AddLog(QStringLiteral("✗ ") + Q(DescribeRequest(message)) +
               QStringLiteral(" — 没有牌桌窗口 · no table window"));
        answer_->setText(QStringLiteral("没有牌桌窗口 · no table window"));
        return false;
    }
    std::fprintf(stderr, "lobby: posted %d 0 0\n", message);
    AddLog(QStringLiteral("→ ") + Q(DescribeRequest(message)));
    return true;
}

std::optional<int> LobbyWindow::StopClient(int graceMs) {
    // nullopt keeps "none ran" apart from an exit status of 0; main's signal handler relies on it
    // to fall back to 128 + signal.
    if (!client_.Running()) return std::nullopt;
    // The watch stops first, so PollClient does not report this end a second time or emit Finished
    // for it; whoever called decides what follows.
    clientWatch_.stop();
    const int code = client_.Stop(graceMs);
    std::fprintf(stderr, "lobby: client stopped (%d)\n", code);
    emit ClientRunningChanged(false);
    return code;
}

void LobbyWindow::PollClient() {
    const auto code = client_.Poll();
    // No code yet means the client is still running; the timer asks again in 100 ms.
    if (!code) return;
    clientWatch_.stop();
    std::fprintf(stderr, "lobby: client exited with %d\n", *code);
    emit ClientRunningChanged(false);
    AddLog(QStringLiteral("牌桌已退出 · the table ended (%1)").arg(*code));
    if (setup_.EndWithClient) {
        emit Finished(*code);
    } else if (isMinimized()) {
        // A table that leaves brings the lobby back itself; one that was killed or crashed
        // cannot, and the person needs the window to press 进入游戏 again.
        showNormal();
        raise();
        activateWindow();
    }
}

void LobbyWindow::AddLog(const QString& text) {
    log_->addItem(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss  ")) + text);
    // A lobby left open for a long evening keeps the last few thousand lines.
    while (log_->count() > 5000) delete log_->takeItem(0);
    log_->scrollToBottom();
}

void LobbyWindow::ShowError(const std::string& why) {
    std::fprintf(stderr, "lobby: %s\n", why.c_str());
    AddLog(QStringLiteral("✗ ") + Q(why));
}

QStringList LobbyWindow::LogLines() const {
    QStringList lines;
    for (int i = 0; i < log_->count(); ++i) lines << log_->item(i)->text();
    return lines;
}

void LobbyWindow::closeEvent(QCloseEvent* e) {
    // The table never runs without its lobby: take it down with us.
    StopClient(3000);
    QWidget::closeEvent(e);
}

}  // namespace lobby
