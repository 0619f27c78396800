/*
 * Presents a loaded plug-in as a filter: Create loads, binds and names it, and the descriptor then
 * hands out real-time processors and offline jobs. The plug-in looks after its own settings file,
 * so loading only tells it the path and saving does nothing. The job makes the scan passes the
 * plug-in asks for and then processes the range through the range runner, pairing each begin with
 * an end.
 */
#include "filters/core/plugins/DspPluginDescriptor.h"

#include "filters/core/framework/FilterJob.h"
#include "filters/core/framework/RealTimeProcessor.h"
#include "filters/core/plugins/DspPluginLoader.h"
#include "filters/core/plugins/DspPluginRun.h"
#include "foundation/core/config/KlsCfg.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A stream in real time has no known end.
constexpr int32_t RealTimeLength = 0x7FFFFFFF;

// The plug-in as a real-time processor: a reset ends the stream that runs
// and begins the next one.
class TDspPluginProcessor final : public TRealTimeProcessor {
public:
    explicit TDspPluginProcessor(const TDspPlugin &Plugin) : FPlugin(Plugin) {}
    ~TDspPluginProcessor() override { End(); }

    void ResetState() override
    {
        // The running stream is ended first, so the plug-in does not get a second BeginProcess
        // without an EndProcess between them.
        End();
        FPlugin.BeginProcess(Frequency(), Stereo(), RealTimeLength);
        FRunning = true;
    }
    void ProcessStereo(TStereoFrame *Frames, int Count) override
    {
        // The first block, or one that follows EndStream, opens the stream itself, so no caller
        // has to reset first.
        if (!FRunning)
            ResetState();
        FPlugin.ProcessBlock(Frames, Count, Stereo());
    }
    void ProcessMono(float *Samples, int Count) override
    {
        if (!FRunning)
            ResetState();
        // Replaces the base class's chunks of 256 frames: the plug-in gets the whole block in one
        // call.
        FPlugin.ProcessMono(Samples, Count);
    }
    void EndStream() override { End(); }
    int GetSampleDelay() const override { return FPlugin.SampleDelay(); }

private:
    void End()
    {
        // The flag makes a repeated end harmless: EndStream followed by the destructor tells the
        // plug-in once.
        if (FRunning)
            FPlugin.EndProcess();
        FRunning = false;
    }

    // A copy with conversion buffers of its own. Its function pointers still lead into the same
    // loaded object, so whatever the plug-in keeps in globals is shared with other processors.
    TDspPlugin FPlugin;
    bool FRunning = false;
};

} // namespace

// The names base has to be built before the descriptor base, which is given a pointer into IdText
// and relies on those bytes staying alive.
TDspPluginDescriptor::TDspPluginDescriptor(QByteArray Id, const QString &Path, const QString &Name,
                                           const TDspPlugin &Plugin, bool RealTime)
    : TDspPluginNames{std::move(Id)}
    , TFilterDescriptorOf({TDspPluginNames::IdText.constData(), TFilterCategory::Effect, "", "klsgeneral.txr",
                           {"Processing", "ScanningData"}, false, RealTime})
    , FPath(Path)
    , FName(Name)
    , FPlugin(Plugin)
{
}

std::unique_ptr<TDspPluginDescriptor> TDspPluginDescriptor::Create(const QString &Path, QString *Error)
{
    QString error;
    void *module = TLoadedPlugins::Load(Path, &error);
    TDspPlugin plugin;
    if (module && !plugin.Bind(module))
        error = QStringLiteral("has no \"Process\" export");
    // Covers both failures: after a failed load Bind is not tried, and the error is the loader's
    // own.
    if (!plugin.Bound()) {
        if (Error)
            *Error = error;
        return nullptr;
    }
    // A name that fails its check counts as missing and does not refuse the plug-in.
    QString name, shortName, ignored;
    if (!plugin.ReadName(name, ignored))
        name.clear();
    if (!plugin.ReadShortName(shortName, ignored))
        shortName.clear();
    // The id falls back from the short name to the name and then to the file name without its last
    // suffix: echo.so gives "echo".
    if (shortName.isEmpty())
        shortName = name.isEmpty() ? QFileInfo(Path).completeBaseName() : name;
    return std::unique_ptr<TDspPluginDescriptor>(
        new TDspPluginDescriptor(shortName.toUtf8(), Path, name, plugin, plugin.IsRealTime()));
}

