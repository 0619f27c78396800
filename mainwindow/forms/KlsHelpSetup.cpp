/*
 * Gives the help handler its folder, language and caption; the overload without a text first reads
 * the word "Help" from the text file and passes it on.
 */
#include "mainwindow/forms/KlsHelpSetup.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/help/HtmlHelp.h"
#include "foundation/core/text/Txtrsc.h"

void SetupProgramHelp(THtmlHelp *Help, int Language, int CaptionLanguage)
{
    TTxtRsc texts;
    texts.SetLanguage(CaptionLanguage);
    texts.SetFileName(ProgramFolder() + QStringLiteral("klsmain.txr"));
    SetupProgramHelp(Help, Language, texts.GetText(QStringLiteral("Help")));
}

void SetupProgramHelp(THtmlHelp *Help, int Language, const QString &HelpText)
{
    THtmlHelpHandler *h = Help->Handler();
    // Width 2 with '0' as fill pads one digit, so 7 gives "Help07".
    h->SetPath(ProgramFolder() + QStringLiteral("Help%1").arg(Language, 2, 10, QChar('0')));
    h->Language = Language;
    h->SetCaption(ProductName() + QStringLiteral(" - ") + HelpText);
}
