// KlarisonicStreamer: the application, the command line, the player window
// and the event loop. An exception that escapes ends the program with 1.
#include "streamer/forms/KlarisonicStreamerMain.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/ui/KlsException.h"
#include "foundation/forms/ui/KlsXPixels.h"
#include "platform/qtdialogs/QtDialogService.h"

#include <QFileInfo>

#include <exception>

int main(int argc, char **argv)
{
    TXPixelsOverConnection pixels;
    try {
        TKlsApplication app(argc, argv);
        pixels.ApplicationMade();
        QCoreApplication::setApplicationName(QStringLiteral("KlarisonicStreamer"));
        QApplication::setApplicationDisplayName(QStringLiteral("Klarisonic Audio Streamer"));
        kls::InstallQtDialogService();
        InitKlsCfg();
        QStringList arguments = QCoreApplication::arguments();
        arguments.removeFirst();
        const TStreamerParams params = ParseStreamerCommandLine(arguments);
        int result = 0;
        {
            TMainForm form(params, QFileInfo(ProgramFileName()).fileName());
            // Hidden, the window still exists, so the main program finds the link.
            if (!params.StartHidden)
                form.show();
            result = app.exec();
        }
        return result;
    } catch (const std::exception &) {
        return 1;
    }
}
