// The rules button: the rules page shipped with the table, beside its sounds, shown over the
// table in its rules panel and hidden again by the same button.

#include <gtest/gtest.h>

#include "fakes.h"

namespace tg::test {
namespace {

struct RulesTable {
    explicit RulesTable(bool withPanel = true) {
        // A tree in a folder whose name needs escaping in an address.
        rig.host.programDir = "/opt/天津 麻将/bin";
        if (!withPanel) rig.ports.rules = nullptr;
        rig.Start();
        rig.LogIn();
    }
    void ClickRules() {
        InputEvent e;
        e.Kind = InputEvent::Type::Click;
        e.OnForm = &rig.client->F.Main.form;
        e.Target = rig.client->F.Main.AnNiu[7];
        rig.client->OnInput(e);
    }
    Control& page() { return *rig.client->F.Main.RulesPage; }
    bool InFront() {
        const auto& all = rig.client->F.Main.form.Controls();
        return !all.empty() && all.back() == &page();
    }

    Rig rig;
};

constexpr const char* kPage = "file:///opt/%E5%A4%A9%E6%B4%A5%20%E9%BA%BB%E5%B0%86/common/rules.html";

TEST(RulesPage, TheButtonShowsThePageOfTheTablesOwnTreeAndHidesIt) {
    RulesTable t;
    t.ClickRules();
    EXPECT_EQ(t.rig.rulesWeb.navigated, std::vector<std::string>{kPage});
    EXPECT_TRUE(t.rig.shell.opened.empty()) << "no browser, no address on the web";
    EXPECT_FALSE(t.page().Visible) << "shown once it has loaded";
    t.rig.rulesWeb.OnDocumentComplete("Tianjin rules");
    EXPECT_TRUE(t.page().Visible);
    EXPECT_TRUE(t.InFront());
    EXPECT_EQ(t.page().ToolTip, "Tianjin rules");
    EXPECT_EQ(t.page().Caption, kPage);
    // Over the table, clear of the buttons: the same button closes it.
    const Control& button = *t.rig.client->F.Main.AnNiu[7];
    EXPECT_LE(t.page().Top + t.page().Height, button.Top);
    t.ClickRules();
    EXPECT_FALSE(t.page().Visible);
    EXPECT_EQ(t.rig.rulesWeb.navigated.size(), 1u);
    t.ClickRules();
    t.rig.rulesWeb.OnDocumentComplete("Tianjin rules");
    EXPECT_TRUE(t.page().Visible);
    EXPECT_EQ(t.rig.rulesWeb.navigated.size(), 2u);
}

// A page that is not there shows nothing, and is looked for again at the next click (unlike
// the advertisement, whose failed page is given up for the run); no panel at all: nothing.
TEST(RulesPage, AMissingPageShowsNothingAndIsTriedAgain) {
    RulesTable t;
    t.ClickRules();
    t.rig.rulesWeb.OnNavigateError();
    EXPECT_FALSE(t.page().Visible);
    t.ClickRules();
    EXPECT_EQ(t.rig.rulesWeb.navigated.size(), 2u);
    t.rig.rulesWeb.OnDocumentComplete("Tianjin rules");
    EXPECT_TRUE(t.page().Visible);

    RulesTable none(false);
    none.ClickRules();
    none.rig.pump.RunFor(100);
    EXPECT_FALSE(none.page().Visible);
    EXPECT_TRUE(none.rig.shell.opened.empty());
    EXPECT_FALSE(none.rig.host.ended);
}

}  // namespace
}  // namespace tg::test
