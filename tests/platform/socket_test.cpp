// The table's TCP connection against a real server socket on the loopback interface.

#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt_socket.h"
#include "platform_test_support.h"

namespace tg::test {
namespace {

// Drives one QtSocket against a QTcpServer on the loopback interface and checks what each step
// reports. The handlers set before each test append a word to log, and the arrival handler also
// moves the bytes into received, so a test can compare the order of events and the exact bytes.
// Events come only while the event loop runs, so the tests wait for a condition before they look
// at the log or the state. A test that connects again clears log first, since an old entry would
// end the next wait at once.
class SocketTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port; the tests read it back with serverPort(), so
        // runs side by side do not collide.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        socket.OnConnect = [this] { log.push_back("connect"); };
        socket.OnDataArrival = [this] {
            log.push_back("data");
            const std::vector<uint8_t> bytes = socket.GetData();
            received.insert(received.end(), bytes.begin(), bytes.end());
        };
        socket.OnClose = [this] { log.push_back("close"); };
    }

    // Connects and returns the server's side of the connection.
    QTcpSocket* ConnectAndAccept() {
        socket.Connect("127.0.0.1", server.serverPort());
        if (!WaitFor([&] { return server.hasPendingConnections(); })) return nullptr;
        QTcpSocket* peer = server.nextPendingConnection();
        // The server can hold the connection before the client's own event has come, so this is a
        // second wait. It needs log to be empty on entry. The returned socket stays a child of the
        // server and goes with it.
        if (!WaitFor([&] { return !log.empty(); })) return nullptr;
        return peer;
    }

    QTcpServer server;
    QtSocket socket;
    std::vector<std::string> log;
    std::vector<uint8_t> received;
};

