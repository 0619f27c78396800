// The main program: the application object, then the start component (the
// floating-point environment, the command line, the single-instance check,
// the hidden main window whose start stages show it), and the event loop.
#include "filters/forms/plugins/KlsFilterPluginVST.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/ui/KlsException.h"
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/forms/KlsStart.h"
#include "platform/qtdialogs/QtDialogService.h"

int main(int argc, char **argv)
{
    // On X the window's pixels go to the server through the socket instead
    // of shared memory: the meters and the time repaint the same small
    // rectangles many times a second, and with shared memory every such
    // paint first waits for the server to have read the last one (a round
    // trip per paint). Whoever sets the variable keeps their choice, and
    // the programs started from here get the environment as it was.
    const bool shmChosen = qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (!shmChosen)
        qputenv("QT_XCB_NO_MITSHM", "1");
    TKlsApplication app(argc, argv);
    if (!shmChosen)
        qunsetenv("QT_XCB_NO_MITSHM");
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
