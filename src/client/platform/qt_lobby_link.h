#pragma once
// The window-message bus on Unix stream sockets: our window listens under its caption, other
// windows are found and posted to by their exact titles (wire/lobby_bus.h has the format).

#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <deque>
#include <string>
#include <variant>

#include "platform/ports.h"
#include "wire/lobby_bus.h"

class QLocalSocket;

namespace tg {

class QtLobbyLink : public QObject, public LobbyLink {
    Q_OBJECT
  public:
    // A longer line than this is no message of ours; it is skipped up to its newline.
    static constexpr qsizetype kMaxLineBytes = 4096;
    // How long finding or posting to a window may block.
    static constexpr int kConnectTimeoutMs = 200;

    explicit QtLobbyLink(QObject* parent = nullptr);
    ~QtLobbyLink() override;

    bool WindowExists(const std::string& title) override;
    bool PostMessage(const std::string& title, int message, int64_t wParam,
                     int64_t lParam) override;
    void Listen(const std::string& caption) override;

    bool Listening() const { return server_.isListening(); }
    // Why the last Listen failed; empty when it succeeded.
    const std::string& ListenError() const { return listenError_; }

  private:
    struct Inspect {
        std::string Path;
    };
    using Incoming = std::variant<wire::BusMessage, Inspect>;

    void StopListening();
    void OnNewConnection();
    void ReadFrom(QLocalSocket* peer, bool atEnd);
    void TakeLine(std::string_view line);
    void ScheduleDelivery();
    void Deliver();

    QLocalServer server_;
    std::string socketPath_;
    std::string listenError_;
    // Messages wait here and reach the core from the event loop, never from inside a
    // connection's own signal (the core may wait, and the connection may go meanwhile).
    std::deque<Incoming> pending_;
    bool deliveryScheduled_ = false;
};

}  // namespace tg
