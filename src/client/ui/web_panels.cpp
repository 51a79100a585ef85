/*
 * Loads pages into the two browser panels and shows a panel once its page completes. Attach routes
 * the ports' events through Runtime::Guard into DocumentComplete and NavigateError, which share
 * one failure flag per panel.
 */
#include "ui/web_panels.h"

#include "ui/forms.h"
#include "ui/runtime.h"

namespace tg {

void WebPanels::Attach() {
    Ports& ports = rt_.ports();
    for (int panel : {1, 2}) {
        WebPanel* port = panel == 1 ? ports.web1 : ports.web2;
        // A panel without a port gets no events; Navigate then treats each request for it as
        // failed.
        if (!port) continue;
        port->OnDocumentComplete = [this, panel](const std::string& title) {
            rt_.Guard([&] { DocumentComplete(panel, title); });
        };
        port->OnNavigateError = [this, panel] { rt_.Guard([&] { NavigateError(panel); }); };
    }
}

void WebPanels::Navigate(int panel, const std::string& url) {
    MainFormView& m = forms_.Main;
    Control& c = panel == 1 ? *m.WebBrowser1 : *m.WebBrowser2;
    c.Caption = url;
    m.form.Touch();
    WebPanel* port = panel == 1 ? rt_.ports().web1 : rt_.ports().web2;
    if (port)
        port->Navigate(url);
    else
        NavigateError(panel);
}

void WebPanels::DocumentComplete(int panel, const std::string& title) {
    MainFormView& m = forms_.Main;
    Control& c = panel == 1 ? *m.WebBrowser1 : *m.WebBrowser2;
    // A completion can still arrive after an error, so the flag is tested before anything is
    // shown.
    if (Failed(panel)) {
        c.Visible = false;
    } else {
        if (!title.empty()) c.ToolTip = title;
        // Panel 1 is placed afresh from Bird, so it follows if Bird has moved.
        if (panel == 1) c.Move(m.Bird->Left + 2, m.Bird->Top + 2);
        m.form.ZOrder(c, 0);
        c.Visible = true;
    }
    m.form.Touch();
}

void WebPanels::NavigateError(int panel) {
    MainFormView& m = forms_.Main;
    (panel == 1 ? failed1_ : failed2_) = true;
    (panel == 1 ? m.WebBrowser1 : m.WebBrowser2)->Visible = false;
    m.form.Touch();
}

}  // namespace tg
