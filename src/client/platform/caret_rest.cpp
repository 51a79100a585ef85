#include "platform/caret_rest.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

namespace tg {

CaretRest::CaretRest(int restAfterMs, QObject* parent) : QObject(parent) {
    flashMs_ = QGuiApplication::styleHints()->cursorFlashTime();
    quiet_.setSingleShot(true);
    quiet_.setInterval(restAfterMs);
    connect(&quiet_, &QTimer::timeout, this, &CaretRest::Rest);
    QCoreApplication::instance()->installEventFilter(this);
    quiet_.start();
}

CaretRest::~CaretRest() {
    if (resting_) QGuiApplication::styleHints()->setCursorFlashTime(flashMs_);
}

bool CaretRest::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::InputMethod:
            Wake();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void CaretRest::Rest() {
    if (resting_ || flashMs_ <= 0) return;
    resting_ = true;
    // A flash time of 0 shows the caret steadily; the text boxes follow the change at once.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

void CaretRest::Wake() {
    if (resting_) {
        resting_ = false;
        QGuiApplication::styleHints()->setCursorFlashTime(flashMs_);
    }
    quiet_.start();  // one timer, pushed on by every key and click
}

}  // namespace tg
