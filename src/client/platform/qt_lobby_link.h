#pragma once
// The window-message bus on Unix stream sockets: our window listens under its caption, other
// windows are found and posted to by their exact titles (wire/lobby_bus.h has the format).

#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "ports/ports.h"
#include "wire/lobby_bus.h"

class QLocalSocket;

namespace tg {

// A line of the test hook (honoured only with TABLEGAME_INSPECT=1): input the shell plays on
// one of its real windows as if a person had moved the mouse or pressed a key there.
//   input <form> move|down|up|click|dblclick <x> <y> [left|right]
//   key <virtual key code>
struct TestInput {
    enum class Kind { Move, Down, Up, Click, DblClick, Key };
    // Coordinates are pixels of the form's window; larger ones are taken as this.
    static constexpr int kMaxCoordinate = 16383;
    static constexpr std::size_t kMaxFormName = 64;

    Kind What = Kind::Move;
    std::string Form;    // empty for keys
    int X = 0, Y = 0;
    bool Right = false;  // the right button rather than the left
    int KeyCode = 0;     // Key: the toolkit's virtual key code, 1..255

    bool operator==(const TestInput&) const = default;
};

// The line as a test input; nullopt for anything that is not exactly one.
std::optional<TestInput> ParseTestInputLine(std::string_view line);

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

    // The test hook's input lines, delivered from the event loop in order with every other
    // line. The shell decides whether it honours them.
    std::function<void(const TestInput&)> OnTestInput;
    // The test hook's "screenshot <absolute path>": the shell saves its table window there.
    std::function<void(const std::string&)> OnScreenshot;

  private:
    struct Inspect {
        std::string Path;
    };
    struct Screenshot {
        std::string Path;
    };
    using Incoming = std::variant<wire::BusMessage, Inspect, TestInput, Screenshot>;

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
