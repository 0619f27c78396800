// KlarisonicCDBurner: the floating-point environment, the application, the
// main window and the event loop.
//
// KLARISONIC_SIMULATED_CD_WRITERS, for the tests that run the program,
// puts simulated writers in place of the machine's drives: a list of the
// discs they hold ("cdr74", "cdr80", "cdrw74", "cdrw80", "none"),
// separated by commas. With it, KLARISONIC_SIMULATED_DISC_FILE names a
// file that receives the first writer's disc after each burn and when the
// window closes (a start that only answers queries leaves it alone), so the test can read the burnt disc back once the program
// is gone. KLARISONIC_NO_DIALOGS answers every box with its
// default button and writes it to standard error.
#include "cdengine/core/CDBurnThread.h"
#include "cdburner/forms/CdBurnForm.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/ui/KlsException.h"
#include "platform/cdrom/SimDiscFile.h"
#include "platform/cdrom/SimulatedCdWriter.h"
#include "platform/qtdialogs/QtDialogService.h"

#include <cfenv>
#include <memory>

namespace {

// All floating-point exceptions masked, rounding to nearest; the former
// environment comes back when the program ends.
struct FpuEnvironment {
    fenv_t Saved{};
    FpuEnvironment()
    {
        fegetenv(&Saved);
        fesetenv(FE_DFL_ENV);
        fedisableexcept(FE_ALL_EXCEPT);
        fesetround(FE_TONEAREST);
    }
    ~FpuEnvironment() { fesetenv(&Saved); }
};

std::unique_ptr<kls::cdrom::SimulatedCdBus> SimulatedWriters(std::shared_ptr<kls::cdrom::SimulatedCdWriter> &First)
{
    const QByteArray wanted = qgetenv("KLARISONIC_SIMULATED_CD_WRITERS");
    if (wanted.isEmpty())
        return nullptr;
    auto bus = std::make_unique<kls::cdrom::SimulatedCdBus>();
    int n = 0;
    for (const QByteArray &disc : wanted.split(',')) {
        auto writer = std::make_shared<kls::cdrom::SimulatedCdWriter>("KLSVEND", "SIM-RW 52X");
        const QByteArray d = disc.trimmed().toLower();
        const int capacity = d.endsWith("80") ? kls::cdrom::Sectors80Min : kls::cdrom::Sectors74Min;
        if (d.startsWith("cdrw"))
            writer->InsertBlank(kls::cdrom::SimMedia::CdRw, capacity);
        else if (d.startsWith("cdr"))
            writer->InsertBlank(kls::cdrom::SimMedia::CdR, capacity);
        if (!First)
            First = writer;
        bus->Add("/dev/simsr" + std::to_string(n++), writer);
    }
    return bus;
}

// The first simulated writer's disc into the file the test named.
void SaveSimulatedDisc(const std::shared_ptr<kls::cdrom::SimulatedCdWriter> &Writer)
{
    const QByteArray file = qgetenv("KLARISONIC_SIMULATED_DISC_FILE");
    if (!Writer || file.isEmpty())
        return;
    if (!kls::cdrom::SaveSimDisc(Writer->DiscCopy(), Writer->CdTextPacks(), file.toStdString()))
        qWarning("The simulated disc could not be written to %s", file.constData());
}

} // namespace

int main(int argc, char **argv)
{
    FpuEnvironment fpu;
    TKlsApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("KlarisonicCDBurner"));
    if (!qEnvironmentVariableIsSet("KLARISONIC_NO_DIALOGS"))
        kls::InstallQtDialogService();
    kls::setMessageBoxLanguage([] { return GetProgramLanguage(); });
    InitKlsCfg();
    std::shared_ptr<kls::cdrom::SimulatedCdWriter> firstWriter;
    const std::unique_ptr<kls::cdrom::SimulatedCdBus> simulated = SimulatedWriters(firstWriter);
    std::unique_ptr<kls::cdrom::ScopedCdBus> busScope;
    if (simulated)
        busScope = std::make_unique<kls::cdrom::ScopedCdBus>(*simulated);
    TCDBurnThreadBase::SetExceptionHandler(
        [](const QString &What) { ShowExceptionForm(nullptr, TExceptionInfo{QStringLiteral("Exception"), What, {}, {}}); });
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    int result = 0;
    {
        TKlsCDBurnForm form(arguments);
        form.AfterBurn = [&firstWriter] { SaveSimulatedDisc(firstWriter); };
        // A query on the command line is answered and the program ends.
        if (!form.Halted()) {
            form.show();
            result = app.exec();
            SaveSimulatedDisc(firstWriter);
        }
    }
    TCDBurnThreadBase::SetExceptionHandler(nullptr);
    return result;
}
