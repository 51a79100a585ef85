#pragma once
// Mouse and keyboard input, said in the terms the table's event handlers use: which control
// of which form, coordinates within that control, the toolkit's button and shift masks and
// key codes.

#include <string>

namespace tg {

class Form;
struct Control;

struct InputEvent {
    // Change: a text box's text was changed by the user (its Caption and SelStart hold the new
    // text and caret). GotFocus, LostFocus: a text box took or lost the keyboard focus.
    enum class Type {
        MouseMove, MouseDown, MouseUp, Click, DblClick, KeyDown, KeyUp, KeyPress, Change,
        GotFocus, LostFocus
    };
    // Mouse buttons (a mask in MouseMove): 1 left, 2 right, 4 middle.
    enum Button { Left = 1, Right = 2, Middle = 4 };
    // Shift mask: 1 Shift, 2 Ctrl, 4 Alt.
    enum Shift { ShiftKey = 1, CtrlKey = 2, AltKey = 4 };

    Type Kind = Type::MouseMove;
    Form* OnForm = nullptr;
    // The control under the pointer (or holding the pointer while a button is down); for keys
    // the control with the focus. nullptr: the form itself.
    Control* Target = nullptr;
    float X = 0, Y = 0;          // within Target (within the form when there is none)
    float FormX = 0, FormY = 0;  // within the form
    // Mouse events on a list box: the item under the pointer, -1 below the last item or on
    // its scroll bar. The shell knows where the lines are; the core picks rows by it.
    int ListRow = -1;
    int Buttons = 0;
    int ShiftMask = 0;
    int KeyCode = 0;   // KeyDown/KeyUp: the toolkit's virtual key code (F1 = 112, Enter = 13)
    std::string Text;  // KeyPress: the character typed, UTF-8
};
}  // namespace tg
