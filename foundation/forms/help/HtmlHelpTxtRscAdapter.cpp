/*
 * Runs the shared localisation walk with a rule bound to the given help table; a null table leaves
 * the component untouched.
 */
#include "foundation/forms/help/HtmlHelpTxtRscAdapter.h"

#include "foundation/forms/ui/TxtRscAdapt.h"

namespace HtmlHelpKit {

void LocalizeHelpComponent(const TTxtRsc *Table, QObject *Component, bool Recurse)
{
    if (!Table)
        return;
    LocalizeComponentWith([Table](const QString &text) { return LocalizeHelpText(Table, text); }, Component,
                          Recurse);
}

} // namespace HtmlHelpKit
