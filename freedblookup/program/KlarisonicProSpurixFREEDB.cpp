// KlarisonicProSpurixFREEDB: the application, the lookup window and the
// event loop. An exception that escapes ends the program with 1.
#include "freedblookup/forms/KlarisonicProSpurixFREEDBMain.h"

#include <QApplication>

#include <exception>

int main(int argc, char **argv)
{
    try {
        PrepareFreeDBBrowserEngine();
        // The browser engine shares its drawing contexts with the widgets.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("KlarisonicProSpurixFREEDB"));
        QStringList arguments = QCoreApplication::arguments();
        arguments.removeFirst();
        TMainForm form(QCoreApplication::applicationFilePath(), arguments);
        form.show();
        return app.exec();
    } catch (const std::exception &) {
        return 1;
    }
}
