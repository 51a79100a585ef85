#pragma once
// The two small web-page panels: the advertisement under the mascot and the page shown during
// a seat shuffle. A panel whose page once failed stays hidden for the rest of the run.

#include <string>

namespace tg {
class Runtime;
struct Forms;
}

namespace tg {

class WebPanels {
public:
    WebPanels(Runtime& rt, Forms& forms) : rt_(rt), forms_(forms) {}

    // Wires the ports' events; called once the client is built.
    void Attach();
    // panel 1: WebBrowser1, panel 2: WebBrowser2.
    void Navigate(int panel, const std::string& url);
    void DocumentComplete(int panel, const std::string& title);
    void NavigateError(int panel);

    bool Failed(int panel) const { return panel == 1 ? failed1_ : failed2_; }

private:
    Runtime& rt_;
    Forms& forms_;
    bool failed1_ = false;
    bool failed2_ = false;
};

}  // namespace tg
