#pragma once
// Pictures that change while the mouse is over them and change back when it moves on.

#include "state/forward.h"

namespace tg {

struct PictureTables;
struct Forms;

class HoverFeedback {
public:
    HoverFeedback(SeatingState& seating, HandState& hand, PictureTables& pictures,
                  HoverState& hoverState, Forms& forms)
        : seating_(seating),
          hand_(hand),
          pictures_(pictures),
          hoverState_(hoverState),
          forms_(forms) {}

    void OverPullOption(int index);  // operZ(index)
    void OverBank();
    void OverWord(int which);         // imgword1 (1) or imgword2 (2)
    void OverLocationStrip();         // imgLocation: every strip picture back to normal
    void OverTitleButton(int which);  // ImgClose (0) or ImgMin (1)
    // A title-bar button pressed (its pressed picture) and let go (its hover picture).
    void PressTitleButton(int which);
    void ReleaseTitleButton(int which);
    // The left button went down on the title strip: the chat windows go and the real window
    // follows the pointer until the button is let go.
    void StartWindowDrag();

    // The mouse moved on to the table surface.
    void RestorePullOption();
    void RestoreTitleButtons();
    void RestoreBank();
    void HideInformationCard();
    // Both phrase pictures back to their normal pictures (leaving the table).
    void RestoreWords();

    // Tool tips of the stake indicators.
    void RefreshStakeTips();

private:
    SeatingState& seating_;
    HandState& hand_;
    PictureTables& pictures_;
    HoverState& hoverState_;
    Forms& forms_;
};

}  // namespace tg
