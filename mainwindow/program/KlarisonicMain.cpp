// The main program: the application object, then the start component (the
// floating-point environment, the command line, the single-instance check,
// the hidden main window whose start stages show it), and the event loop.
#include "filters/forms/plugins/KlsFilterPluginVST.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/ui/KlsException.h"
#include "foundation/forms/ui/KlsXPixels.h"
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/forms/KlsStart.h"
#include "platform/qtdialogs/QtDialogService.h"

int main(int argc, char **argv)
{
    TXPixelsOverConnection pixels;
    TKlsApplication app(argc, argv);
    pixels.ApplicationMade();
    QCoreApplication::setApplicationName(QStringLiteral("Klarisonic"));
    // Tests of the whole program set this: each box then takes its default
    // button and is written to standard error, so none waits for a user.
    if (!qEnvironmentVariableIsSet("KLARISONIC_NO_DIALOGS"))
        kls::InstallQtDialogService();
    kls::setMessageBoxLanguage([] { return GetProgramLanguage(); });
    InitKlsCfg();
    // The configured VST plug-ins join the filter chooser and the plug-in
    // rack (listed at their first use).
    RegisterVstPluginKind();
    TKlsStart start([] { return new TMainForm(); }, QCoreApplication::arguments());
    return app.exec();
}
