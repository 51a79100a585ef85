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
    order_.push_back(&c);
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
    for (Control& c : controls_)
        if (c.Index == index && c.Name == name) return &c;
    return nullptr;
}

void Form::ZOrder(Control& c, int position) {
    auto it = std::find(order_.begin(), order_.end(), &c);
    if (it == order_.end()) return;
    order_.erase(it);
    if (position == 0)
        order_.push_back(&c);
    else
        order_.insert(order_.begin(), &c);
    Touch();
}

std::vector<Control*> Form::ChildrenOf(const Control* parent) const {
    std::vector<Control*> out;
    for (Control* c : order_)
        if (c->Parent == parent) out.push_back(c);
    return out;
}

int Form::ZOf(const Control& c) const {
    int z = 0;
    for (const Control* o : order_) {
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
        if (!c->Visible || !c->Enabled) continue;
        const float l = c->AbsLeft(), t = c->AbsTop();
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
