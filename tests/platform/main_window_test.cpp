// The live table window: it follows the model, and input on it comes back as model events.

#include "platform/main_window.h"

#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

#include "platform/picture_cache.h"
#include "platform/qt_event_pump.h"
#include "platform_test_support.h"
#include "ui/forms.h"

namespace tg::test {
namespace {

std::string Describe(const InputEvent& e) {
    static const char* kinds[] = {"MouseMove", "MouseDown", "MouseUp", "Click",
                                  "DblClick",  "KeyDown",   "KeyUp",   "KeyPress"};
    std::string s = kinds[static_cast<int>(e.Kind)];
    s += " " + (e.Target ? e.Target->Key() : std::string("form"));
    if (e.Kind == InputEvent::Type::KeyDown || e.Kind == InputEvent::Type::KeyUp)
        s += " key " + std::to_string(e.KeyCode);
    else if (e.Kind == InputEvent::Type::KeyPress)
        s += " '" + e.Text + "'";
    else if (e.Kind != InputEvent::Type::MouseMove)
        s += " at " + std::to_string(static_cast<int>(e.X)) + "," +
             std::to_string(static_cast<int>(e.Y)) + " button " + std::to_string(e.Buttons);
    return s;
}

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Form& f = view.form;
        f.Caption = "jjbxj";
        f.Left = 10;
        f.Top = 20;
        f.Width = 800;
        f.Height = 600;
        f.Visible = true;
        f.State = WindowState::Normal;
        view.Pic1->Move(0, 0, 800, 600);
        button = view.AnNiu[0];
        button->Move(100, 50, 60, 30);
        button->Picture = 401;
        view.Chat->Move(20, 560, 300, 20);
        f.Touch();
        window.OnInput = [this](const InputEvent& e) {
            if (e.Kind != InputEvent::Type::MouseMove) events.push_back(Describe(e));
        };
        window.OnWindowStateChanged = [this](WindowState s) { stateChanges.push_back(s); };
        window.SyncNow();
    }

    QLineEdit* ChatEdit() {
        for (QLineEdit* e : window.findChildren<QLineEdit*>())
            if (e->geometry() == QRect(20, 560, 300, 20)) return e;
        return nullptr;
    }

    QtEventPump pump;
    MainFormView view{pump};
    PictureCache pictures;
    bool framed = false;
    MainWindow window{view, pictures, [this] { return framed; }};
    Control* button = nullptr;
    std::vector<std::string> events;
    std::vector<WindowState> stateChanges;
};

TEST_F(MainWindowTest, FollowsTheModelsGeometryCaptionAndState) {
    EXPECT_EQ(window.geometry(), QRect(10, 20, 800, 600));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("jjbxj"));
    EXPECT_TRUE(window.isVisible());

    // Nothing moves until the model says it changed.
    view.form.Width = 640;
    window.SyncNow();
    EXPECT_EQ(window.width(), 800);
    view.form.Caption = "My Table";
    view.form.State = WindowState::Minimised;
    view.form.Touch();
    window.SyncNow();
    EXPECT_EQ(window.width(), 640);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("My Table"));
    EXPECT_TRUE(window.isMinimized());
    EXPECT_TRUE(stateChanges.empty()) << "our own change is not the user's";

    // The model's change reaches the window on its own, by the poll.
    view.form.State = WindowState::Normal;
    view.form.Touch();
    ASSERT_TRUE(WaitFor([&] { return !window.isMinimized(); }));

    EXPECT_TRUE(stateChanges.empty()) << "the window system's reports of our own changes";

    // The user minimises the real window (before the window system has even reported our
    // own changes): the model follows and the core hears of it.
    window.showMinimized();
    ASSERT_TRUE(WaitFor([&] { return view.form.State == WindowState::Minimised; }));
    window.showNormal();
    ASSERT_TRUE(WaitFor([&] { return view.form.State == WindowState::Normal; }));
    EXPECT_EQ(stateChanges,
              (std::vector<WindowState>{WindowState::Minimised, WindowState::Normal}));

    view.form.Visible = false;
    view.form.Touch();
    window.SyncNow();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindowTest, MouseAndKeysBecomeModelEvents) {
    // A click on the button, in its own coordinates; a press that leaves the button is no click.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(110, 60));
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(110, 60));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(400, 300));
    QTest::mouseClick(&window, Qt::RightButton, {}, QPoint(400, 300));
    // Keys on the table, and keys typed into the chat line.
    QTest::keyClick(&window, Qt::Key_F1);
    QLineEdit* chat = ChatEdit();
    ASSERT_NE(chat, nullptr);
    QTest::keyClicks(chat, "hi");
    QTest::keyClick(chat, Qt::Key_Return);

    const std::vector<std::string> expected = {
        "MouseDown AnNiu(0) at 10,10 button 1",
        "MouseUp AnNiu(0) at 10,10 button 1",
        "Click AnNiu(0) at 10,10 button 1",
        "MouseDown AnNiu(0) at 10,10 button 1",
        "MouseUp AnNiu(0) at 300,250 button 1",  // the pressed control keeps the pointer
        "MouseDown Pic1 at 400,300 button 2",
        "MouseUp Pic1 at 400,300 button 2",
        "KeyDown form key 112",
        "KeyUp form key 112",
        "KeyDown Chat key 72",
        "KeyPress Chat 'h'",
        "KeyUp Chat key 72",
        "KeyDown Chat key 73",
        "KeyPress Chat 'i'",
        "KeyUp Chat key 73",
        "KeyDown Chat key 13",
        "KeyPress Chat '\r'",
        "KeyUp Chat key 13",
    };
    EXPECT_EQ(events, expected);
    // What was typed is the control's text; the model's text reaches the line edit.
    EXPECT_EQ(view.Chat->Caption, "hi");
    view.Chat->Caption.clear();
    view.form.Touch();
    window.SyncNow();
    EXPECT_TRUE(chat->text().isEmpty());
}

TEST_F(MainWindowTest, TheGrabShowsTheModel) {
    const QImage shot = window.Grab();
    EXPECT_EQ(shot.size(), QSize(800, 600));
    // The button's placeholder stands out from the felt around it.
    EXPECT_NE(shot.pixelColor(130, 65), shot.pixelColor(200, 65));
}

}  // namespace
}  // namespace tg::test
