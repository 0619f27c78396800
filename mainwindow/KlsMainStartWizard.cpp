// The start wizard: the start choices offered at start and from the menu.
#include "mainwindow/KlsMain.h"

bool TMainForm::ShowStartWizard(bool FromMenu)
{
    (void)FromMenu;
    return false;
}
