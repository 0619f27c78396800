/*
 * Points the help at the folder of a language, padded to two digits so that language 1 gives
 * "Help01", and sets its language and caption.
 */
#include "mainwindow/KlsHelpSetup.h"

#include "foundation/config/KlsCfg.h"
#include "foundation/help/HtmlHelp.h"
#include "foundation/help/core/HtmlHelpTxtRsc.h"

void SetupProgramHelp(THtmlHelp *Help, int Language)
{
    THtmlHelpHandler *h = Help->Handler();
    h->SetPath(ProgramFolder() + QStringLiteral("Help%1").arg(Language, 2, 10, QChar('0')));
    h->Language = Language;
    h->SetCaption(ProductName() + QStringLiteral(" - ") + HtmlHelpKit::HelpText(Language, QStringLiteral("Help")));
}
