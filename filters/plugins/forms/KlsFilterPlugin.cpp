/*
 * Puts one loaded plug-in module behind the filter form interface, for offline runs over a
 * selection and for real-time blocks. LoadPlugin has to succeed first: it binds FPlugin, to which
 * most other methods simply forward. Real-time use is BeginProcess, then blocks through
 * ProcessBlock or ProcessMono, then EndProcess. Process does the whole offline run itself, with
 * optional scan passes before the processing pass.
 */
#include "filters/plugins/forms/KlsFilterPlugin.h"

#include "filters/framework/FilterRangeRun.h"
#include "filters/plugins/DspPluginLoader.h"
#include "filters/plugins/DspPluginRun.h"
#include "foundation/config/KlsCfg.h"
#include "foundation/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The largest int32_t, given to the plug-in as the length of a real-time run, whose end is not
// known when it begins.
constexpr int32_t RealTimeLength = 0x7FFFFFFF;

} // namespace

TPluginFilterForm::TPluginFilterForm(QWidget *Owner)
    : TFilterForm(Owner)
{
    setObjectName(QStringLiteral("PluginFilterForm"));
    setWindowTitle(QStringLiteral("PluginFilterForm"));
    FormCreate();
}

TPluginFilterForm::~TPluginFilterForm()
{
    // Without a bound module there is nothing to call. The RIAA plug-in takes index -1 as the
    // order to restore its defaults; its settings are static and could otherwise outlast this
    // form.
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
    // A form keeps its first plug-in: a later call returns true whatever its Path.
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
    // Set only after Bind, so a module without the needed export leaves the form unloaded and a
    // later call can try again.
    Module = module;
    FPath = Path;
    const QString ini = PluginUserFileName(Path, QStringLiteral(".ini"));
    // The folder must exist before the plug-in is told its file name, or it could not create the
    // file there.
    QDir().mkpath(QFileInfo(ini).absolutePath());
    FPlugin.ConfigFile(ini);
    QString name;
    GetName(name);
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

// Nothing is kept in the host's settings; the plug-in gets its own ini file in LoadPlugin.
void TPluginFilterForm::LoadSettings(TCustomIniFile &, const QString &) {}

void TPluginFilterForm::SaveSettings(TCustomIniFile &, const QString &) {}

int TPluginFilterForm::GetSampleDelay()
{
    return FPlugin.SampleDelay();
}

// A plug-in without a dialog counts as accepted: the user sees a message and the result stays
// true. ConfigPending is set for as long as either dialog is open.
bool TPluginFilterForm::Configure()
{
    ConfigPending = true;
    bool ok = true;
    if (FPlugin.HasConfig()) {
        ok = FPlugin.Config(ParentWindow());
    } else {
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
    Modified = false;
    if (!Module || !WavTmp)
        return false;
    FPlugin.SetParameter(0, ChannelSelected[0] ? 1 : 0);
    FPlugin.SetParameter(1, ChannelSelected[1] ? 1 : 0);
    // Both ends belong to the selection: frames 100 to 199 make 100.
    const int32_t length = EndFrame - StartFrame + 1;
    bool processing = false;
    bool result = ProcessRun(false, [&](const TFilterFormat &Format) {
        // A plug-in that refuses a pass ends the passes: asking again could
        // go on for ever.
        while (FPlugin.NeedScan() && FPlugin.BeginScan(Frequency, Stereo, length)) {
            FilterProgress(QString(), StartFrame);
            const bool passed = ScanPluginRange(FPlugin, *WavTmp, StartFrame, EndFrame, Stereo, [this](int32_t P) {
                FilterProgress(ScanningText, P);
                return !Cancelled;
            });
            if (!passed)
                CancelProcess();
            // EndScan is called even when the pass broke off, so each accepted BeginScan has its
            // EndScan.
            if (!FPlugin.EndScan())
                CancelProcess();
            if (Cancelled)
                return TFilterRunResult::Cancelled;
        }
        // Set before BeginProcess, so EndProcess below also follows a refused start, while a run
        // cancelled during scanning skips it.
        processing = true;
        if (!FPlugin.BeginProcess(Frequency, Stereo, length))
            return TFilterRunResult::Failed;
        FilterProgress(QString(), StartFrame);
        TDspPluginEngine engine(FPlugin);
        TFilterRangeRun run(engine, Format);
        run.BlockFrames = DspPluginBlockFrames;
        run.OnProgress = [this](int32_t P) { FilterProgress(ProcessingText, P); };
        run.OnCancelQuery = [this, &engine] { return Cancelled || engine.Stopped(); };
        const TFilterRunResult ran = run.Run(*WavTmp, StartFrame, EndFrame);
        // Taken even from a cancelled or failed run, which may already have changed blocks.
        Modified = run.Modified();
        if (engine.Stopped())
            CancelProcess();
        return ran;
    });
    if (processing && !FPlugin.EndProcess())
        result = false;
    return result;
}
