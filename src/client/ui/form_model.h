#pragma once
// The retained model of the table's windows and controls. Core code moves, shows and fills
// controls here; the shell only draws the model and turns real input into model events.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ports/ports.h"

namespace tg {

enum class ControlKind { Image, Picture, Label, ListBox, TextBox, Web, Shape };

struct Control {
    std::string Name;
    int Index = -1;  // position in its control array, -1 for a single control
    ControlKind Kind = ControlKind::Image;
    Control* Parent = nullptr;  // the container whose pixels Left/Top count in; none = the form

    float Left = 0, Top = 0, Width = 0, Height = 0;  // pixels of the form
    bool Visible = true;
    bool Enabled = true;
    std::optional<int> Picture;  // picture resource number shown, none when empty
    bool Stretch = false;
    std::string Caption;  // labels; text boxes keep their text here too
    uint32_t ForeColor = 0x000000;  // 0xRRGGBB
    std::optional<uint32_t> BackColor;  // none = transparent
    float FontSize = 9;
    bool FontBold = false;
    // The face the control was designed with ("宋体"); empty for the table's own face. The
    // shell draws each in the installed face that stands in for it.
    std::string FontName;
    int Alignment = 0;  // labels: 0 left, 1 right, 2 centre
    // Labels: when above FontSize, the caption is drawn as large as it fits the label, up to
    // this size (never below FontSize), and stands in the label's middle from top to bottom.
    float FitFontSize = 0;
    std::string ToolTip;
    bool HandCursor = false;
    // What a screen reader says of a control the user can use ("碰", "三万"), and more about
    // it ("键 P"); empty: the control is nothing to the user, and the shell does not offer it.
    std::string AccessibleName;
    std::string AccessibleDescription;

    // Text boxes: the caret, in characters from the start, and the longest text the user can
    // type (0: no limit).
    int SelStart = 0;
    int MaxLength = 0;

    // List boxes.
    std::vector<std::string> Items;
    std::vector<int32_t> ItemData;
    int TopIndex = 0;
    int ListIndex = -1;  // the selected item, -1 for none

    std::string Key() const;  // "Name" or "Name(i)"
    float AbsLeft() const { return Left + (Parent ? Parent->AbsLeft() : 0); }
    float AbsTop() const { return Top + (Parent ? Parent->AbsTop() : 0); }
    // Visible on screen: itself and every container up to the form.
    bool Shown() const { return Visible && (!Parent || Parent->Shown()); }

    void Move(float left, float top) { Left = left, Top = top; }
    void Move(float left, float top, float width, float height) {
        Left = left, Top = top, Width = width, Height = height;
    }
    void Clear() { Items.clear(), ItemData.clear(), TopIndex = 0, ListIndex = -1; }
    void AddItem(std::string text) { Items.push_back(std::move(text)), ItemData.push_back(0); }

  private:
    friend class Form;
    // Kept by the form that made it: its place in the drawing order (see Form::Reorder).
    const class Form* owner_ = nullptr;
    int64_t zKey_ = 0;
};

enum class WindowState { Normal, Minimised, Maximised };

// The design's unit for window sizes and places: 15 twips make a pixel.
inline constexpr float kTwip = 1.0f / 15.0f;

class Form {
public:
    explicit Form(std::string name) : Name(std::move(name)) {}
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    std::string Name;
    std::string Caption;
    float Left = 0, Top = 0, Width = 0, Height = 0;  // pixels of the screen
    bool Visible = false;
    bool Loaded = false;
    WindowState State = WindowState::Normal;
    bool Topmost = false;
    int Opacity = 255;
    std::optional<int> Picture;  // background picture
    std::optional<int> Icon;
    // The window takes the outline of its background picture: the pixels of the picture's
    // top-left colour are not part of it (a speech bubble).
    bool ShapedByPicture = false;
    // What a screen reader says of the window as a whole (the table: the hand and the offer).
    std::string AccessibleDescription;

    // Gives a control the keyboard focus (the shell moves it there when it next looks).
    void SetFocus(Control& c) { FocusTarget = &c, ++FocusRequests, Touch(); }
    // Gives the window itself the focus: it comes to the front, and the keyboard goes back to
    // whichever of its controls had it last, as a click on its title bar would do.
    void Activate() { FocusTarget = nullptr, ++FocusRequests, Touch(); }
    Control* FocusTarget = nullptr;  // none: the window's own choice
    uint64_t FocusRequests = 0;

    // Asks the shell to let the user drag the real window with the button that is down now
    // (what a press on a title bar does); the window's new place comes back in Left and Top.
    void BeginWindowMove() { ++MoveRequests, Touch(); }
    uint64_t MoveRequests = 0;

    // Adds a control at the front of the drawing order of its container.
    Control& Add(std::string name, ControlKind kind, int index = -1, Control* parent = nullptr);
    // Adds controls Name(0..count-1).
    std::vector<Control*> AddArray(const std::string& name, ControlKind kind, int count,
                                   Control* parent = nullptr);

    Control* Find(const std::string& name, int index = -1);
    // ZOrder(0): to the front of its siblings; ZOrder(1): to the back.
    void ZOrder(Control& c, int position);
    // Every control, in drawing order (front-most last); siblings keep their relative order.
    const std::vector<Control*>& Controls() const {
        if (moved_) Reorder();
        return order_;
    }
    // The controls directly inside parent (nullptr: the form), back-most first.
    std::vector<Control*> ChildrenOf(const Control* parent) const;
    // Drawing position among its siblings, 0 the back-most.
    int ZOf(const Control& c) const;

    // The top-most visible, enabled control under the point, as the toolkit would pick it.
    Control* HitTest(float x, float y) const;

    // Incremented on every change the shell should redraw for; cheap to compare.
    uint64_t Revision = 0;
    void Touch() { ++Revision; }

private:
    // The drawing order is brought up to date when it is read. ZOrder only gives the control
    // a key beyond every other one (above them for the front, below for the back), so the
    // controls a layout moves one by one (the 136 tiles of the wall) are put in place in one
    // pass.
    void Reorder() const;

    std::deque<Control> controls_;  // stable addresses
    mutable std::vector<Control*> order_;
    int64_t frontKey_ = 0, backKey_ = 0;             // the last keys given
    // The keys at the last ordering: a control whose key is beyond them has moved since.
    mutable int64_t orderedFront_ = 0, orderedBack_ = 0;
    mutable bool moved_ = false;
};

}  // namespace tg
