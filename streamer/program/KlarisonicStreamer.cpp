// KlarisonicStreamer: the application, the command line, the player window
// and the event loop. An exception that escapes ends the program with 1.
#include "streamer/forms/KlarisonicStreamerMain.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/ui/KlsException.h"
#include "platform/qtdialogs/QtDialogService.h"

#include <QFileInfo>

#include <exception>

int main(int argc, char **argv)
{
    // The window is small and, while a station plays, repaints a few small
    // rectangles several times a second. Sent over the X connection they
    // cost less than through shared memory, where each repaint first waits
    // for the server's answer (and wakes the connection's reader thread).
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    try {
        TKlsApplication app(argc, argv);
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
