/*
 * Builds the sign-in form, checks what was typed and carries the requests to the service on a
 * worker thread. SubmitFields gathers the fields into a SigninRequest, Submit turns it down or
 * passes it to SigninRunner::Start, and the worker posts in a fixed order: register, sign in,
 * watch, figures. The worker fills one Ending and queues Finish onto the Qt thread, where the
 * result or the failure leaves as a signal. busy_ is set by Start and cleared by Finish, so a
 * second request is turned away until the end of the first has been delivered.
 */
#include "signin_window.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QVBoxLayout>
#include <cstdio>
#include <fstream>

#include "wire/account_name.h"

namespace lobby {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Overwrites the characters before emptying the string; clear() alone sets the length to zero and
// leaves the old bytes in the buffer.
void Wipe(std::string& s) {
    std::fill(s.begin(), s.end(), '\0');
    s.clear();
}

// Takes the first line only, and only if it still passes the account name rule, so a damaged file
// pre-fills nothing. A missing file leaves the name empty, which gives the same result.
std::string RememberedName(const std::string& file) {
    if (file.empty()) return "";
    std::ifstream in(file);
    std::string name;
    std::getline(in, name);
    return tg::wire::AccountNameProblem(name).empty() ? name : "";
}

void RememberName(const std::string& file, const std::string& name) {
    if (file.empty()) return;
    // With this mask a new file is created as 0600 (0666 less 077). The mask belongs to the whole
    // process, so the old one is put back right after the write.
    const mode_t old = ::umask(077);
    std::ofstream(file, std::ios::trunc) << name << "\n";
    ::umask(old);
}

}  // namespace

// Turns the figures into the text of one label: a line of totals, then up to kShownHands lines of
// hands. With 20 hands in the figures 5 are shown, with 3 all 3.
QString DescribeFigures(const Figures& f) {
    QString text = QStringLiteral("余额 balance %1 · 已打 hands played %2 · 胜 wins %3")
                       .arg(f.Balance)
                       .arg(f.HandsPlayed)
                       .arg(f.Wins);
    if (f.LastHands.empty()) return text + QStringLiteral("\n还没有打过牌 · no hands yet");
    text += QStringLiteral("\n最近 · last hands:");
    // One line a hand, the latest first; the window shows the last few, the figures keep more.
    const std::size_t shown = std::min(f.LastHands.size(), kShownHands);
    for (std::size_t i = 0; i < shown; ++i) {
        const FiguresHand& h = f.LastHands[i];
        const QString when = QDateTime::fromSecsSinceEpoch(h.FinishedAt).toString(QStringLiteral("MM-dd HH:mm"));
        // A drawn hand is named as drawn even if Won is set too. A hand neither drawn nor won gets
        // no word, and trimmed() below takes off the blank left at its end.
        const QString how = h.Drawn ? QStringLiteral("流局 drawn") : h.Won ? QStringLiteral("和 won") : QString();
        // Only a gain needs its sign added: a change of 8 shows as +8, while -8 brings its own
        // minus and 0 stays bare.
        const QString line = QStringLiteral("%1  桌 table %2 第 %3 局 · %4%5 %6")
                                 .arg(when)
                                 .arg(h.Table)
                                 .arg(h.Hand)
                                 .arg(h.Change > 0 ? QStringLiteral("+") : QString())
                                 .arg(h.Change)
                                 .arg(how)
                                 .trimmed();
        text += QStringLiteral("\n  ") + line;
    }
    return text;
}

// What the worker hands to the Qt thread. The worker fills it and lets go before Finish reads it,
// so it needs no lock. Words and Outcome count only when Ok is false.
struct SigninRunner::Ending {
    bool Ok = false;
    SigninResult Result;
    QString Words;
    int Outcome = 0;
};

SigninRunner::SigninRunner(SigninAddress address, SigninTrust trust, SigninTimeouts timeouts, QObject* parent)
    : QObject(parent), address_(std::move(address)), trust_(std::move(trust)), timeouts_(timeouts) {}

// Stop comes before join: without it the join would wait for the request to be answered or to time
// out, up to 75 seconds with the default read timeout. The join also keeps this object alive for
// as long as the worker may use it to queue Finish.
SigninRunner::~SigninRunner() {
    if (client_) client_->Stop();
    if (thread_.joinable()) thread_.join();
}

