// What assistive technology finds in a form's window: each named, shown control as a child with
// its name, description, tooltip, place and state, the form's description as the window's, and
// the text boxes' line edits named as their controls.

#include "platform/form_accessible.h"

#include <QAccessible>
#include <QLineEdit>
#include <string>
#include <vector>

#include "platform/form_window.h"
#include "platform/picture_cache.h"
#include "platform_test_support.h"
#include "ui/form_model.h"

namespace tg::test {
namespace {

struct Child {
    std::string name, description, help;
    bool disabled = false;
    bool operator==(const Child&) const = default;
};

std::vector<Child> Named(QAccessibleInterface& window) {
    std::vector<Child> out;
    for (int i = 0; i < window.childCount(); ++i) {
        QAccessibleInterface* c = window.child(i);
        if (!c || c->object()) continue;  // a real widget of the window
        EXPECT_EQ(window.indexOfChild(c), i);
        EXPECT_EQ(c->parent(), &window);
        out.push_back({c->text(QAccessible::Name).toStdString(), c->text(QAccessible::Description).toStdString(),
                       c->text(QAccessible::Help).toStdString(), c->state().disabled != 0});
    }
    return out;
}

TEST(FormAccessible, NamedShownControlsAreTheWindowsChildren) {
    Form form("Test");
    form.Width = 300, form.Height = 200, form.Visible = true;
    Control& pung = form.Add("Operation", ControlKind::Image, 1);
    pung.Move(10, 10, 40, 30);
    pung.AccessibleName = "碰", pung.AccessibleDescription = "键 P", pung.ToolTip = "碰 (P)";
    Control& grey = form.Add("Operation", ControlKind::Image, 2);
    grey.Move(60, 10, 40, 30);
    grey.AccessibleName = "杠", grey.Enabled = false;
    Control& hidden = form.Add("Operation", ControlKind::Image, 3);
    hidden.AccessibleName = "胡", hidden.Visible = false;
    form.Add("Bird", ControlKind::Image);  // nothing to the user: no name
    Control& tile = form.Add("MJ_Image", ControlKind::Image, 7);
    tile.Move(100, 100, 48, 78);
    tile.AccessibleName = "三万", tile.AccessibleDescription = "已选";
    Control& chat = form.Add("Chat", ControlKind::TextBox);
    chat.Move(10, 170, 200, 20);
    chat.AccessibleName = "聊天输入";
    form.AccessibleDescription = "手牌1张：三万。可选：碰 (P)";

    PictureCache pictures;
    FormWindow window(form, pictures);
    window.SyncNow();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Description).toStdString(), form.AccessibleDescription);
    EXPECT_EQ(Named(*iface), (std::vector<Child>{{"碰", "键 P", "碰 (P)", false},
                                                 {"杠", "", "", true},
                                                 {"三万", "已选", "", false}}));
    // Its place on the screen is the control's in the window.
    QAccessibleInterface* first = nullptr;
    for (int i = 0; i < iface->childCount() && !first; ++i)
        if (iface->child(i) && !iface->child(i)->object()) first = iface->child(i);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->rect(), QRect(window.mapToGlobal(QPoint(10, 10)), QSize(40, 30)));
    EXPECT_EQ(first->role(), QAccessible::Button);
    const QPoint inTile = window.mapToGlobal(QPoint(110, 120));
    QAccessibleInterface* under = iface->childAt(inTile.x(), inTile.y());
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(under->text(QAccessible::Name).toStdString(), "三万");

    // The text box is its line edit, named as the control.
    const QList<QLineEdit*> edits = window.findChildren<QLineEdit*>();
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits[0]->accessibleName().toStdString(), "聊天输入");

    // The model changes: the children follow at once, the same control the same interface.
    hidden.Visible = true;
    pung.Visible = false;
    tile.AccessibleName = "四万";
    form.Touch();
    window.SyncNow();
    EXPECT_EQ(Named(*iface), (std::vector<Child>{{"杠", "", "", true}, {"胡", "", "", false},
                                                 {"四万", "已选", "", false}}));
    EXPECT_EQ(iface->childAt(inTile.x(), inTile.y()), under);
}

}  // namespace
}  // namespace tg::test
