// The web panel fetching pages from a server on the loopback interface.

#include <QTcpServer>
#include <QTcpSocket>
#include <string>

#include "platform/qt_web_panel.h"
#include "platform_test_support.h"

namespace tg::test {
namespace {

// Answers every request on the connection with one canned HTTP response.
class PageServer {
public:
    explicit PageServer(QByteArray response) : response_(std::move(response)) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* peer = server_.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [this, peer] {
                peer->readAll();
                peer->write(response_);
                peer->disconnectFromHost();
            });
        });
    }
    std::string Url(const char* path = "/ad") const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
    }

private:
    QTcpServer server_;
    QByteArray response_;
};

struct Outcome {
    bool done = false, failed = false;
    std::string title;
};

Outcome Load(QtWebPanel& panel, const std::string& url) {
    Outcome out;
    panel.OnDocumentComplete = [&](const std::string& title) { out.done = true, out.title = title; };
    panel.OnNavigateError = [&] { out.failed = true; };
    panel.Navigate(url);
    EXPECT_FALSE(out.done || out.failed);  // never inside the call
    WaitFor([&] { return out.done || out.failed; });
    return out;
}

TEST(WebPanelTest, PagesLoadOrFail) {
    const QByteArray page = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 54\r\n\r\n"
                            "<html><head><title> 今日  特惠 </title></head></html>\r\n";
    PageServer good(page);
    PageServer missing("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    QtWebPanel panel;
    struct Case {
        std::string url;
        bool done;
        std::string title;
    };
    const Case cases[] = {{good.Url(), true, "今日 特惠"},
                          {missing.Url(), false, ""},
                          {"file:///etc/passwd", false, ""},
                          {"not a url", false, ""},
                          {"http://127.0.0.1:1/closed", false, ""}};
    for (const Case& c : cases) {
        const Outcome out = Load(panel, c.url);
        EXPECT_EQ(out.done, c.done) << c.url;
        EXPECT_EQ(out.failed, !c.done) << c.url;
        EXPECT_EQ(out.title, c.title) << c.url;
    }
}

}  // namespace
}  // namespace tg::test
