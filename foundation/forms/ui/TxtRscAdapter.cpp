/*
 * Loads the text table once an application object exists, and localises the owner only at the
 * first load that yields entries.
 */
#include "foundation/forms/ui/TxtRscAdapter.h"

#include "foundation/forms/ui/TxtRscAdapt.h"

#include <QCoreApplication>

TTxtRscAdapter::TTxtRscAdapter(QObject *Owner) : TTxtRsc(Owner) {}

void TTxtRscAdapter::Load()
{
    if (!QCoreApplication::instance())
        return;
    TTxtRsc::Load();
    if (GetCount() >= 1 && !m_localized) {
        m_localized = true;
        LocalizeComponent(this, parent(), true);
    }
}
