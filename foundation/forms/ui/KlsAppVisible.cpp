/*
 * Switches the program's windows between shown and hidden: hiding records each visible top-level
 * window before hiding it, and showing brings back the windows on that list.
 */
#include "foundation/forms/ui/KlsAppVisible.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace {

bool appVisible = true;
// Weak pointers, because a form may be destroyed while hidden; its entry turns null and the
// restore skips it.
QList<QPointer<QWidget>> &hiddenForms()
{
    static QList<QPointer<QWidget>> forms;
    return forms;
}

} // namespace

bool IsAppVisible()
{
    return appVisible;
}

void SetAppVisible(bool Visible)
{
    if (Visible == appVisible)
        return;
    appVisible = Visible;
    auto &forms = hiddenForms();
    if (!Visible) {
        forms.clear();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible()) {
                forms << w;
                w->hide();
            }
        return;
    }
    for (const QPointer<QWidget> &w : forms)
        if (w)
            w->show();
    forms.clear();
}
