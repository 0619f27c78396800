#pragma once
// Finds the named control and the form a help request is about.

#include <QPoint>
#include <QString>

class QWidget;

namespace HtmlHelpKit {

struct THelpContext {
    QWidget *Control = nullptr; // the named control found (may be the form)
    QString ControlName;        // empty when the control is the form
    QString FormName;           // "_n" instance numbers removed
};

// A form is a top-level window, the widget an MDI child frame shows, or a
// form shown inside another window's panel (marked with MarkEmbeddedForm).
bool IsHelpForm(const QWidget *w);
// Marks Form, which another window shows inside one of its panels, as a form
// of its own: help for what lies in it is the form's, not the outer window's.
void MarkEmbeddedForm(QWidget *Form);

// The context for Window, or for the deepest control at the screen point
// ScreenPos below it when one is given (disabled controls included).
THelpContext FindHelpContext(QWidget *Window, const QPoint *ScreenPos);

} // namespace HtmlHelpKit
