/*
 * Turns one test input line into Qt events and delivers them with sendEvent, so each is handled
 * before the next is sent. A key line goes to the focused widget; a mouse line has its point
 * converted to window coordinates and becomes one to four events. Handlers run in between and may
 * delete their widget, so the guarded pointers are tested again before later events.
 */
#include "platform/test_input_player.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include "platform/form_widget.h"
#include "platform/key_codes.h"
#include "ports/input_event.h"

namespace tg {

namespace {

// held is the button state after the event: a press includes its own button, a release no longer
// does.
void SendMouse(QWidget& w, QEvent::Type type, QPointF at, Qt::MouseButton button,
               Qt::MouseButtons held) {
    QMouseEvent e(type, at, at, w.mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

// The text a key event carries. Letters are lowered because the events are sent without Shift:
// Key_A gives "a". Keys outside these cases, such as the arrows, give an empty text.
QString KeyText(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Return: return QStringLiteral("\r");
        case Qt::Key_Backspace: return QStringLiteral("\b");
        case Qt::Key_Escape: return QStringLiteral("\x1b");
        case Qt::Key_Tab: return QStringLiteral("\t");
        default: break;
    }
    if (qtKey >= Qt::Key_Space && qtKey <= Qt::Key_AsciiTilde)
        return QString(QChar(qtKey)).toLower();
    return {};
}

}  // namespace

void PlayTestInput(QWidget& window, const TestInput& in) {
    // A handler may close or delete the window (the core ends the table); stop then.
    QPointer<QWidget> w(&window);
    if (in.What == TestInput::Kind::Key) {
        const int key = QtKeyOfVirtualCode(in.KeyCode);
        if (key == 0) return;
        const QString text = KeyText(key);
        // The keyboard's widget of the window: a text box's edit when it has the focus.
        QPointer<QWidget> to = window.focusWidget();
        // Without a focus widget inside this window, the window itself takes the key.
        if (!to || (to != &window && !window.isAncestorOf(to))) to = &window;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(to, &press);
        // The guarded pointer is null if handling the press deleted the widget; the release then
        // has no receiver.
        if (!to) return;
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(to, &release);
        return;
    }
    // The line names a point of the form; a window drawn at a table scale has it that much further.
    QPointF at(in.X, in.Y);
    if (const auto* form = qobject_cast<const FormWidget*>(&window)) at = form->ToWindow(at);
    const Qt::MouseButton button = in.Right ? Qt::RightButton : Qt::LeftButton;
    const auto press = [&] {
        if (w) SendMouse(*w, QEvent::MouseButtonPress, at, button, button);
    };
    const auto release = [&] {
        if (w) SendMouse(*w, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    };
    switch (in.What) {
        case TestInput::Kind::Move:
            SendMouse(*w, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
            break;
        case TestInput::Kind::Down:
            press();
            break;
        case TestInput::Kind::Up:
            release();
            break;
        case TestInput::Kind::Click:
            press();
            release();
            break;
        case TestInput::Kind::DblClick:
            press();
            release();
            if (w) SendMouse(*w, QEvent::MouseButtonDblClick, at, button, button);
            release();
            break;
        case TestInput::Kind::Key:
            break;
    }
}

}  // namespace tg
