/*
 * Joins the profiler and the reducer into two passes over a wave store. LearnProfile must succeed
 * before Reduce can run, and FLearned carries that fact between them. Settings and Format feed
 * both passes, so Reduce checks that neither the size nor the sample rate has changed since
 * learning.
 */
#include "filters/core/restoration/FFTNoiseFilterRun.h"

#include "wavedata/core/store/WavTmp.h"

void TFFTNoiseFilterRun::SetupProfiler(int32_t StartFrame, int32_t EndFrame)
{
    Settings.Normalize();
    TFFTNoiseProfiler &p = Profiler;
    p.SetSize(Settings.Size);
    p.Stereo = Format.Stereo;
    // Both channels give 0..1, left alone 0..0 and right alone 1..1. With neither, the range is
    // 1..0, which is empty.
    p.FirstChannel = Format.Processes(0) ? 0 : 1;
    p.LastChannel = Format.Processes(1) ? 1 : 0;
    p.SetSampleRate(Format.Frequency);
    p.NoChangeLoFrequency = Settings.NoChangeLoFrequencyEnabled ? Settings.NoChangeLoFrequency : 0;
    p.Interpolate = Settings.InterpolateLoFrequency;
    p.SetInterpolationFrequency(Settings.InterpolationFrequency);
    p.SetProfileLoFrequency(Settings.ProfileLoFrequency);
    p.SetProfileHiFrequency(Settings.ProfileHiFrequency);
    p.StartFrame = StartFrame;
    p.EndFrame = EndFrame;
    p.AvgNoiseProfile = Settings.AvgNoiseProfile;
    p.ReductionFactor = Settings.ReductionFactor;
    p.SetNoiseLimit(Settings.NoiseLimitEnabled ? Settings.NoiseLimit : 0);
    // Must come after SetSize above, since the floor depends on the block size.
    p.SetNoiseMinimum(Settings.NoiseMinimum);
    p.Seed = Seed;
}

bool TFFTNoiseFilterRun::LearnProfile(TWavTmp &Store, int32_t StartFrame, int32_t EndFrame)
{
    // Cleared first, so a failed or cancelled pass cannot leave an older profile usable.
    FLearned = false;
    FErrorText.clear();
    SetupProfiler(StartFrame, EndFrame);
    Profiler.OnRead = [&Store](int32_t Position, int Count, TStereoFrame *Buffer) {
        Store.ReadFrames(Position, Count, Buffer);
    };
    // Cancel is asked between reports, as a dialog's button would be seen.
    auto poll = [this] {
        if (OnCancelQuery && OnCancelQuery())
            Profiler.Abort();
    };
    Profiler.OnProgress = [this, poll](int Phase, int Percent, int ThresholdPercent, int Phases, int Step,
                                       int Channel) {
        if (OnProfileProgress)
            OnProfileProgress(Phase, Percent, ThresholdPercent, Phases, Step, Channel);
        poll();
    };
    Profiler.OnIdle = poll;
    const bool done = Profiler.Execute();
    // The reader holds a reference to Store, which is only known to live for this call, so the
    // handlers are dropped before returning.
    Profiler.OnRead = nullptr;
    Profiler.OnProgress = nullptr;
    Profiler.OnIdle = nullptr;
    switch (Profiler.LastError()) {
    case TNoiseProfileError::None:
        break;
    case TNoiseProfileError::RangeTooShort:
        FErrorText = QStringLiteral("The range is too short to learn the noise from: it needs at least %1 frames.")
                         .arg(Profiler.MinimumFrames());
        break;
    case TNoiseProfileError::NoReader:
    case TNoiseProfileError::Aborted:
        FErrorText = QStringLiteral("The noise profile was not learned: the pass was cancelled.");
        break;
    }
    FLearned = done;
    return done;
}

TFilterRunResult TFFTNoiseFilterRun::Reduce(TWavTmp &Store, int32_t StartFrame, int32_t EndFrame)
{
    FErrorText.clear();
    Settings.Normalize();
    // Settings go in before the profile because SetProfile compares its size with them. A profile
    // learned at 44100 Hz is refused for a 48000 Hz format even when the sizes agree, as its bins
    // stand for other frequencies.
    Reducer.SetSettings(Settings);
    if (!FLearned || !Reducer.SetProfile(Profiler) || Profiler.GetSampleRate() != Format.Frequency) {
        FErrorText = QStringLiteral("No noise profile of this FFT size and sample rate has been learned.");
        return TFilterRunResult::Failed;
    }
    TFilterRangeRun run(Reducer, Format);
    run.OnProgress = OnReduceProgress;
    run.OnCancelQuery = OnCancelQuery;
    return run.Run(Store, StartFrame, EndFrame);
}
