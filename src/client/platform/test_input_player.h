#pragma once
// Plays a test-hook input line on a real window: the mouse and key events a person's hand
// would make, sent to the window itself, so hit-testing, capture, clicks and the core's
// handlers run exactly as they do for a person.

#include "platform/qt_lobby_link.h"

class QWidget;

namespace tg {

// A click is a press and a release; a double click is what Qt makes of two clicks (press,
// release, double-click, release). Keys go to the window as a press and a release.
void PlayTestInput(QWidget& window, const TestInput& input);

}  // namespace tg
