/*
 * Runs one plug-in step in place: it finds the plug-in, sets its parameters, runs a filter job
 * over the whole store and translates the job's result. The parameters are set before the starting
 * event, so the listener sees the plug-in ready for this step.
 */
#include "editor/core/PreProcessPlugin.h"

#include "filters/core/framework/FilterDescriptor.h"
#include "filters/core/framework/FilterJob.h"
#include "filters/core/framework/RealTimeProcessor.h"
#include "filters/core/plugins/DspPlugin.h"
#include "filters/core/plugins/DspPluginDescriptor.h"
#include "filters/core/plugins/PluginDescriptors.h"
#include "wavedata/core/store/WavTmp.h"

#include <QString>

#include <memory>

namespace {

// The plug-in's parameters.
enum : int {
    // This is a parameter index like the others, not a value; the parameter itself is set to 0
    // before the run and to -1 after it.
    ParRun = -1,
    ParCurve = 11,
    ParVolume = 12,
    ParInverse = 13,
    ParRumble = 14,
};

} // namespace

TPreProcessPluginResult RunPreProcessPluginStep(TWav &Wav, const TWavEditorPreProcessSettings &Settings, bool Inverse,
                                                const TPreProcessPluginEvents &Events)
{
    if (!Wav.Tmp || Wav.NumSamples <= 0)
        return TPreProcessPluginResult::Empty;
    const std::unique_ptr<TDspPluginDescriptor> descriptor = CreateDspPluginDescriptor(QLatin1String(RiaaPluginName));
    if (!descriptor)
        return TPreProcessPluginResult::Missing;
    const TDspPlugin &plugin = descriptor->Plugin();
    // An equalisation of type 0 also sends curve 0, so ParInverse is what tells the two steps
    // apart.
    const int curve = Inverse ? 0 : Settings.EqualizationType;
    plugin.SetParameter(ParRun, 0);
    plugin.SetParameter(ParCurve, curve);
    plugin.SetParameter(ParVolume, Inverse ? Settings.iRIAAvolume : Settings.EqualizationVolume);
    plugin.SetParameter(ParInverse, Inverse ? 1 : 0);
    plugin.SetParameter(ParRumble, !Inverse && Settings.EqualizationRumbleFilter ? 1 : 0);

    // The plug-in reads the rest of its settings from its own ini.
    const std::unique_ptr<TFilterSetup> setup = descriptor->NewSetup();
    setup->LoadProfile(QString());
    TFilterFormat format;
    format.Frequency = Wav.Frequency;
    format.Stereo = Wav.Stereo;
    // The job takes the last frame inclusively: 1000 samples give 999.
    const int32_t end = Wav.NumSamples - 1;
    TFilterJobEvents events;
    events.OnProgress = [&](int, int32_t Position) {
        if (Events.OnProgress)
            Events.OnProgress(Position, end);
    };
    events.OnCancelQuery = [&] { return Events.OnCancelQuery && Events.OnCancelQuery(); };
    if (Events.OnStarting)
        Events.OnStarting(plugin, curve);
    bool modified = false;
    const TFilterRunResult result = setup->Run(*Wav.Tmp, 0, end, format, events, modified);
    // Both early returns come before ParRun is set to 0, so each result of the run passes through
    // this line.
    plugin.SetParameter(ParRun, -1);
    // Done after a cancelled or failed run too, since the job works on the store itself.
    Wav.Tmp->Flush();
    // A plug-in that stops the run cancels it, as the user's cancel does.
    switch (result) {
    case TFilterRunResult::Done: return TPreProcessPluginResult::Done;
    case TFilterRunResult::Failed: return TPreProcessPluginResult::Failed;
    default: return TPreProcessPluginResult::Cancelled;
    }
}
