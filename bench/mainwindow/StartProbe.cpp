// Started by bench_mainwindow, once per measurement: starts the program as
// its main() does (or, with "--plain", a plain Qt main window with a menu
// and a central widget) and prints the monotonic clock in nanoseconds at
// the first drawing of the main window, then ends at once. The settings and
// the program folder are the program's (build/bin/klarisonic), so the start reads
// the per-user folder the benchmark prepared and the program's text files.

#include "common/BenchPaths.h"
#include "filters/forms/plugins/KlsFilterPluginVST.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/ui/KlsException.h"
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/forms/KlsStart.h"
#include "platform/qtdialogs/QtDialogService.h"

#include "common/FirstPaint.h"


#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

using klsbench::TFirstPaint;

int main(int argc, char **argv)
{
    const bool plain = argc > 1 && std::strcmp(argv[1], "--plain") == 0;
    if (plain)
        return klsbench::RunPlainMainWindow(argc, argv);
    TFirstPaint paint;
    TKlsApplication app(argc, argv);
    app.installEventFilter(&paint);
    QCoreApplication::setApplicationName(QStringLiteral("Klarisonic"));
    if (!qEnvironmentVariableIsSet("KLARISONIC_NO_DIALOGS"))
        kls::InstallQtDialogService();
    kls::setMessageBoxLanguage([] { return GetProgramLanguage(); });
    InitKlsCfg(klsbench::ProgramFile(QStringLiteral("klarisonic")));
    RegisterVstPluginKind();
    TKlsStart start([] { return new TMainForm(); }, QCoreApplication::arguments());
    return app.exec();
}