TEST_F(SocketTest, ConnectsCarriesBytesBothWaysAndReportsThePeersClose) {
    EXPECT_EQ(socket.GetState(), Socket::Closed);
    const uint8_t early[] = {1};
    EXPECT_FALSE(socket.Send(early, sizeof early));

    socket.Connect("127.0.0.1", server.serverPort());
    EXPECT_EQ(socket.GetState(), Socket::Connecting);
    EXPECT_TRUE(log.empty()) << "events come from the event loop, not from Connect";
    ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
    QTcpSocket* peer = server.nextPendingConnection();
    ASSERT_TRUE(WaitFor([&] { return !log.empty(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"connect"}));
    EXPECT_EQ(socket.GetState(), Socket::Connected);

    // Client to server: a whole packet's worth, byte for byte.
    std::vector<uint8_t> packet(272);
    // The values wrap at 256 (i = 37 gives 259, stored as 3), so a lost or shifted byte shows up
    // in the comparison.
    for (std::size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(socket.Send(packet.data(), packet.size()));
    QByteArray atServer;
    ASSERT_TRUE(WaitFor([&] {
        // TCP may split the packet, so each poll adds what has come so far.
        atServer += peer->readAll();
        return atServer.size() >= 272;
    }));
    EXPECT_EQ(std::vector<uint8_t>(atServer.begin(), atServer.end()), packet);

    // Server to client: more than one packet, in whatever chunks the network makes.
    QByteArray burst(3 * 272 + 5, '\0');
    // The values run from 255 down to 5 and start over after 251 bytes. That does not line up with
    // 272: byte 272 is 255 - 21 = 234, not 255, so a packet repeated or dropped is noticed.
    for (int i = 0; i < burst.size(); ++i) burst[i] = static_cast<char>(255 - i % 251);
    peer->write(burst);
    ASSERT_TRUE(WaitFor([&] { return received.size() >= static_cast<std::size_t>(burst.size()); }));
    EXPECT_EQ(std::vector<uint8_t>(burst.begin(), burst.end()), received);
    EXPECT_TRUE(socket.GetData().empty()) << "GetData takes the bytes; they are not given twice";

    // Bytes sent just before the peer closes still arrive, then the close.
    log.clear();
    received.clear();
    peer->write("bye", 3);
    peer->disconnectFromHost();
    // Waiting for any entry would stop at "data"; the last entry has to be the close.
    ASSERT_TRUE(WaitFor([&] { return !log.empty() && log.back() == "close"; }));
    EXPECT_EQ(log, (std::vector<std::string>{"data", "close"}));
    EXPECT_EQ(received, (std::vector<uint8_t>{'b', 'y', 'e'}));
    EXPECT_EQ(socket.GetState(), Socket::Closed) << "the peer closing is no error";
    EXPECT_FALSE(socket.Send(packet.data(), packet.size()));

    // The same socket connects again.
    log.clear();
    ASSERT_NE(ConnectAndAccept(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"connect"}));
    EXPECT_EQ(socket.GetState(), Socket::Connected);
}

TEST_F(SocketTest, OurOwnCloseFiresNothing) {
    enum class CloseAt { RightAfterConnect, WhileConnected, InsideTheArrivalHandler };
    struct Case {
        const char* name;
        CloseAt at;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"closed before the connection was made", CloseAt::RightAfterConnect, {}},
        {"closed while connected", CloseAt::WhileConnected, {"connect"}},
        // The peer's close is on its way behind its bytes; once we have closed, it is ours.
        {"closed by the arrival handler", CloseAt::InsideTheArrivalHandler, {"connect", "data"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Replaces the fixture's handler and leaves the bytes unread, so the empty GetData at the
        // end of the round shows that Close dropped them.
        socket.OnDataArrival = [this, &c] {
            log.push_back("data");
            if (c.at == CloseAt::InsideTheArrivalHandler) socket.Close();
        };
        socket.Connect("127.0.0.1", server.serverPort());
        // The attempt may have reached the server all the same. Such leftovers are deleted, or the
        // next round would accept a stale connection as its own.
        if (c.at == CloseAt::RightAfterConnect) {
            socket.Close();
            QTest::qWait(50);
            EXPECT_EQ(log, c.expected);
            EXPECT_EQ(socket.GetState(), Socket::Closed);
            while (server.hasPendingConnections()) delete server.nextPendingConnection();
            continue;
        }
        ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
        std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
        ASSERT_TRUE(WaitFor([&] { return !log.empty(); }));
        if (c.at == CloseAt::WhileConnected) socket.Close();
        if (c.at == CloseAt::InsideTheArrivalHandler) {
            peer->write("late", 4);
            peer->flush();
            peer->disconnectFromHost();
            // Two entries are the connect and the data, so the handler has run and closed the
            // socket.
            ASSERT_TRUE(WaitFor([&] { return log.size() >= 2; }));
        }
        EXPECT_EQ(socket.GetState(), Socket::Closed);
        // The server sees the connection go; by then anything of ours would have fired.
        ASSERT_TRUE(WaitFor([&] {
            if (peer->isOpen()) peer->readAll();
            return peer->state() != QAbstractSocket::ConnectedState;
        }));
        QTest::qWait(50);
        EXPECT_EQ(log, c.expected);
        EXPECT_TRUE(socket.GetData().empty());
    }
}

TEST_F(SocketTest, ARefusedConnectionEndsInTheErrorState) {
    const quint16 port = server.serverPort();
    // The port was in use until now, so it is a known number that refuses connections from here
    // on.
    server.close();  // nobody listens there any more
    socket.Connect("127.0.0.1", port);
    // No event is expected, so the wait has to watch the state; the pause after it gives a stray
    // event time to show up.
    ASSERT_TRUE(WaitFor([&] { return socket.GetState() == Socket::Error; }));
    QTest::qWait(20);
    EXPECT_TRUE(log.empty()) << "a refused attempt is neither a connection nor a close";
    // Close clears the error, as the toolkit's socket does.
    socket.Close();
    EXPECT_EQ(socket.GetState(), Socket::Closed);
}

}  // namespace
}  // namespace tg::test
