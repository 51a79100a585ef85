/*
 * Maps a key code to one call on the turn, button or choice objects, and writes the bindings into
 * the buttons' tooltips. Press tries its groups in a fixed order and stops at the first that
 * answers: arrows, Enter, claim keys, pull keys, digits. A key whose control cannot be clicked
 * gives false and changes nothing. Press and ShowKeys read the same key arrays, so a changed
 * binding reaches both.
 */
#include "table/table_keys.h"

#include <string>

#include "ports/input_event.h"
#include "state/table_state.h"
#include "table/action_buttons.h"
#include "table/claim_options.h"
#include "table/own_turn.h"
#include "ui/forms.h"

namespace tg {

namespace {
std::size_t At(int i) { return static_cast<std::size_t>(i); }
// What the mouse could click: the toolkit's hit test takes only shown, enabled controls.
bool Clickable(const Control& c) { return c.Shown() && c.Enabled && c.Width > 0 && c.Height > 0; }
}  // namespace

// An unlisted key gives an empty string, so a new binding needs a case here or its tooltip shows
// empty brackets.
const char* TableKeys::KeyName(int key) {
    switch (key) {
        case kSpace: return "空格";
        case kEnter: return "回车";
        case kLeft: return "←";
        case kRight: return "→";
        case 'C': return "C";
        case 'P': return "P";
        case 'K': return "K";
        case 'H': return "H";
        case 'L': return "L";
        case 'Z': return "Z";
        case 'N': return "N";
        default: return "";
    }
}

void TableKeys::ShowKeys() {
    MainFormView& m = main_;
    static const char* const kOperations[5] = {"吃", "碰", "杠", "胡", "过"};
    for (int k = 0; k < 5; ++k) {
        Control& c = *m.Operation[At(k)];
        const std::string key = KeyName(kOperationKeys[At(k)]);
        c.AccessibleName = kOperations[k];
        c.ToolTip = std::string(kOperations[k]) + " (" + key + ")";
        c.AccessibleDescription = "键 " + key;
    }
    static const char* const kPulls[3] = {"拉庄", "坐庄", "不拉"};
    for (int i = 0; i < 3; ++i) {
        Control& c = *m.operZ[At(i)];
        const std::string key = KeyName(kPullKeys[At(i)]);
        c.AccessibleName = kPulls[i];
        c.ToolTip = std::string(kPulls[i]) + " (" + key + ")";
        c.AccessibleDescription = "键 " + key;
    }
    m.form.Touch();
}

bool TableKeys::Press(int key, int shiftMask) {
    MainFormView& m = main_;
    // Ctrl and Alt make other keys of the window (Alt+C the chat history).
    if (shiftMask & (InputEvent::CtrlKey | InputEvent::AltKey)) return false;
    if (key == kLeft || key == kRight) return ownTurn_.StepRaisedTile(key == kLeft ? -1 : 1);
    if (key == kEnter) {
        // A negative index means no tile is raised; it is tested first because it would otherwise
        // index MJ_Image.
        const int raised = ownTurn_.RaisedImage();
        if (raised < 0 || !Clickable(*m.MJ_Image[At(raised)])) return false;
        ownTurn_.Discard(raised);
        return true;
    }
    for (int k = 0; k < 5; ++k) {
        if (key != kOperationKeys[At(k)]) continue;
        // A clickable button is not enough: OptionState must also be 2 for this claim, a test the
        // pull keys below do without.
        if (!Clickable(*m.Operation[At(k)]) || table_.OptionState[At(k)] != 2) return false;
        buttons_.Click(k);
        return true;
    }
    for (int i = 0; i < 3; ++i) {
        if (key != kPullKeys[At(i)]) continue;
        if (!Clickable(*m.operZ[At(i)])) return false;
        buttons_.PullChoice(i);
        return true;
    }
    if (key >= '1' && key <= '9') {
        // The n-th choice: a chow shows two pictures a choice, Chi(2n - 2) and Chi(2n - 1); a
        // kong one, Gang(n - 1).
        const int n = key - '0';
        // n = 3 uses Chi(4) and Chi(5), so the array must hold at least six. When that chow
        // picture cannot be clicked, the same digit is tried as a kong, Gang(2).
        if (2 * n - 1 < static_cast<int>(m.Chi.size()) && Clickable(*m.Chi[At(2 * n - 2)])) {
            options_.PickChow(2 * n - 2);
            return true;
        }
        if (n - 1 < static_cast<int>(m.Gang.size()) && Clickable(*m.Gang[At(n - 1)])) {
            options_.PickKong(n - 1);
            return true;
        }
    }
    return false;
}

}  // namespace tg