bool SigninRunner::Start(SigninRequest request) {
    if (busy_) return false;
    // Assigning to a std::thread that is still joinable ends the program, so the finished one is
    // joined before the new one takes its place.
    if (thread_.joinable()) thread_.join();  // the last one has ended: its answer came
    busy_ = true;
    client_ = std::make_shared<SigninClient>(address_, trust_, timeouts_);
    auto r = std::make_shared<SigninRequest>(std::move(request));
    // The worker holds its own reference to the client and to the request, so it reads neither
    // client_ nor any other member while the Qt thread may be using them.
    thread_ = std::thread([this, client = client_, r] {
        auto ending = std::make_shared<Ending>();
        const auto fail = [&](const SigninReply& reply) {
            ending->Words = Q(reply.Words);
            ending->Outcome = static_cast<int>(reply.Outcome);
        };
        // Each step that fails returns at once and leaves Ok false, so the steps after it are not
        // tried. The figures are the exception: trouble with them is noted and the sign-in still
        // counts.
        const auto run = [&] {
            if (r->RegisterNickname) {
                SigninReply reply = client->Post(
                    "/register", {{"name", r->Name}, {"password", r->Password}, {"nickname", *r->RegisterNickname}});
                if (reply.Outcome != SigninOutcome::Done) return fail(reply);
            }
            SigninReply reply = client->Post("/signin", {{"name", r->Name}, {"password", r->Password}});
            // The password is needed for /register and /signin; the later posts show the token
            // instead, so it can go before their round trips begin.
            Wipe(r->Password);
            if (reply.Outcome != SigninOutcome::Done) return fail(reply);
            std::string why;
            auto session = ReadSignedIn(reply.Body, &why);
            if (!session) {
                ending->Words = Q("登录服务的答复无法读懂 · " + why);
                ending->Outcome = static_cast<int>(SigninOutcome::BadAnswer);
                return;
            }
            // An answer without a name falls back on the one that was typed, so that the window
            // has a name to remember.
            if (session->Name.empty()) session->Name = r->Name;
            ending->Result.Session = *session;
            // A spectator key that was asked for is essential: if it cannot be had, the whole
            // request fails although the sign-in itself went through.
            if (r->WatchPlayer) {
                reply = client->Post("/watch", {{"name", r->Name}, {"token", session->Token}, {"player", *r->WatchPlayer}});
                if (reply.Outcome != SigninOutcome::Done) return fail(reply);
                auto watch = ReadWatchKey(reply.Body, &why);
                if (!watch) {
                    ending->Words = Q("登录服务的答复无法读懂 · " + why);
                    ending->Outcome = static_cast<int>(SigninOutcome::BadAnswer);
                    return;
                }
                ending->Result.Watch = *watch;
            }
            reply = client->Post("/figures", {{"name", r->Name}, {"token", session->Token}});
            if (reply.Outcome == SigninOutcome::Done)
                ending->Result.PlayerFigures = ReadFigures(reply.Body, &ending->Result.FiguresTrouble);
            else
                ending->Result.FiguresTrouble = reply.Words;
            ending->Ok = true;
        };
        run();
        // Covers the way out that skips the wipe above, a registration that failed. Wiping an
        // empty string again does nothing.
        Wipe(r->Password);
        // Queued, so Finish runs in the event loop of this object's thread and the signals reach
        // the widgets there, not on the worker.
        QMetaObject::invokeMethod(this, [this, ending] { Finish(ending); }, Qt::QueuedConnection);
    });
    return true;
}

void SigninRunner::Finish(std::shared_ptr<Ending> ending) {
    // Cleared before the signal, so that a slot may call Start again straight away; Start then
    // joins this worker, which has nothing left to do but return.
    busy_ = false;
    if (ending->Ok) emit Succeeded(ending->Result);
    else emit Failed(ending->Words, ending->Outcome);
}

