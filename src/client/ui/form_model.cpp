/*
 * Builds a form's controls and keeps their drawing order, which lookups by container and hit tests
 * then read. Adding and raising controls only hands out keys; the order itself is rebuilt when
 * Controls() is next called, so a run of moves costs one pass. Controls live in a deque, which
 * keeps pointers to them valid as more are added.
 */
#include "ui/form_model.h"

#include <algorithm>

namespace tg {

std::string Control::Key() const {
    return Index < 0 ? Name : Name + "(" + std::to_string(Index) + ")";
}

Control& Form::Add(std::string name, ControlKind kind, int index, Control* parent) {
    Control& c = controls_.emplace_back();
    c.Name = std::move(name);
    c.Kind = kind;
    c.Index = index;
    c.Parent = parent;
    c.owner_ = this;
    c.zKey_ = ++frontKey_;
    order_.push_back(&c);
    // Raising the mark keeps the next Reorder from taking the newcomer for a moved control. With
    // moves pending the mark stays, and Reorder sorts it among them by key.
    if (!moved_) orderedFront_ = frontKey_;  // in its place already
    return c;
}

std::vector<Control*> Form::AddArray(const std::string& name, ControlKind kind, int count,
                                     Control* parent) {
    std::vector<Control*> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back(&Add(name, kind, i, parent));
    return out;
}

Control* Form::Find(const std::string& name, int index) {
    // The index must match too: an array member is not found with the default -1. The first match
    // in order of creation wins.
    for (Control& c : controls_)
        if (c.Index == index && c.Name == name) return &c;
    return nullptr;
}

void Form::ZOrder(Control& c, int position) {
    if (c.owner_ != this) return;  // not one of ours
    // Keys grow outwards from zero: two moves to the back give -1 and -2, so the second lies
    // behind the first.
    c.zKey_ = position == 0 ? ++frontKey_ : --backKey_;
    moved_ = true;
    Touch();
}

void Form::Reorder() const {
    // The controls that have not moved keep their order between those sent to the back and
    // those brought to the front; among the moved ones, the later move lies further out.
    std::vector<Control*> back, front;
    // The list is compacted in place; kept never overtakes the reading position, so no unread
    // entry is overwritten.
    std::size_t kept = 0;
    for (Control* c : order_) {
        const int64_t key = c->zKey_;
        if (key < orderedBack_)
            back.push_back(c);
        else if (key > orderedFront_)
            front.push_back(c);
        else
            order_[kept++] = c;
    }
    order_.resize(kept);
    const auto byKey = [](const Control* a, const Control* b) { return a->zKey_ < b->zKey_; };
    std::sort(back.begin(), back.end(), byKey);
    std::sort(front.begin(), front.end(), byKey);
    order_.insert(order_.begin(), back.begin(), back.end());
    order_.insert(order_.end(), front.begin(), front.end());
    orderedFront_ = frontKey_;
    orderedBack_ = backKey_;
    moved_ = false;
}

std::vector<Control*> Form::ChildrenOf(const Control* parent) const {
    std::vector<Control*> out;
    for (Control* c : Controls())
        if (c->Parent == parent) out.push_back(c);
    return out;
}

int Form::ZOf(const Control& c) const {
    int z = 0;
    for (const Control* o : Controls()) {
        if (o == &c) return z;
        if (o->Parent == c.Parent) ++z;
    }
    return -1;
}

namespace {
// Depth-first, front-most first: a container's children lie in front of it.
Control* HitIn(const Form& form, const Control* parent, float x, float y) {
    const std::vector<Control*> kids = form.ChildrenOf(parent);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        Control* c = *it;
        // Skipping a container skips everything inside it as well.
        if (!c->Visible || !c->Enabled) continue;
        const float l = c->AbsLeft(), t = c->AbsTop();
        // The right and bottom edges are excluded, so controls that touch never both claim a
        // point. A child outside its container's bounds cannot be hit.
        if (x >= l && y >= t && x < l + c->Width && y < t + c->Height) {
            if (Control* inner = HitIn(form, c, x, y)) return inner;
            return c;
        }
    }
    return nullptr;
}
}  // namespace

Control* Form::HitTest(float x, float y) const { return HitIn(*this, nullptr, x, y); }

}  // namespace tg
