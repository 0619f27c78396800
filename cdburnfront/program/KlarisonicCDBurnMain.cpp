// KlarisonicCDBurn: the application, the main window and the event loop.
// For the tests that run the program: KLARISONIC_BURN_DRIVES names the
// burning library's drives (its own addresses, separated by commas) in place
// of the machine's; KLARISONIC_NO_DIALOGS answers every box with its
// default button.
#include "cdburnfront/forms/KlsCdbMain.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/ui/KlsException.h"
#include "cdburnfront/core/LibburnWrap.h"
#include "platform/qtdialogs/QtDialogService.h"

#include <string>
#include <vector>

int main(int argc, char **argv)
{
    TKlsApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("KlarisonicCDBurn"));
    if (!qEnvironmentVariableIsSet("KLARISONIC_NO_DIALOGS"))
        kls::InstallQtDialogService();
    InitKlsCfg();
    std::vector<std::string> drives;
    for (const QByteArray &d : qgetenv("KLARISONIC_BURN_DRIVES").split(','))
        if (!d.trimmed().isEmpty())
            drives.push_back(d.trimmed().toStdString());
    std::vector<const char *> addresses;
    for (const std::string &d : drives)
        addresses.push_back(d.c_str());
    if (!addresses.empty())
        libburnwSetDriveAddresses(addresses.data(), int(addresses.size()));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    int result = 0;
    {
        TMainForm form(arguments);
        // Boxes and dialogs speak the window's language, buttons included.
        kls::setMessageBoxLanguage([&form] { return form.Language(); });
        // A query on the command line is answered and the program ends.
        if (!form.Halted()) {
            form.show();
            result = app.exec();
        }
        kls::setMessageBoxLanguage(nullptr);
    }
    return result;
}
