/*
 * Describes the controls that a FormWidget draws itself to screen readers, through Qt's
 * accessibility tree. Factory wraps such a window in FormAccessible, whose children are Qt's own
 * child widgets followed by the controls Offered picks; Of makes a ControlAccessible when a
 * control is first asked for. The offered list is built anew for each question, so an index holds
 * only until a control appears or disappears. TellAccessibleChanges raises the events that
 * announce a change.
 */
#include "platform/form_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "platform/form_widget.h"
#include "ui/form_model.h"

namespace tg {

namespace {

QString Text(const std::string& s) { return QString::fromStdString(s); }

// The controls a screen reader is offered: named, shown, and no text box (its line edit is a
// real widget of the window, which Qt describes).
std::vector<Control*> Offered(const Form& form) {
    // The order of Controls() is kept: child indexes count along it and childAt searches it
    // backwards.
    std::vector<Control*> out;
    for (Control* c : form.Controls())
        if (!c->AccessibleName.empty() && c->Kind != ControlKind::TextBox && c->Shown()) out.push_back(c);
    return out;
}

class FormAccessible;

// One control of the model, drawn by its window.
class ControlAccessible : public QAccessibleInterface {
  public:
    // The parent and the control are held by reference and must outlive this object; the window is
    // watched by a QPointer, which turns null when the window is destroyed.
    ControlAccessible(FormAccessible& parent, FormWidget& window, Control& control)
        : parent_(parent), window_(&window), control_(control) {}

    bool isValid() const override { return !window_.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name: return Text(control_.AccessibleName);
            case QAccessible::Description: return Text(control_.AccessibleDescription);
            case QAccessible::Help: return Text(control_.ToolTip);
            default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (window_.isNull()) return {};
        // The window draws the form at its table scale: the control's place, scaled, on screen.
        const QPointF corner = window_->ToWindow(QPointF(control_.AbsLeft(), control_.AbsTop()));
        const QPointF far = window_->ToWindow(QPointF(control_.AbsLeft() + control_.Width,
                                                      control_.AbsTop() + control_.Height));
        // QRect takes its second corner as the last pixel inside, hence the step back by one:
        // corners at (100, 50) and (180, 74) give 100..179 by 50..73, which is 80 x 24.
        return QRect(window_->mapToGlobal(corner.toPoint()), window_->mapToGlobal(far.toPoint()) - QPoint(1, 1));
    }
    QAccessible::Role role() const override {
        switch (control_.Kind) {
            case ControlKind::Label: return control_.HandCursor ? QAccessible::Button : QAccessible::StaticText;
            case ControlKind::ListBox: return QAccessible::List;
            case ControlKind::Web: return QAccessible::Document;
            default: return QAccessible::Button;
        }
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invisible = !control_.Shown();
        s.disabled = !control_.Enabled;
        // Selection is read from the description, which must be exactly this text for the state to
        // be set.
        s.selected = control_.AccessibleDescription == "已选";
        return s;
    }

    Control& control() const { return control_; }

  private:
    FormAccessible& parent_;
    QPointer<FormWidget> window_;
    Control& control_;
};

// The window: its real child widgets first, then the offered controls.
class FormAccessible : public QAccessibleWidget {
  public:
    explicit FormAccessible(FormWidget* w) : QAccessibleWidget(w, QAccessible::Window), window_(w) {}
    ~FormAccessible() override {
        // The control interfaces refer back to this object, so they leave Qt's cache before it
        // goes.
        for (auto& [control, id] : ids_) QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override {
        return QAccessibleWidget::childCount() + static_cast<int>(Offered(window_->ModelForm()).size());
    }
    QAccessibleInterface* child(int index) const override {
        const int real = QAccessibleWidget::childCount();
        if (index < real) return QAccessibleWidget::child(index);
        const std::vector<Control*> offered = Offered(window_->ModelForm());
        // With 2 real children and 3 offered controls, index 2 gives offered[0], index 4 gives
        // offered[2] and index 5 gives null.
        const std::size_t at = static_cast<std::size_t>(index - real);
        return at < offered.size() ? Of(*offered[at]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (const auto& [control, id] : ids_) {
            if (QAccessible::accessibleInterface(id) != child) continue;
            const std::vector<Control*> offered = Offered(window_->ModelForm());
            const auto it = std::find(offered.begin(), offered.end(), control);
            // A control that has an interface but is no longer offered gives -1.
            return it == offered.end() ? -1 : QAccessibleWidget::childCount() + static_cast<int>(it - offered.begin());
        }
        return QAccessibleWidget::indexOfChild(child);
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (QAccessibleInterface* real = QAccessibleWidget::childAt(x, y)) return real;
        const QPointF at = window_->ToForm(QPointF(window_->mapFromGlobal(QPoint(x, y))));
        // The front-most offered control under the point (the drawing order ends with it).
        const std::vector<Control*> offered = Offered(window_->ModelForm());
        for (auto it = offered.rbegin(); it != offered.rend(); ++it) {
            const Control& c = **it;
            // Left and top edges count as inside, right and bottom as outside, so controls that
            // only touch never both match: a left of 10 and a width of 30 take x from 10 to just
            // under 40.
            if (at.x() >= c.AbsLeft() && at.x() < c.AbsLeft() + c.Width && at.y() >= c.AbsTop() &&
                at.y() < c.AbsTop() + c.Height)
                return Of(**it);
        }
        return nullptr;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description && !window_->ModelForm().AccessibleDescription.empty())
            return Text(window_->ModelForm().AccessibleDescription);
        return QAccessibleWidget::text(t);
    }

  private:
    // A control is registered once and its id kept, so the same interface comes back every time;
    // indexOfChild relies on that when it compares pointers. Qt's cache owns the interface from
    // registration on, so it is released by id, in the destructor.
    QAccessibleInterface* Of(Control& c) const {
        const auto found = ids_.find(&c);
        if (found != ids_.end()) return QAccessible::accessibleInterface(found->second);
        auto* made = new ControlAccessible(const_cast<FormAccessible&>(*this), *window_, c);
        ids_[&c] = QAccessible::registerAccessibleInterface(made);
        return made;
    }

    FormWidget* window_;
    mutable std::unordered_map<const Control*, QAccessible::Id> ids_;
};

QWindow* ControlAccessible::window() const { return parent_.window(); }
QAccessibleInterface* ControlAccessible::parent() const { return &parent_; }

QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (auto* w = qobject_cast<FormWidget*>(object)) return new FormAccessible(w);
    // Null lets Qt go on to its other factories for this object.
    return nullptr;
}

}  // namespace

void InstallFormAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
}

// seen carries the last announced snapshot between calls, so the caller must keep one for each
// window. Its first line is the form's description, and a line follows for each offered control; a
// control that is merely disabled gains a tab and a dash, which is enough to count as a change.
void TellAccessibleChanges(FormWidget& window, std::string& seen) {
    if (!QAccessible::isActive()) return;
    const Form& form = window.ModelForm();
    std::string look = form.AccessibleDescription;
    for (const Control* c : Offered(form)) {
        look += '\n';
        look += c->Key() + '\t' + c->AccessibleName + '\t' + c->AccessibleDescription + (c->Enabled ? "" : "\t-");
    }
    if (look == seen) return;
    // Must be worked out before seen is overwritten. With no line break in seen, find gives npos
    // and substr takes the whole text.
    const bool described = seen.substr(0, seen.find('\n')) != form.AccessibleDescription;
    seen = std::move(look);
    QAccessibleEvent reorder(&window, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
    if (described) {
        QAccessibleEvent description(&window, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&description);
    }
}

}  // namespace tg
