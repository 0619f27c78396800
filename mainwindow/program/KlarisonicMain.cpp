// The main program: the application object, the command line, the hidden
// main window (its start stages show it), and the event loop.
#include "foundation/config/KlsCfg.h"
#include "foundation/config/KlsCmdLine.h"
#include "foundation/ui/KlsException.h"
#include "mainwindow/KlsMain.h"
#include "platform/qtdialogs/QtDialogService.h"

#include <memory>

int main(int argc, char **argv)
{
    TKlsApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Klarisonic"));
    kls::InstallQtDialogService();
    InitKlsCfg();
    ParseCommandLine();
    // The start component (the floating-point word, the single-instance
    // check and the help-only start) takes its place here with the
    // inter-process layer.
    auto form = std::make_unique<TMainForm>();
    return app.exec();
}
