#include "foundation/forms/help/HtmlHelpControlSearch.h"

#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QWidget>

namespace HtmlHelpKit {

namespace {

QWidget *firstNamed(QWidget *w)
{
    while (w && w->objectName().isEmpty())
        w = w->parentWidget();
    return w;
}

// The deepest visible child at Global, disabled ones included (childAt skips
// nothing but hidden and transparent widgets).
QWidget *deepestAt(QWidget *w, const QPoint &global)
{
    for (;;) {
        QWidget *child = w->childAt(w->mapFromGlobal(global));
        if (!child || child == w)
            return w;
        w = child;
    }
}

} // namespace

namespace {
const char EmbeddedFormProperty[] = "KlsEmbeddedForm";
} // namespace

bool IsHelpForm(const QWidget *w)
{
    return w && (w->isWindow() || qobject_cast<QMdiSubWindow *>(w->parentWidget()) ||
                 w->property(EmbeddedFormProperty).toBool());
}

void MarkEmbeddedForm(QWidget *Form)
{
    Form->setProperty(EmbeddedFormProperty, true);
}

THelpContext FindHelpContext(QWidget *Window, const QPoint *ScreenPos)
{
    THelpContext ctx;
    QWidget *control = firstNamed(Window);
    if (control && ScreenPos)
        control = deepestAt(control, *ScreenPos);
    QWidget *form = control;
    while (form && !IsHelpForm(form))
        form = form->parentWidget();
    control = firstNamed(control);
    if (!control) {
        ctx.FormName = QStringLiteral("mainform");
        return ctx;
    }
    ctx.Control = control;
    if (!form)
        return ctx;
    static const QRegularExpression instance(QStringLiteral("_\\d+$"));
    ctx.FormName = form->objectName();
    ctx.FormName.remove(instance);
    // A form of its own (a named form inside another) gives its own name;
    // numbered further instances map to the first one's pages either way.
    if (IsHelpForm(control))
        ctx.FormName = control->objectName().remove(instance);
    else if (control != form)
        ctx.ControlName = control->objectName();
    return ctx;
}

} // namespace HtmlHelpKit
