#pragma once
// The table's keys: the user's turn and the answers to an offer played from the keyboard.
// Left and Right raise the next tile of the user's row, Enter throws the raised one; C, P, K,
// H and Space press the claim buttons 吃 碰 杠 胡 过, the digits pick one of several chow or
// kong choices, and L, Z and N answer the banker pull. A key does what a click on its control
// does, through the same call, and only while that control stands on the table to be clicked:
// shown and enabled, as the mouse finds it.

#include <array>

#include "state/forward.h"

namespace tg {

struct MainFormView;

class OwnTurn;
class ActionButtons;
class ClaimOptions;

class TableKeys {
public:
    // The toolkit's key codes.
    static constexpr int kLeft = 37, kRight = 39, kEnter = 13, kSpace = 32;
    // Operation(0..4): 吃 C, 碰 P, 杠 K, 胡 H, 过 Space.
    static constexpr std::array<int, 5> kOperationKeys = {'C', 'P', 'K', 'H', kSpace};
    // operZ(0..2): 拉庄 L, 坐庄 Z, 不拉 N.
    static constexpr std::array<int, 3> kPullKeys = {'L', 'Z', 'N'};

    TableKeys(TableState& table, MainFormView& main, OwnTurn& ownTurn, ActionButtons& buttons,
              ClaimOptions& options)
        : table_(table), main_(main), ownTurn_(ownTurn), buttons_(buttons), options_(options) {}

    // A key pressed on the table window itself (no text box has the keyboard), with the shift
    // mask of InputEvent. True when it was one of the table's keys and did something.
    bool Press(int key, int shiftMask);

    // The keys in the tooltips and descriptions of the buttons they press.
    void ShowKeys();

    // What a key is called in a tooltip: "P", "空格", "回车".
    static const char* KeyName(int key);

private:
    TableState& table_;
    MainFormView& main_;
    OwnTurn& ownTurn_;
    ActionButtons& buttons_;
    ClaimOptions& options_;
};

}  // namespace tg
