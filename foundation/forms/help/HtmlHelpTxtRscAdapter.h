#pragma once
// Localisation of the help kit's windows with the kit's built-in texts.

#include "foundation/core/help/HtmlHelpTxtRsc.h"

class QObject;

namespace HtmlHelpKit {

// The program's localisation walk, with LocalizeHelpText as the rule.
void LocalizeHelpComponent(const TTxtRsc *Table, QObject *Component, bool Recurse);

} // namespace HtmlHelpKit
