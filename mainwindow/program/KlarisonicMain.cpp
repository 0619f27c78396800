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
#include "platform/alsamixer/MixerLayer.h"
#include "platform/alsamixer/VirtualMixer.h"
#include "platform/qtdialogs/QtDialogService.h"

namespace {

// KLARISONIC_VIRTUAL_MIXER, for the tests that run the program where no
// sound card is: one card of that name with a playback volume stands in for
// the machine's mixers.
void VirtualMixerFromEnvironment()
{
    const QByteArray name = qgetenv("KLARISONIC_VIRTUAL_MIXER");
    if (name.isEmpty())
        return;
    using kls::mixer::VirtualMixerBackend;
    VirtualMixerBackend::Destination master;
    master.Own.Info = {100, 2, 0, kls::mixer::TARGET_WAVEOUT, "Master", "Master"};
    master.Own.Controls = {{{1, kls::mixer::CT_VOLUME, 0, 65535, 0, "Volume", "Master Volume"}, {}, {}, false}};
    VirtualMixerBackend::Device card;
    card.Name = name.toStdString();
    card.Destinations = {master};
    VirtualMixerBackend::Instance().SetDevices({card});
    kls::mixer::SelectMixerBackend("virtual");
}

} // namespace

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
    VirtualMixerFromEnvironment();
    // The configured VST plug-ins join the filter chooser and the plug-in
    // rack (listed at their first use).
    RegisterVstPluginKind();
    TKlsStart start([] { return new TMainForm(); }, QCoreApplication::arguments());
    return app.exec();
}
