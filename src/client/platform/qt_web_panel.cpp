/*
 * Fetches a page over HTTP or reads it from a local file, then reports its title or a failure
 * through callbacks. Navigate first invalidates the previous navigation, then the panel's mode
 * selects the route. A local page is read whole before Navigate returns, but its result is queued
 * on a zero timer; a web page is reported when its reply finishes. Queued reports compare a
 * navigation number and web replies compare themselves with current_, so a replaced navigation
 * stays silent.
 */
#include "platform/qt_web_panel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "ui/file_kind.h"

namespace tg {

namespace {
constexpr int kTimeoutMs = 10000;
constexpr qint64 kMaxPageBytes = 2 * 1024 * 1024;

// The bytes of a local page, or why not. A FIFO or device is never opened: reading one could
// wait for ever, or do something of its own.
bool ReadPage(const QString& path, QByteArray& bytes, std::string& why) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // Checking the type before opening keeps a FIFO or device from being touched at all.
    if (::stat(name.constData(), &st) != 0) return why = std::strerror(errno), false;
    if (!S_ISREG(st.st_mode)) return why = std::string(FileKindOf(st.st_mode)) + ", not a regular file", false;
    // The path may name something else by now: O_NONBLOCK keeps a FIFO from blocking the open, and
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return why = std::strerror(errno), false;
    // Checks the descriptor itself, which a later rename cannot swap, so type and size belong to
    // the file being read.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) why = "not a regular file";
    if (ok && st.st_size > kMaxPageBytes) {
        why = "larger than " + std::to_string(kMaxPageBytes) + " bytes";
        ok = false;
    }
    while (ok) {
        char chunk[65536];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            ok = false;
        } else if (n == 0) {
            // End of file is the one way out of the loop that leaves ok true; an empty file
            // succeeds with no bytes.
            break;
        } else if (bytes.size() + n > kMaxPageBytes) {  // grew since it was looked at
            why = "larger than " + std::to_string(kMaxPageBytes) + " bytes";
            ok = false;
        } else {
            bytes.append(chunk, static_cast<qsizetype>(n));
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace

QtWebPanel::QtWebPanel(Pages pages) : pages_(pages) {}

std::string QtWebPanel::TitleOf(const QByteArray& html) {
    static const QRegularExpression title(QStringLiteral("<title[^>]*>(.*?)</title>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    // The lazy group stops at the first closing tag. A page without a title gives an empty string,
    // which is still reported as a completed document.
    const auto match = title.match(QString::fromUtf8(html.left(kMaxPageBytes)));
    if (!match.hasMatch()) return {};
    return match.captured(1).simplified().left(200).toStdString();
}

void QtWebPanel::Fail() {
    // Reported like a failed load, after the call returns.
    QTimer::singleShot(0, this, [this, navigation = navigation_] {
        // If this was queued under number 4 and Navigate has since made it 5, nothing is reported.
        if (navigation == navigation_ && OnNavigateError) OnNavigateError();
    });
}

void QtWebPanel::Navigate(const std::string& url) {
    ++navigation_;
    // Let go of first: an aborted reply may report at once, and it is no longer this panel's.
    if (QPointer<QNetworkReply> replaced = std::exchange(current_, nullptr)) replaced->abort();
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    if (!address.isValid()) return Fail();
    // A Local panel refuses web addresses, and a Web panel refuses file addresses below.
    if (pages_ == Pages::Local) return address.isLocalFile() ? NavigateLocal(address) : Fail();
    if (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https")) return Fail();
    NavigateWeb(address);
}

void QtWebPanel::NavigateLocal(const QUrl& address) {
    const QString path = address.toLocalFile();
    QByteArray bytes;
    std::string why;
    if (!ReadPage(path, bytes, why)) {
        std::fprintf(stderr, "TableGame: cannot show the page %s: %s\n", QFile::encodeName(path).constData(),
                     why.c_str());
        return Fail();
    }
    // After the call returns, like a page from the network.
    QTimer::singleShot(0, this, [this, bytes, navigation = navigation_] {
        if (navigation != navigation_) return;
        emit Loaded(QString::fromUtf8(bytes));
        if (OnDocumentComplete) OnDocumentComplete(TitleOf(bytes));
    });
}

void QtWebPanel::NavigateWeb(const QUrl& address) {
    QNetworkRequest request(address);
    request.setTransferTimeout(kTimeoutMs);
    request.setMaximumRedirectsAllowed(5);
    if (!network_) network_ = std::make_unique<QNetworkAccessManager>();
    QNetworkReply* reply = network_->get(request);
    current_ = reply;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // Aborting finishes the reply with an error, so an oversized page takes the failure path
        // below.
        if (received > kMaxPageBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply != current_) return;  // a later navigation replaced it
        // Cleared before the callbacks, so a handler that navigates again keeps its new reply
        // here.
        current_ = nullptr;
        if (reply->error() != QNetworkReply::NoError) {
            if (OnNavigateError) OnNavigateError();
            return;
        }
        if (OnDocumentComplete) OnDocumentComplete(TitleOf(reply->readAll()));
    });
}

}  // namespace tg
