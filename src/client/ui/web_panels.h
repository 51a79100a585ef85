#pragma once
// The table's web-page panels: the advertisement under the mascot, the page shown during a
// seat shuffle, and the rules page shipped with the table. A panel whose page once failed stays
// hidden for the rest of the run, but for the rules panel, which tries its file again each time
// it is asked.

#include <array>
#include <string>

namespace tg {
class Runtime;
struct Control;
struct Forms;
}

namespace tg {

class WebPanels {
public:
    WebPanels(Runtime& rt, Forms& forms) : rt_(rt), forms_(forms) {}

    // panel 1: WebBrowser1, panel 2: WebBrowser2, panel 3: RulesPage.
    static constexpr int kRules = 3;

    // Wires the ports' events; called once the client is built.
    void Attach();
    void Navigate(int panel, const std::string& url);
    void DocumentComplete(int panel, const std::string& title);
    void NavigateError(int panel);

    bool Failed(int panel) const { return failed_[Slot(panel)]; }

    // The file: address of a local file (every byte outside the unreserved ones and "/"
    // percent-encoded, so that any folder name makes a valid address).
    static std::string FileUrl(const std::string& path);

private:
    static std::size_t Slot(int panel) { return panel == 1 ? 0 : panel == 2 ? 1 : 2; }
    Control& ControlOf(int panel);

    Runtime& rt_;
    Forms& forms_;
    std::array<bool, 3> failed_{};
};

}  // namespace tg