// runner_ is built from setup_, which works because setup_ is declared before it in the class and
// so is initialised first.
SigninWindow::SigninWindow(SigninWindowSetup setup, QWidget* parent)
    : QWidget(parent), setup_(std::move(setup)), runner_(setup_.Address, setup_.Trust, setup_.Timeouts) {
    setWindowTitle(Q(setup_.Title + " · 登录 sign in"));
    setObjectName(QStringLiteral("SigninWindow"));
    auto* heading = new QLabel(Q(setup_.Title), this);
    QFont big = heading->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    heading->setFont(big);
    auto* where = new QLabel(Q("登录服务 sign-in service " + setup_.Address.Text() +
                               (setup_.WatchPlayer ? " · 旁观 watch " + *setup_.WatchPlayer : "")),
                             this);

    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("Name"));
    name_->setMaxLength(16);
    name_->setText(Q(setup_.Name.empty() ? RememberedName(setup_.NameFile) : setup_.Name));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("Password"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setMaxLength(128);
    register_ = new QCheckBox(QStringLiteral("注册新账号 · register a new account"), this);
    register_->setObjectName(QStringLiteral("Register"));
    nickname_ = new QLineEdit(this);
    nickname_->setObjectName(QStringLiteral("Nickname"));
    nickname_->setMaxLength(16);
    // The nickname is wanted for a registration only; the register box switches this field on and
    // off through the connection below.
    nickname_->setEnabled(false);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("Status"));
    status_->setWordWrap(true);
    signin_ = new QPushButton(QStringLiteral("登录 · sign in"), this);
    signin_->setObjectName(QStringLiteral("SignIn"));
    signin_->setDefault(true);
    auto* quit = new QPushButton(QStringLiteral("退出 · quit"), this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("用户名 name"), name_);
    form->addRow(QStringLiteral("密码 password"), password_);
    form->addRow(QString(), register_);
    form->addRow(QStringLiteral("昵称 nickname"), nickname_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(signin_);
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(where);
    layout->addLayout(form);
    layout->addWidget(status_);
    layout->addLayout(buttons);
    resize(420, 280);

    connect(register_, &QCheckBox::toggled, nickname_, &QLineEdit::setEnabled);
    connect(signin_, &QPushButton::clicked, this, &SigninWindow::SubmitFields);
    connect(password_, &QLineEdit::returnPressed, this, &SigninWindow::SubmitFields);
    connect(quit, &QPushButton::clicked, this, &QWidget::close);
    // The window is made usable again and the name stored before SignedIn goes out, so its
    // receivers find the form settled. The host and port printed are those of the spectator key
    // when there is one, else those of the session; the key and the token are not printed.
    connect(&runner_, &SigninRunner::Succeeded, this, [this](const SigninResult& result) {
        SetBusy(false);
        password_->clear();
        RememberName(setup_.NameFile, result.Session.Name);
        status_->setText(QStringLiteral("已登录 · signed in"));
        std::fprintf(stderr, "lobby: signed in as %s at %s; the service sends the table to %s:%d\n",
                     result.Session.Name.c_str(), setup_.Address.Text().c_str(),
                     (result.Watch ? result.Watch->ServerHost : result.Session.ServerHost).c_str(),
                     result.Watch ? result.Watch->ServerPort : result.Session.ServerPort);
        emit SignedIn(result);
    });
    connect(&runner_, &SigninRunner::Failed, this, [this](const QString& words, int outcome) {
        SetBusy(false);
        // A refused password is cleared to be typed anew. After other failures, such as a service
        // out of reach, it stays so that the same entry can be sent again.
        if (outcome == static_cast<int>(SigninOutcome::WrongNameOrPassword)) password_->clear();
        status_->setText(words);
        std::fprintf(stderr, "lobby: sign-in: %s\n", words.toStdString().c_str());
        emit Failed(words, outcome);
    });
}

void SigninWindow::SetBusy(bool busy) {
    for (QWidget* w : std::initializer_list<QWidget*>{name_, password_, register_, signin_}) w->setEnabled(!busy);
    // Leaving the busy state must not open the nickname while the register box is unticked.
    nickname_->setEnabled(!busy && register_->isChecked());
}

void SigninWindow::SubmitFields() {
    SigninRequest r;
    r.Name = name_->text().toStdString();
    r.Password = password_->text().toStdString();
    if (register_->isChecked()) r.RegisterNickname = nickname_->text().trimmed().toStdString();
    Submit(std::move(r));
}

void SigninWindow::Submit(SigninRequest request) {
    if (runner_.Busy()) return;
    // What the service would refuse anyway is said here, without a round trip.
    QString problem;
    // The first problem found is the one shown: a bad name with a short password reports the name.
    if (const auto why = tg::wire::AccountNameProblem(request.Name); !why.empty())
        problem = QStringLiteral("用户名不可用 · the name ") + Q(std::string(why));
    else if (request.Password.size() < 8)
        problem = QStringLiteral("密码至少 8 个字符 · the password needs at least 8 characters");
    else if (request.RegisterNickname && request.RegisterNickname->empty())
        problem = QStringLiteral("注册需要昵称 · registering needs a nickname");
    if (!problem.isEmpty()) {
        Wipe(request.Password);
        status_->setText(problem);
        // A refusal made here goes out as the same signal as one from the service, so a caller
        // without eyes on the window also learns that the request has ended.
        emit Failed(problem, static_cast<int>(SigninOutcome::Refused));
        return;
    }
    // The player to watch comes from the setup, whatever the caller put into the request.
    request.WatchPlayer = setup_.WatchPlayer;
    status_->setText(request.RegisterNickname ? QStringLiteral("正在注册… · registering…")
                                              : QStringLiteral("正在登录… · signing in…"));
    SetBusy(true);
    runner_.Start(std::move(request));
}

}  // namespace lobby
