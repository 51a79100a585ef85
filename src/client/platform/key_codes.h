#pragma once
// Key codes between Qt and the table: the core speaks the toolkit's virtual key codes
// (F1 = 112, Enter = 13), the shell gets Qt keys.

namespace tg {

// The toolkit's virtual key code for a Qt key (Qt::Key), 0 for keys without one.
int VirtualKeyCode(int qtKey);
// The Qt key (Qt::Key) a virtual key code stands for, 0 for codes no Qt key gives.
int QtKeyOfVirtualCode(int virtualKey);

}  // namespace tg
