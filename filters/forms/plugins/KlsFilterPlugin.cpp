/*
 * Puts a DSP plug-in behind the interface of a filter form, in two ways. Real-time chains call it
 * block by block through FPlugin, between BeginProcess and EndProcess. An offline run uses a job
 * made by the plug-in's own setup, and TFilterForm drives it. Both need LoadPlugin to have
 * succeeded first, as it binds the exports and makes the descriptor and the setup.
 */
#include "filters/forms/plugins/KlsFilterPlugin.h"

#include "filters/core/framework/FilterJob.h"
#include "filters/core/framework/RealTimeProcessor.h"
#include "filters/core/plugins/DspPluginDescriptor.h"
#include "filters/core/plugins/DspPluginLoader.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"


namespace {

// A live stream has no known end, so BeginProcess gives the largest int32_t, 2147483647, as its
// length.
constexpr int32_t RealTimeLength = 0x7FFFFFFF;

} // namespace

TPluginFilterForm::TPluginFilterForm(QWidget *Owner)
    : TFilterForm(Owner)
{
    setObjectName(QStringLiteral("PluginFilterForm"));
    setWindowTitle(QStringLiteral("PluginFilterForm"));
    // Inside a constructor a virtual call stops at this class, so an override in a derived form
    // does not run from here.
    FormCreate();
}

TPluginFilterForm::~TPluginFilterForm()
{
    if (Module)
        FPlugin.SetParameter(-1, -1);
}

void TPluginFilterForm::FormCreate()
{
    TFilterForm::FormCreate();
    TTxtRscAdapter *texts = NewTexts(QStringLiteral("klsgeneral.txr"));
    ProcessingText = texts->GetText(QStringLiteral("Processing"));
    ScanningText = texts->GetText(QStringLiteral("ScanningData"));
    delete texts;
}

bool TPluginFilterForm::LoadPlugin(const QString &Path)
{
    if (Module)
        return true;
    FLoadError.clear();
    void *module = TLoadedPlugins::Load(Path, &FLoadError);
    if (!module)
        return false;
    if (!FPlugin.Bind(module)) {
        FLoadError = QStringLiteral("has no \"Process\" export");
        return false;
    }
    FPluginDescriptor = TDspPluginDescriptor::Create(Path, &FLoadError);
    if (!FPluginDescriptor)
        return false;
    // Set only after binding and describing both worked. A failed try leaves it null, so loading
    // can be tried again, and Process and the destructor test it to see whether there is a
    // plug-in.
    Module = module;
    FPath = Path;
    // The plug-in reads its settings from its own ini.
    FPluginSetup = FPluginDescriptor->NewSetup();
    FPluginSetup->LoadProfile(QString());
    QString name;
    GetName(name);
    // GetName gives an empty text when the plug-in cannot be asked, and the path then serves as
    // the title.
    setWindowTitle(name.isEmpty() ? Path : name);
    return true;
}

bool TPluginFilterForm::IsRealTime()
{
    return FPlugin.IsRealTime();
}

bool TPluginFilterForm::Is32Bit()
{
    return FPlugin.Is32Bit();
}

bool TPluginFilterForm::IsFloat()
{
    return FPlugin.IsFloat();
}

void TPluginFilterForm::GetShortName(QString &Text)
{
    QString error;
    // A failed read gives an empty text; the reason in error is dropped.
    if (!FPlugin.ReadShortName(Text, error))
        Text.clear();
}

void TPluginFilterForm::GetName(QString &Text)
{
    QString error;
    if (!FPlugin.ReadName(Text, error))
        Text.clear();
}

void TPluginFilterForm::GetVersionText(QString &Text)
{
    Text = FPlugin.VersionText();
}

void *TPluginFilterForm::ParentWindow()
{
    // winId() creates the native window if there is none yet, so a form that was never shown can
    // be the parent too.
    return reinterpret_cast<void *>(quintptr(winId()));
}

void TPluginFilterForm::Config()
{
    FPlugin.ConfigRealTime(ParentWindow());
}

void TPluginFilterForm::ConfigRTClose()
{
    FPlugin.ConfigRTClose();
}

void TPluginFilterForm::BeginProcess()
{
    FPlugin.BeginProcess(Frequency, Stereo, RealTimeLength);
}

void TPluginFilterForm::EndProcess()
{
    FPlugin.EndProcess();
}

void TPluginFilterForm::ProcessBlock(TStereoFrame *Frames, int Count)
{
    FPlugin.ProcessBlock(Frames, Count, Stereo);
}

void TPluginFilterForm::ProcessMono(float *Samples, int Count)
{
    FPlugin.ProcessMono(Samples, Count);
}

void TPluginFilterForm::SetParameter(int Index, int Value)
{
    FPlugin.SetParameter(Index, Value);
}

int TPluginFilterForm::GetParameter(int Index)
{
    return FPlugin.GetParameter(Index);
}

QString TPluginFilterForm::GetSectionName() const
{
    return QString();
}

void TPluginFilterForm::LoadSettings(TCustomIniFile &, const QString &) {}

void TPluginFilterForm::SaveSettings(TCustomIniFile &, const QString &) {}

int TPluginFilterForm::GetSampleDelay()
{
    return FPlugin.SampleDelay();
}

bool TPluginFilterForm::Configure()
{
    // Stays true for as long as the plug-in's dialog or the message box is open.
    ConfigPending = true;
    bool ok = true;
    if (FPlugin.HasConfig()) {
        ok = FPlugin.Config(ParentWindow());
    } else {
        // A plug-in without a dialog counts as configured: ok is still true after the message.
        TTxtRscAdapter *texts = NewTexts(QStringLiteral("klsgeneral.txr"));
        kls::messageBox(texts->GetText(QStringLiteral("NoPluginConfigDialog")), windowTitle(), kls::MsgButtons::Ok,
                        kls::MsgIcon::Information, 0, this);
        delete texts;
    }
    ConfigPending = false;
    return ok;
}

bool TPluginFilterForm::Process()
{
    // Cleared before the test, so a run refused for want of a plug-in or data does not leave an
    // old true behind.
    Modified = false;
    if (!Module || !WavTmp)
        return false;
    const bool done = TFilterForm::Process();
    // Whether the plug-in stopped the run is known only afterwards. The cast gives null for no job
    // or one of another kind, and nothing is cancelled then. The value returned is still the one
    // the base run gave.
    if (const auto *job = dynamic_cast<const TDspPluginJob *>(LastJob()); job && job->Stopped())
        CancelProcess();
    return done;
}

TFilterSetup *TPluginFilterForm::EditedSetup()
{
    return FPluginSetup.get();
}

std::unique_ptr<TFilterJob> TPluginFilterForm::NewRunJob()
{
    // There is no setup, and so no job, until LoadPlugin has succeeded.
    return FPluginSetup ? FPluginSetup->NewJob() : nullptr;
}

QString TPluginFilterForm::RunStatus(int Stage)
{
    switch (Stage) {
    case TDspPluginDescriptor::Processing:
        return ProcessingText;
    case TDspPluginDescriptor::Scanning:
        return ScanningText;
    default:
        return QString();
    }
}
