#pragma once
// A web panel on Qt's network access: the page is fetched (http and https only) and its title
// handed to the table; the panel itself draws the page's title and address. A page that
// cannot be fetched within ten seconds counts as failed.

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <memory>

#include "ports/ports.h"

class QNetworkReply;

namespace tg {

class QtWebPanel : public QObject, public WebPanel {
    Q_OBJECT
public:
    QtWebPanel();
    void Navigate(const std::string& url) override;

    // The title of a page: the text of its first <title> element, blanks folded.
    static std::string TitleOf(const QByteArray& html);

private:
    // Made at the first page: the table starts without it, and most tables show no page.
    std::unique_ptr<QNetworkAccessManager> network_;
    QPointer<QNetworkReply> current_;
};

}  // namespace tg
