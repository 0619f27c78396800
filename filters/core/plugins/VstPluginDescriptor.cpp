/*
 * Makes a loaded VST plug-in usable as a filter, both for live streams and for runs over a stored
 * range. The descriptor keeps the file's path and loads a fresh instance for each job or real-time
 * processor it hands out, applying the chosen program. The processor brackets its stream with
 * begin and end calls on that instance, while the job sets the format, runs the range and then
 * finishes the plug-in.
 */
#include "filters/core/plugins/VstPluginDescriptor.h"

#include "filters/core/framework/FilterRangeRun.h"
#include "filters/core/framework/RealTimeProcessor.h"
#include "filters/core/plugins/VstPluginFilter.h"

namespace {

// An instance of the plug-in as a real-time processor: a reset suspends the
// stream that runs and resumes for the next one.
class TVstPluginProcessor final : public TRealTimeProcessor {
public:
    // Plugin must not be null, as the methods use it unchecked; NewRealTime returns before this
    // point when loading fails.
    explicit TVstPluginProcessor(std::unique_ptr<TVstPluginFilter> Plugin) : FPlugin(std::move(Plugin)) {}
    // Ends a stream still running while the plug-in instance exists; members are destroyed only
    // after this body.
    ~TVstPluginProcessor() override { End(); }

    void SetFrequency(int Rate) override
    {
        // The base goes first, because the plug-in is given the rate the base then reports rather
        // than the raw argument.
        TRealTimeProcessor::SetFrequency(Rate);
        FPlugin->SetFrequency(Frequency());
    }
    void SetStereo(bool Value) override
    {
        TRealTimeProcessor::SetStereo(Value);
        FPlugin->SetStereo(Value);
    }
    // Ending first keeps begin and end paired when a reset arrives in the middle of a stream.
    void ResetState() override
    {
        End();
        FPlugin->BeginProcess();
        FRunning = true;
    }
    void ProcessStereo(TStereoFrame *Frames, int Count) override
    {
        // Starts the stream on the first block if nobody called ResetState, also after EndStream,
        // so the plug-in is never given samples before BeginProcess.
        if (!FRunning)
            ResetState();
        FPlugin->ProcessBlock(Frames, Count);
    }
    void ProcessMono(float *Samples, int Count) override
    {
        if (!FRunning)
            ResetState();
        FPlugin->ProcessMono(Samples, Count);
    }
    void EndStream() override { End(); }
    int GetSampleDelay() const override { return FPlugin->GetSampleDelay(); }
    TVstPluginFilter &Instance() { return *FPlugin; }

private:
    // May be called repeatedly: the flag lets EndProcess through once for each BeginProcess.
    void End()
    {
        if (FRunning)
            FPlugin->EndProcess();
        FRunning = false;
    }

    std::unique_ptr<TVstPluginFilter> FPlugin;
    bool FRunning = false;
};

} // namespace

// Gives null for a processor of another kind. The instance remains owned by the processor, so the
// pointer must not outlive it.
TVstPluginFilter *VstPluginInstance(TRealTimeProcessor &Processor)
{
    auto *vst = dynamic_cast<TVstPluginProcessor *>(&Processor);
    return vst ? &vst->Instance() : nullptr;
}

// The names base has to be constructed before the descriptor base, which takes a pointer into its
// IdText.
TVstPluginDescriptor::TVstPluginDescriptor(QByteArray Id, const QString &Path, const QString &Name)
    : TVstPluginNames{std::move(Id)}
    , TFilterDescriptorOf({TVstPluginNames::IdText.constData(), TFilterCategory::Effect, "", "klsgeneral.txr",
                           {"Processing"}, false, true})
    , FPath(Path)
    , FName(Name)
{
}

std::unique_ptr<TVstPluginDescriptor> TVstPluginDescriptor::Create(const QString &Path, QString *Error)
{
    // A temporary instance, loaded to prove that the file works and to read its names; it goes
    // away on return, and Open loads the plug-in again.
    TVstPluginFilter plugin;
    if (!plugin.LoadPlugin(Path)) {
        if (Error)
            *Error = plugin.LoadError();
        return nullptr;
    }
    return std::unique_ptr<TVstPluginDescriptor>(
        new TVstPluginDescriptor(plugin.GetShortName().toUtf8(), Path, plugin.GetName()));
}

QString TVstPluginDescriptor::LoadProfile(TFilterSetup &, const QString &) const
{
    return QString();
}

std::unique_ptr<TVstPluginFilter> TVstPluginDescriptor::Open(const TVstPluginSettings &Settings) const
{
    auto plugin = std::make_unique<TVstPluginFilter>();
    if (!plugin->LoadPlugin(FPath))
        return nullptr;
    // A negative program means no choice, and the plug-in keeps the one it starts with.
    if (Settings.Program >= 0)
        plugin->SetProgram(Settings.Program);
    return plugin;
}

std::unique_ptr<TFilterJob> TVstPluginDescriptor::NewJob(const TVstPluginSettings &Settings) const
{
    // Open may give null here. The job is made all the same and reports Failed from Execute,
    // whereas NewRealTime returns null at once.
    return std::make_unique<TVstPluginJob>(Open(Settings));
}

std::unique_ptr<TRealTimeProcessor> TVstPluginDescriptor::NewRealTime(const TVstPluginSettings &Settings) const
{
    std::unique_ptr<TVstPluginFilter> plugin = Open(Settings);
    if (!plugin)
        return nullptr;
    return std::make_unique<TVstPluginProcessor>(std::move(plugin));
}

// FPlugin is taken from FOwned, as Plugin is empty once moved from; FOwned must therefore be
// initialised first.
TVstPluginJob::TVstPluginJob(std::unique_ptr<TVstPluginFilter> Plugin)
    : FOwned(std::move(Plugin))
    , FPlugin(FOwned.get())
{
}

// Borrows the instance: FOwned stays empty, and the caller must keep the plug-in alive as long as
// the job.
TVstPluginJob::TVstPluginJob(TVstPluginFilter &Plugin)
    : FPlugin(&Plugin)
{
}

TVstPluginJob::~TVstPluginJob() = default;

TFilterRunResult TVstPluginJob::Execute(TWavTmp &Store, int32_t Start, int32_t End, const TFilterFormat &Format,
                                        const TFilterJobEvents &Events)
{
    // Cleared before the early return, so a failed start does not show the result of an earlier
    // run.
    FModified = false;
    if (!FPlugin || FPlugin->Handle() <= 0)
        return TFilterRunResult::Failed;
    // The format is set before the range run is built on the plug-in, so that it works with the
    // right channels and rate.
    FPlugin->SetStereo(Format.Stereo);
    FPlugin->SetFrequency(Format.Frequency);
    TFilterRangeRun run(*FPlugin, Format);
    run.BlockFrames = TVstPluginFilter::OfflineBlockFrames;
    run.SingleFramesPastEnd = true;
    run.OnProgress = [&](int32_t P) { Events.Progress(0, P); };
    run.OnCancelQuery = [&] { return Events.Cancelled(); };
    const TFilterRunResult result = run.Run(Store, Start, End);
    FModified = run.Modified();
    // Reached whatever result Run returned, cancelled or failed runs included.
    FPlugin->Finish();
    return result;
}