TDspPluginSettings TDspPluginDescriptor::Defaults() const
{
    return TDspPluginSettings{PluginUserFileName(FPath, QStringLiteral(".ini"))};
}

void TDspPluginDescriptor::UseConfigFile(const TDspPluginSettings &Settings) const
{
    if (Settings.ConfigFile.isEmpty())
        return;
    // The folder is made before the plug-in hears of the file, so that it can write there at once.
    QDir().mkpath(QFileInfo(Settings.ConfigFile).absolutePath());
    FPlugin.ConfigFile(Settings.ConfigFile);
}

void TDspPluginDescriptor::Load(TCustomIniFile &, const QString &, TDspPluginSettings &Settings) const
{
    UseConfigFile(Settings);
}

void TDspPluginDescriptor::Save(TCustomIniFile &, const QString &, const TDspPluginSettings &) const {}

QString TDspPluginDescriptor::LoadProfile(TFilterSetup &Setup, const QString &) const
{
    UseConfigFile(SettingsOf<TDspPluginSettings>(Setup));
    return QString();
}

std::unique_ptr<TFilterJob> TDspPluginDescriptor::NewJob(const TDspPluginSettings &) const
{
    return std::make_unique<TDspPluginJob>(FPlugin);
}

std::unique_ptr<TRealTimeProcessor> TDspPluginDescriptor::NewRealTime(const TDspPluginSettings &) const
{
    if (!RealTime())
        return nullptr;
    return std::make_unique<TDspPluginProcessor>(FPlugin);
}

TFilterRunResult TDspPluginJob::Execute(TWavTmp &Store, int32_t Start, int32_t End, const TFilterFormat &Format,
                                        const TFilterJobEvents &Events)
{
    FStopped = false;
    FModified = false;
    // Parameters 0 and 1 tell the plug-in which channels are selected; they are set before the
    // first NeedScan so that the scan passes know them too.
    FPlugin.SetParameter(0, Format.Channel[0] ? 1 : 0);
    FPlugin.SetParameter(1, Format.Channel[1] ? 1 : 0);
    // Both ends belong to the range: 100 to 199 is 100 frames.
    const int32_t length = End - Start + 1;
    // A stage the descriptor does not name starts the progress afresh.
    constexpr int restart = -1;
    // A plug-in that refuses a pass ends the passes: asking again could go
    // on for ever.
    while (FPlugin.NeedScan() && FPlugin.BeginScan(Format.Frequency, Format.Stereo, length)) {
        Events.Progress(restart, Start);
        bool cancelled = false;
        const bool passed = ScanPluginRange(FPlugin, Store, Start, End, Format.Stereo, [&](int32_t P) {
            Events.Progress(TDspPluginDescriptor::Scanning, P);
            cancelled = Events.Cancelled();
            return !cancelled;
        });
        // Called after a broken pass too, so that each BeginScan that was accepted gets its end.
        const bool ended = FPlugin.EndScan();
        if (!passed || !ended) {
            // Both cases return Cancelled; FStopped tells a stop by the plug-in from one by the
            // user.
            FStopped = !cancelled;
            return TFilterRunResult::Cancelled;
        }
        if (Events.Cancelled())
            return TFilterRunResult::Cancelled;
    }
    if (!FPlugin.BeginProcess(Format.Frequency, Format.Stereo, length)) {
        // The end is told all the same, so the plug-in can let go of what a
        // start that failed half-way took.
        FPlugin.EndProcess();
        return TFilterRunResult::Failed;
    }
    Events.Progress(restart, Start);
    TDspPluginEngine engine(FPlugin);
    TFilterRangeRun run(engine, Format);
    run.BlockFrames = DspPluginBlockFrames;
    run.SingleFramesPastEnd = true;
    run.OnProgress = [&](int32_t P) { Events.Progress(TDspPluginDescriptor::Processing, P); };
    // A block the plug-in answered with 0 ends the run by the same way as the user's cancel.
    run.OnCancelQuery = [&] { return Events.Cancelled() || engine.Stopped(); };
    TFilterRunResult result = run.Run(Store, Start, End);
    FModified = run.Modified();
    FStopped = engine.Stopped();
    // EndProcess is called whatever the result, but its refusal only turns Done into Failed; a
    // cancelled run stays cancelled.
    if (!FPlugin.EndProcess() && result == TFilterRunResult::Done)
        result = TFilterRunResult::Failed;
    return result;
}
