#pragma once
// What assistive technology (a screen reader, through the desktop's accessibility bus) finds in
// a form's window. The window draws its controls itself, so they are no widgets Qt could
// describe: each control of the model with an accessible name (Control::AccessibleName) that is
// shown is a child of the window's accessible interface, with its name, description, place,
// role and state (disabled while the model has it so), in drawing order. The form's own
// description (Form::AccessibleDescription, the table's hand and offer) is the window's. Text
// boxes are real line edits, which Qt describes itself; the window gives them their names.

#include <string>

class QWidget;

namespace tg {

class FormWidget;

// Installs, once, the factory that gives every FormWidget its interface.
void InstallFormAccessibility();

// Tells assistive technology that the window's children, their names or the window's
// description changed since the look that left `seen` (kept by the window between calls).
// Costs nothing while no assistive technology listens.
void TellAccessibleChanges(FormWidget& window, std::string& seen);

}  // namespace tg
