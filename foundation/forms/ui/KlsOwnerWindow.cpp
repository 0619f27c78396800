#include "foundation/forms/ui/KlsOwnerWindow.h"

#include <QList>
#include <QWidget>

void SetOwnerEnabled(QWidget *Owner, bool Enabled)
{
    if (!Owner)
        return;
    if (Enabled) {
        Owner->setEnabled(true);
        return;
    }
    QList<QWidget *> usable;
    for (QWidget *w : Owner->findChildren<QWidget *>())
        if (w->isWindow() && w->isEnabled())
            usable << w;
    Owner->setEnabled(false);
    // A window, unlike a control, may be enabled below a disabled parent.
    for (QWidget *w : usable)
        w->setEnabled(true);
}
