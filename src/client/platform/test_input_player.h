#pragma once
// Plays a test-hook input line on a real window: the mouse and key events a person's hand
// would make, sent to the window itself, so hit-testing, capture, clicks and the core's
// handlers run exactly as they do for a person.

#include "platform/qt_lobby_link.h"

class QWidget;

namespace tg {

// A click is a press and a release; a double click is what Qt makes of two clicks (press,
// release, double-click, release). Keys go as a press and a release to the widget of the
// window that has the keyboard: a text box's edit when it has the focus, else the window.
void PlayTestInput(QWidget& window, const TestInput& input);

}  // namespace tg
