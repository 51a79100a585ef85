#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "ui/form_model.h"

namespace tg::test {
namespace {

// The drawing order as a list that each move edits at once: the plain reading of ZOrder
// (out of the list, then in at the end for the front or at the start for the back).
struct PlainOrder {
    std::vector<const Control*> order;
    void Add(const Control* c) { order.push_back(c); }
    void ZOrder(const Control* c, int position) {
        const auto it = std::find(order.begin(), order.end(), c);
        if (it == order.end()) return;
        order.erase(it);
        if (position == 0)
            order.push_back(c);
        else
            order.insert(order.begin(), c);
    }
};

// Random runs of adds and moves, read back at random moments (so that moves pile up between
// two readings, or come one at a time), against the plain order. A control of another form
// is not moved.
TEST(FormModel, DrawingOrderFollowsEveryMoveAsIfMadeAtOnce) {
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        Form form("table");
        Form other("other");
        Control& stranger = other.Add("stranger", ControlKind::Image);
        PlainOrder plain;
        std::vector<Control*> controls;
        const auto pick = [&](std::size_t n) {
            return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
        };
        for (int step = 0; step < 3000; ++step) {
            const std::size_t roll = pick(100);
            if (controls.empty() || roll < 8) {
                // Some inside a container, so that the sibling readings have work to do.
                Control* parent = !controls.empty() && roll < 3 ? controls[pick(controls.size())] : nullptr;
                Control& c = form.Add("c", ControlKind::Image, static_cast<int>(controls.size()), parent);
                controls.push_back(&c);
                plain.Add(&c);
            } else if (roll < 10) {
                form.ZOrder(stranger, static_cast<int>(pick(2)));
            } else if (roll < 85) {
                Control* c = controls[pick(controls.size())];
                const int position = static_cast<int>(pick(2));
                form.ZOrder(*c, position);
                plain.ZOrder(c, position);
            }
            if (roll >= 85 || step == 2999) {
                const std::vector<Control*>& order = form.Controls();
                ASSERT_EQ(std::vector<const Control*>(order.begin(), order.end()), plain.order) << "step " << step;
                const Control* probe = controls[pick(controls.size())];
                std::vector<const Control*> siblings;
                for (const Control* c : plain.order)
                    if (c->Parent == probe->Parent) siblings.push_back(c);
                const auto at = std::find(siblings.begin(), siblings.end(), probe) - siblings.begin();
                EXPECT_EQ(form.ZOf(*probe), at);
                EXPECT_EQ(form.ChildrenOf(probe->Parent).size(), siblings.size());
            }
        }
    }
}

}  // namespace
}  // namespace tg::test
