/*
 * Fetches a page with Qt's network access and hands back its title or a failure. A rejected
 * address takes the same error callback as a failed load. For an accepted one, current_ names the
 * reply whose outcome counts, and the finished handler compares itself with it before it reports.
 */
#include "platform/qt_web_panel.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace tg {

namespace {
constexpr int kTimeoutMs = 10000;
constexpr qint64 kMaxPageBytes = 2 * 1024 * 1024;
}  // namespace

QtWebPanel::QtWebPanel() = default;

// The lazy capture stops at the first closing tag and the dot also matches line breaks, so a title
// split over two lines comes back as one. No match gives an empty string.
std::string QtWebPanel::TitleOf(const QByteArray& html) {
    static const QRegularExpression title(QStringLiteral("<title[^>]*>(.*?)</title>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    const auto match = title.match(QString::fromUtf8(html.left(kMaxPageBytes)));
    if (!match.hasMatch()) return {};
    return match.captured(1).simplified().left(200).toStdString();
}

void QtWebPanel::Navigate(const std::string& url) {
    if (current_) current_->abort();
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    if (!address.isValid() || (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))) {
        // Reported like a failed load, after the call returns.
        QTimer::singleShot(0, this, [this] {
            if (OnNavigateError) OnNavigateError();
        });
        return;
    }
    QNetworkRequest request(address);
    request.setTransferTimeout(kTimeoutMs);
    request.setMaximumRedirectsAllowed(5);
    if (!network_) network_ = std::make_unique<QNetworkAccessManager>();
    QNetworkReply* reply = network_->get(request);
    current_ = reply;
    // Going over the limit aborts the reply, which finishes it with an error: a page that is too
    // long counts as failed and is not cut short.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxPageBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // Deferred, because this runs inside the reply's own signal; done before the comparison so
        // that a replaced reply is freed too.
        reply->deleteLater();
        if (reply != current_) return;  // a later navigation replaced it
        // Cleared before the callbacks, so a handler that navigates again does not have its new
        // reply wiped out here.
        current_ = nullptr;
        if (reply->error() != QNetworkReply::NoError) {
            if (OnNavigateError) OnNavigateError();
            return;
        }
        if (OnDocumentComplete) OnDocumentComplete(TitleOf(reply->readAll()));
    });
}

}  // namespace tg
