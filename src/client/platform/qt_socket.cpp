#include "platform/qt_socket.h"

#include <QMetaObject>

namespace tg {

QtSocket::QtSocket(QObject* parent) : QObject(parent) {
    connect(&socket_, &QTcpSocket::connected, this, &QtSocket::OnQtConnected);
    connect(&socket_, &QTcpSocket::readyRead, this, &QtSocket::OnQtReadyRead);
    connect(&socket_, &QTcpSocket::disconnected, this, &QtSocket::OnQtDisconnected);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &QtSocket::OnQtError);
}

QtSocket::~QtSocket() {
    // Nothing may reach the core while we are being torn down.
    socket_.disconnect(this);
    socket_.abort();
}

void QtSocket::Drop() {
    ++generation_;
    arrivalQueued_ = false;
    received_.clear();
    failed_ = false;
    localCall_ = true;
    socket_.abort();
    localCall_ = false;
}

void QtSocket::Connect(const std::string& host, uint16_t port) {
    Drop();
    socket_.connectToHost(QString::fromStdString(host), port);
}

void QtSocket::Close() {
    Drop();
}

bool QtSocket::Send(const uint8_t* data, std::size_t size) {
    if (socket_.state() != QAbstractSocket::ConnectedState) return false;
    const qint64 n = socket_.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    if (n != static_cast<qint64>(size)) return false;
    // Hand the bytes to the kernel now rather than at the next turn of the loop: the core may
    // sleep right after sending.
    socket_.flush();
    return true;
}

std::vector<uint8_t> QtSocket::GetData() {
    OnQtReadyRead();  // whatever Qt holds that we have not copied yet
    std::vector<uint8_t> out;
    out.swap(received_);
    return out;
}

int QtSocket::GetState() const {
    switch (socket_.state()) {
        case QAbstractSocket::HostLookupState:
        case QAbstractSocket::ConnectingState:
            return Connecting;
        case QAbstractSocket::ConnectedState:
            return Connected;
        case QAbstractSocket::UnconnectedState:
        case QAbstractSocket::ClosingState:
        default:
            return failed_ ? Error : Closed;
    }
}

void QtSocket::OnQtConnected() {
    if (localCall_) return;
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);  // small packets, sent at once
    Post(&QtSocket::FireConnect);
}

void QtSocket::OnQtReadyRead() {
    if (localCall_ || !socket_.isOpen()) return;
    const QByteArray bytes = socket_.readAll();
    if (bytes.isEmpty()) return;
    received_.insert(received_.end(), bytes.begin(), bytes.end());
    // One queued arrival covers every chunk that comes before the core takes the bytes.
    if (!arrivalQueued_) {
        arrivalQueued_ = true;
        Post(&QtSocket::FireDataArrival);
    }
}

void QtSocket::OnQtDisconnected() {
    if (localCall_) return;
    OnQtReadyRead();  // bytes that came with the close are still the peer's data
    Post(&QtSocket::FireClose);
}

void QtSocket::OnQtError(QAbstractSocket::SocketError error) {
    if (localCall_) return;
    // The peer closing is an ordinary close; a refused or broken connection is an error.
    if (error != QAbstractSocket::RemoteHostClosedError) failed_ = true;
}

void QtSocket::Post(void (QtSocket::*fire)()) {
    const uint64_t generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, fire, generation] {
            if (generation == generation_) (this->*fire)();
        },
        Qt::QueuedConnection);
}

void QtSocket::FireConnect() {
    if (OnConnect) OnConnect();
}

void QtSocket::FireDataArrival() {
    arrivalQueued_ = false;
    if (received_.empty()) return;  // taken already by a GetData in between
    if (OnDataArrival) OnDataArrival();
}

void QtSocket::FireClose() {
    if (OnClose) OnClose();
}

}  // namespace tg
