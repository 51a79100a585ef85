#pragma once
// The table's TCP connection on a QTcpSocket. Events reach the core from the event loop only:
// every signal is turned into a queued call, so nothing fires inside Connect, Send or Close,
// and an event queued before a Close or a new Connect is dropped.

#include <QObject>
#include <QTcpSocket>
#include <cstdint>
#include <vector>

#include "ports/ports.h"

namespace tg {

class QtSocket : public QObject, public Socket {
    Q_OBJECT
  public:
    explicit QtSocket(QObject* parent = nullptr);
    ~QtSocket() override;

    void Connect(const std::string& host, uint16_t port) override;
    void Close() override;
    bool Send(const uint8_t* data, std::size_t size) override;
    std::vector<uint8_t> GetData() override;
    int GetState() const override;

  private:
    void OnQtConnected();
    void OnQtReadyRead();
    void OnQtDisconnected();
    void OnQtError(QAbstractSocket::SocketError error);
    // Runs fn from the event loop unless the connection was closed or replaced meanwhile.
    void Post(void (QtSocket::*fire)());
    void FireConnect();
    void FireDataArrival();
    void FireClose();
    void Drop();

    QTcpSocket socket_;
    std::vector<uint8_t> received_;
    uint64_t generation_ = 0;  // bumped by every Connect and Close
    bool localCall_ = false;   // inside our own abort(): its signals are not the peer's doing
    bool failed_ = false;      // the last attempt or connection ended in an error
    bool arrivalQueued_ = false;
};

}  // namespace tg
