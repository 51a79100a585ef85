#pragma once
// A web panel. Web pages come through Qt's network access: the page is fetched (http and https
// only) and its title handed to the table; the panel itself draws the page's title and
// address. A page that cannot be fetched within ten seconds counts as failed. Local pages (the
// rules page shipped with the table) are read from their file (file: addresses only, a regular
// file of at most 2 MiB) and handed whole to whatever shows them (Loaded), then their title to
// the table.

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "ports/ports.h"

class QNetworkReply;

namespace tg {

class QtWebPanel : public QObject, public WebPanel {
    Q_OBJECT
public:
    enum class Pages { Web, Local };
    explicit QtWebPanel(Pages pages = Pages::Web);
    void Navigate(const std::string& url) override;

    // The title of a page: the text of its first <title> element, blanks folded.
    static std::string TitleOf(const QByteArray& html);

signals:
    // A local page was read: its HTML, before the table is told.
    void Loaded(const QString& html);

private:
    void NavigateWeb(const QUrl& address);
    void NavigateLocal(const QUrl& address);
    void Fail();

    Pages pages_;
    // Made at the first page: the table starts without it, and most tables show no page.
    std::unique_ptr<QNetworkAccessManager> network_;
    QPointer<QNetworkReply> current_;
    int navigation_ = 0;  // a later navigation makes the reports of earlier ones moot
};

}  // namespace tg
