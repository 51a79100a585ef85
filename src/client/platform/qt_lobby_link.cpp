#include "platform/qt_lobby_link.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

namespace tg {

namespace {

// The per-connection reading state, kept on the socket itself.
constexpr const char* kBufferProperty = "tgLineBuffer";
constexpr const char* kSkippingProperty = "tgSkippingLine";

QString ToQString(const std::string& s) {
    return QString::fromStdString(s);
}

// A connection to the window with that title, or nullptr when none accepts one in time.
std::unique_ptr<QLocalSocket> ConnectTo(const std::string& title, int timeoutMs) {
    const QString path = ToQString(wire::WindowSocketPath(title));
    if (!QFileInfo::exists(path)) return nullptr;  // no window, no need to wait
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(path);
    if (!socket->waitForConnected(timeoutMs)) return nullptr;
    return socket;
}

// The line cut at single blanks; nullopt when a field is empty (two blanks, a blank at
// either end).
std::optional<std::vector<std::string_view>> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t blank = line.find(' ');
        const std::string_view field = line.substr(0, blank);
        if (field.empty()) return std::nullopt;
        fields.push_back(field);
        if (blank == std::string_view::npos) return fields;
        line.remove_prefix(blank + 1);
    }
}

// A decimal integer of at most `digits` digits, with a minus sign allowed in front.
std::optional<int> SmallInt(std::string_view s, std::size_t digits) {
    const std::size_t sign = !s.empty() && s.front() == '-' ? 1 : 0;
    if (s.size() <= sign || s.size() - sign > digits) return std::nullopt;
    if (!std::all_of(s.begin() + static_cast<std::ptrdiff_t>(sign), s.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

bool FormName(std::string_view s) {
    return !s.empty() && s.size() <= TestInput::kMaxFormName &&
           std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      (c >= '0' && c <= '9') || c == '_';
           });
}

}  // namespace

std::optional<TestInput> ParseTestInputLine(std::string_view line) {
    const auto fields = Fields(line);
    if (!fields) return std::nullopt;
    const std::vector<std::string_view>& f = *fields;
    TestInput in;
    if (f[0] == "key") {
        if (f.size() != 2) return std::nullopt;
        const auto code = SmallInt(f[1], 3);
        if (!code || *code < 1 || *code > 255) return std::nullopt;
        in.What = TestInput::Kind::Key;
        in.KeyCode = *code;
        return in;
    }
    if (f[0] != "input" || (f.size() != 5 && f.size() != 6) || !FormName(f[1]))
        return std::nullopt;
    static constexpr std::pair<std::string_view, TestInput::Kind> kKinds[] = {
        {"move", TestInput::Kind::Move},   {"down", TestInput::Kind::Down},
        {"up", TestInput::Kind::Up},       {"click", TestInput::Kind::Click},
        {"dblclick", TestInput::Kind::DblClick}};
    const auto kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                   [&](const auto& k) { return k.first == f[2]; });
    if (kind == std::end(kKinds)) return std::nullopt;
    // Far outside any window is still a point outside it: clamped, not refused.
    const auto x = SmallInt(f[3], 6), y = SmallInt(f[4], 6);
    if (!x || !y) return std::nullopt;
    if (f.size() == 6) {
        if (f[5] != "left" && f[5] != "right") return std::nullopt;
        in.Right = f[5] == "right";
    }
    in.What = kind->second;
    in.Form = std::string(f[1]);
    in.X = std::clamp(*x, -TestInput::kMaxCoordinate, TestInput::kMaxCoordinate);
    in.Y = std::clamp(*y, -TestInput::kMaxCoordinate, TestInput::kMaxCoordinate);
    return in;
}

QtLobbyLink::QtLobbyLink(QObject* parent) : QObject(parent) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &QtLobbyLink::OnNewConnection);
}

QtLobbyLink::~QtLobbyLink() {
    StopListening();
}

bool QtLobbyLink::WindowExists(const std::string& title) {
    auto socket = ConnectTo(title, kConnectTimeoutMs);
    if (!socket) return false;
    socket->abort();
    return true;
}

bool QtLobbyLink::PostMessage(const std::string& title, int message, int64_t wParam,
                              int64_t lParam) {
    auto socket = ConnectTo(title, kConnectTimeoutMs);
    if (!socket) return false;
    const std::string line = wire::FormatBusLine({message, wParam, lParam});
    socket->write(line.data(), static_cast<qint64>(line.size()));
    while (socket->bytesToWrite() > 0)
        if (!socket->waitForBytesWritten(kConnectTimeoutMs)) return false;
    socket->disconnectFromServer();
    return true;
}

void QtLobbyLink::StopListening() {
    if (!server_.isListening()) return;
    server_.close();  // removes the socket file as well
    socketPath_.clear();
}

