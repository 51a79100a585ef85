/*
 * Loads pages into the table's three web panels and shows or hides each panel's control by how the
 * load went. Navigate hands the address to the panel's port; the port's events come back through
 * Runtime::Guard to DocumentComplete or NavigateError. The failure flags decide whether a finished
 * page may be seen.
 */
#include "ui/web_panels.h"

#include "ui/forms.h"
#include "ui/runtime.h"

namespace tg {

namespace {

// As in Slot and ControlOf, a number other than 1 or 2 means the rules page. The result may be
// null, and callers check for that.
WebPanel* PortOf(Ports& ports, int panel) {
    return panel == 1 ? ports.web1 : panel == 2 ? ports.web2 : ports.rules;
}

}  // namespace

Control& WebPanels::ControlOf(int panel) {
    MainFormView& m = forms_.Main;
    return panel == 1 ? *m.WebBrowser1 : panel == 2 ? *m.WebBrowser2 : *m.RulesPage;
}

void WebPanels::Attach() {
    Ports& ports = rt_.ports();
    for (int panel : {1, 2, kRules}) {
        WebPanel* port = PortOf(ports, panel);
        if (!port) continue;
        // The handlers keep a bare this, so this object must live as long as the ports may call
        // them.
        port->OnDocumentComplete = [this, panel](const std::string& title) {
            rt_.Guard([&] { DocumentComplete(panel, title); });
        };
        port->OnNavigateError = [this, panel] { rt_.Guard([&] { NavigateError(panel); }); };
    }
}

void WebPanels::Navigate(int panel, const std::string& url) {
    MainFormView& m = forms_.Main;
    Control& c = ControlOf(panel);
    // The rules page is a file of the table's own, which may be there by the next time.
    if (panel == kRules) failed_[Slot(panel)] = false;
    c.Caption = url;
    m.form.Touch();
    // Without a port the load counts as failed at once, which for panels 1 and 2 hides them for
    // good.
    WebPanel* port = PortOf(rt_.ports(), panel);
    if (port)
        port->Navigate(url);
    else
        NavigateError(panel);
}

void WebPanels::DocumentComplete(int panel, const std::string& title) {
    MainFormView& m = forms_.Main;
    Control& c = ControlOf(panel);
    // A completion that follows an error must not bring the panel back.
    if (Failed(panel)) {
        c.Visible = false;
    } else {
        if (!title.empty()) c.ToolTip = title;
        if (panel == 1) c.Move(m.Bird->Left + 2, m.Bird->Top + 2);
        m.form.ZOrder(c, 0);
        c.Visible = true;
    }
    m.form.Touch();
}

void WebPanels::NavigateError(int panel) {
    MainFormView& m = forms_.Main;
    failed_[Slot(panel)] = true;
    ControlOf(panel).Visible = false;
    m.form.Touch();
}

std::string WebPanels::FileUrl(const std::string& path) {
    static const char* kHex = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char ch : path) {
        const auto b = static_cast<unsigned char>(ch);
        const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                           b == '-' || b == '.' || b == '_' || b == '~' || b == '/';
        if (plain) {
            url += ch;
        } else {
            url += '%';
            url += kHex[b >> 4];
            url += kHex[b & 15];
        }
    }
    return url;
}

}  // namespace tg
