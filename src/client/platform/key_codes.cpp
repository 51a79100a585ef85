/*
 * Translates Qt keys to virtual key codes through ranges and a switch, and translates back by
 * trying Qt keys on that same forward function, so there is no second table to keep in step.
 */
#include "platform/key_codes.h"

#include <Qt>

namespace tg {

int VirtualKeyCode(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
    // Function keys are consecutive on both sides: F5 is 4 past F1 and gives 116.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 112 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return 9;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Shift:
            return 16;
        case Qt::Key_Control:
            return 17;
        case Qt::Key_Alt:
            return 18;
        case Qt::Key_Pause:
            return 19;
        case Qt::Key_CapsLock:
            return 20;
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_Space:
            return 32;
        case Qt::Key_PageUp:
            return 33;
        case Qt::Key_PageDown:
            return 34;
        case Qt::Key_End:
            return 35;
        case Qt::Key_Home:
            return 36;
        case Qt::Key_Left:
            return 37;
        case Qt::Key_Up:
            return 38;
        case Qt::Key_Right:
            return 39;
        case Qt::Key_Down:
            return 40;
        case Qt::Key_Insert:
            return 45;
        case Qt::Key_Delete:
            return 46;
        default:
            return 0;
    }
}

int QtKeyOfVirtualCode(int virtualKey) {
    // 0 is also the forward result for unmapped keys, so without this guard a search for 0 would
    // return the first unmapped key, the exclamation mark.
    if (virtualKey <= 0) return 0;
    // The one mapping is VirtualKeyCode's; the first Qt key giving the code stands for it.
    for (int k = Qt::Key_Space; k <= Qt::Key_AsciiTilde; ++k)
        if (VirtualKeyCode(k) == virtualKey) return k;
    // Qt numbers its non-character keys far above ASCII, hence a second range; a key mapped
    // outside both would not be found. Ascending order decides shared codes: 13 gives Return, not
    // Enter, and 9 gives Tab, not Backtab.
    for (int k = Qt::Key_Escape; k <= Qt::Key_F24; ++k)
        if (VirtualKeyCode(k) == virtualKey) return k;
    return 0;
}

}  // namespace tg