void QtLobbyLink::Listen(const std::string& caption) {
    listenError_.clear();
    const std::string dir = wire::BusDirectory();
    if (!wire::EnsureBusDirectory(dir)) {
        listenError_ = "cannot make the private directory " + dir;
    } else {
        const std::string path = wire::WindowSocketPath(caption);
        if (path == socketPath_ && server_.isListening()) return;
        StopListening();
        // A socket file that accepts belongs to a live window of that title; one that does
        // not is left over from a process that died, and is removed.
        if (ConnectTo(caption, kConnectTimeoutMs)) {
            listenError_ = "another window already listens as \"" + caption + "\" at " + path;
        } else {
            QLocalServer::removeServer(ToQString(path));
            if (server_.listen(ToQString(path)))
                socketPath_ = path;
            else
                listenError_ =
                    "cannot listen at " + path + ": " + server_.errorString().toStdString();
        }
    }
    if (!listenError_.empty())
        std::fprintf(stderr, "TableGame: lobby link: %s\n", listenError_.c_str());
}

void QtLobbyLink::OnNewConnection() {
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
        // Qt's own buffer stays small too: we take everything on every readyRead.
        peer->setReadBufferSize(16 * kMaxLineBytes);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] { ReadFrom(peer, false); });
        connect(peer, &QLocalSocket::disconnected, this, [this, peer] {
            ReadFrom(peer, true);
            peer->deleteLater();
        });
        // Bytes (or the close) may have come with the connection itself.
        ReadFrom(peer, peer->state() != QLocalSocket::ConnectedState);
        if (peer->state() == QLocalSocket::UnconnectedState) peer->deleteLater();
    }
}

void QtLobbyLink::ReadFrom(QLocalSocket* peer, bool atEnd) {
    QByteArray buffer = peer->property(kBufferProperty).toByteArray();
    bool skipping = peer->property(kSkippingProperty).toBool();
    buffer += peer->readAll();
    for (;;) {
        const qsizetype newline = buffer.indexOf('\n');
        if (newline < 0) break;
        if (!skipping && newline <= kMaxLineBytes)
            TakeLine(std::string_view(buffer.constData(), static_cast<std::size_t>(newline)));
        skipping = false;
        buffer.remove(0, newline + 1);
    }
    if (buffer.size() > kMaxLineBytes) {
        // Keep nothing of an overlong line; what follows its newline is read again.
        buffer.clear();
        skipping = true;
    }
    if (atEnd) {
        // A last line without its newline still counts.
        if (!skipping && !buffer.isEmpty())
            TakeLine(std::string_view(buffer.constData(), static_cast<std::size_t>(buffer.size())));
        buffer.clear();
        skipping = false;
    }
    peer->setProperty(kBufferProperty, buffer);
    peer->setProperty(kSkippingProperty, skipping);
}

void QtLobbyLink::TakeLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    constexpr std::string_view kInspect = "inspect ";
    constexpr std::string_view kScreenshot = "screenshot ";
    if (line.substr(0, kInspect.size()) == kInspect) {
        const std::string_view path = line.substr(kInspect.size());
        if (path.empty() || path.front() != '/') return;
        pending_.push_back(Inspect{std::string(path)});
    } else if (line.substr(0, kScreenshot.size()) == kScreenshot) {
        const std::string_view path = line.substr(kScreenshot.size());
        if (path.empty() || path.front() != '/') return;
        pending_.push_back(Screenshot{std::string(path)});
    } else if (auto m = wire::ParseBusLine(line)) {
        pending_.push_back(*m);
    } else if (auto in = ParseTestInputLine(line)) {
        pending_.push_back(std::move(*in));
    } else {
        return;  // not a message of ours
    }
    ScheduleDelivery();
}

void QtLobbyLink::ScheduleDelivery() {
    if (deliveryScheduled_) return;
    deliveryScheduled_ = true;
    QTimer::singleShot(0, this, &QtLobbyLink::Deliver);
}

void QtLobbyLink::Deliver() {
    deliveryScheduled_ = false;
    // One at a time from the front: a handler that waits lets a nested delivery take the next.
    while (!pending_.empty()) {
        Incoming next = std::move(pending_.front());
        pending_.pop_front();
        if (auto* m = std::get_if<wire::BusMessage>(&next)) {
            if (OnMessage) OnMessage(m->Message, m->WParam, m->LParam);
        } else if (auto* in = std::get_if<TestInput>(&next)) {
            if (OnTestInput) OnTestInput(*in);
        } else if (auto* shot = std::get_if<Screenshot>(&next)) {
            if (OnScreenshot) OnScreenshot(shot->Path);
        } else if (OnInspect) {
            OnInspect(std::get<Inspect>(next).Path);
        }
    }
}

}  // namespace tg
