// The web panel fetching pages from a server on the loopback interface.

#include <sys/stat.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "platform/qt_web_panel.h"
#include "platform_test_support.h"
#include "ui/web_panels.h"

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

// The rules panel reads pages of the table's own tree only: a file: address of a regular file
// no larger than a page should be; an address on the web, a FIFO (read, it would wait for a
// writer for ever) or a file too large fail like a page that cannot be fetched.
TEST(WebPanelTest, LocalPagesLoadFromTheirFileOrFail) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string page = root + "/规则 页.html";
    std::ofstream(page) << "<html><head><title>天津 规则</title></head><body><h1>规则</h1></body></html>";
    const std::string fifo = root + "/fifo.html";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = root + "/large.html";
    std::ofstream(large) << std::string(3 * 1024 * 1024, 'x');
    PageServer web("HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n<html><title>web</title></html>\r\n\r\n\r\n");
    QtWebPanel panel(QtWebPanel::Pages::Local);
    QString shown;
    QObject::connect(&panel, &QtWebPanel::Loaded, [&](const QString& html) { shown = html; });
    struct Case {
        std::string url;
        bool done;
        std::string title;
    };
    // Addressed as the table addresses its rules page.
    const Case cases[] = {{WebPanels::FileUrl(page), true, "天津 规则"},
                          {"file://" + root + "/missing.html", false, ""},
                          {"file://" + fifo, false, ""},
                          {"file://" + large, false, ""},
                          {web.Url(), false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        shown.clear();
        const Outcome out = Load(panel, c.url);
        EXPECT_EQ(out.done, c.done);
        EXPECT_EQ(out.failed, !c.done);
        EXPECT_EQ(out.title, c.title);
        EXPECT_EQ(shown.contains(QStringLiteral("<h1>规则</h1>")), c.done);
    }
}

}  // namespace
}  // namespace tg::test
