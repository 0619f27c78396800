/*
 * Finds clicks and pops in a range of frames, repairs each one in the range itself and, on
 * request, leaves the removed signal there instead of the repaired audio. Process sets up one scan
 * for pops and one for clicks; ScanStep moves a scan on by a frame, asks the channel's detector
 * and hands what it finds to RepairEvent, which may ask the user before writing. Both scans share
 * the range, the repair buffer, the cancel flag and the extraction delay. The range and event
 * pointers are set only while Process runs, so the scanning methods may be called only from inside
 * it.
 */
#include "filters/core/restoration/ClickFilterEngine.h"

#include "filters/core/framework/FilterJobPrompt.h"
#include "filters/core/framework/FilterRangeRun.h"
#include "filters/core/restoration/FrameRange.h"
#include "foundation/core/config/SettingsKeys.h"

#include <algorithm>
#include <cmath>

namespace {

using S = TClickFilterSettings;

// Load and Save both go through this one table, so a setting added here is both read and written.
// The two levels carry limits and a step; the switches need none.
const TSettingsKey<S> ClickKeys[] = {
    {"ClickLevel", &S::ClickLevel, S::LevelMin, S::LevelMax, S::LevelStep},
    {"PopLevel", &S::PopLevel, S::LevelMin, S::LevelMax, S::LevelStep},
    {"ClickDetect", &S::ClickDetect},
    {"PopDetect", &S::PopDetect},
    {"MultiPass", &S::MultiPass},
    {"Query", &S::Query},
    {"ExtractClicks", &S::ExtractClicks},
};

} // namespace

std::span<const TSettingsKey<S>> TClickFilterSettings::Keys()
{
    return ClickKeys;
}

void TClickFilterSettings::Load(TCustomIniFile &Ini, const QString &SectionName)
{
    LoadSettingsKeys(Ini, SectionName, *this, Keys());
}

void TClickFilterSettings::Save(TCustomIniFile &Ini, const QString &SectionName) const
{
    SaveSettingsKeys(Ini, SectionName, *this, Keys());
}

TClickFilterEngine::TClickFilterEngine()
{
    // Puts the default levels into the detectors, so that they agree with FSettings before anyone
    // calls SetSettings.
    SetSettings(FSettings);
}

TClickFilterEngine::~TClickFilterEngine() = default;

void TClickFilterEngine::SetFrequency(int Hz)
{
    // A rate of zero or less is ignored and the previous one stays in force.
    if (Hz <= 0)
        return;
    FFrequency = Hz;
    for (int c = 0; c < 2; ++c) {
        FClickDetectors[c].SetFrequency(Hz);
        FPopDetectors[c].SetFrequency(Hz);
    }
    FRepair.SetFrequency(Hz);
}

void TClickFilterEngine::BindPrompt(TFilterJobPrompt &Prompt)
{
    // The three callbacks hold a reference to Prompt, so it must outlive every run made with them.
    OnQuery = [&Prompt](const TClickEvent &Event) { return Prompt.AskClick(Event); };
    OnStatus = [&Prompt] { Prompt.ClickStatusChanged(); };
    OnPlot = [&Prompt] { Prompt.ClickRepaired(); };
}

void TClickFilterEngine::SetSettings(const TClickFilterSettings &Settings)
{
    // Changing FSettings alone would leave the detectors at their old thresholds; new levels have
    // to come through here.
    FSettings = Settings;
    for (int c = 0; c < 2; ++c) {
        FClickDetectors[c].SetThreshold(Settings.ClickLevel);
        FPopDetectors[c].SetThreshold(Settings.PopLevel);
    }
}

TVirtualClickDetector &TClickFilterEngine::Detector(bool Pops, int Channel)
{
    if (Pops)
        return FPopDetectors[Channel & 1];
    return FClickDetectors[Channel & 1];
}

int TClickFilterEngine::BufferSize(bool Pop) const
{
    // The length of the window RepairEvent reads, repairs and writes back; its limits for the
    // repaired stretch are fractions of this size.
    return Pop ? 4096 : 1024;
}

void TClickFilterEngine::ResetScan(TScan &Scan, bool Pops)
{
    const int32_t start = FRange->Start();
    Scan.Pops = Pops;
    for (int c = 0; c < 2; ++c) {
        Detector(Pops, c).Reset(start);
        // -1 lies before any frame, so the first event passes the checks against earlier ones.
        Scan.LastEnd[c] = Scan.LastStart[c] = Scan.LastEventEnd[c] = -1;
        Scan.Repeats[c] = 0;
    }
    // Restart remembers where the last rewind went, and RewindAt is the position after which the
    // next one happens, -1 while none is pending.
    Scan.Pos = Scan.Restart = start;
    Scan.RewindAt = -1;
    Scan.Reader = std::make_unique<TFrameReader>(*FRange);
}

TRangeFilterResult TClickFilterEngine::Process(TFrameRange &Range, const TFilterFormat &Format,
                                               const TRangeFilterEvents &Events)
{
    FRange = &Range;
    FFormat = Format;
    // Has to come before the scans are reset and popLead is worked out, as the detectors' delay is
    // read after it.
    SetFrequency(Format.Frequency);
    // The processed channels as the filter form counts them.
    FFirstProcessed = Format.Stereo && !Format.Channel[0] ? 1 : 0;
    // In a stereo document with neither channel chosen the first is 1 and the last 0, so the
    // channel loops do nothing; a mono document gives 0 and 0.
    FLastProcessed = Format.Stereo && Format.Channel[1] ? 1 : 0;
    FEvents = &Events;
    FCancelled = false;
    FAnswerAll = false;
    const int32_t start = Range.Start(), end = Range.End();

    // The next frame to go into the extraction delay. It only grows, so a scan that rewinds does
    // not feed a frame twice.
    FExtractCount = start;
    FExtracting = FSettings.ExtractClicks;
    if (FExtracting) {
        // Three seconds, 132300 frames at 44100 Hz: a frame must have all its repairs behind it
        // before the difference is written over it.
        FExtractDelay = FFrequency * 3;
        for (int c = 0; c < 2; ++c) {
            FExtractFifos[c].SetSize(FExtractDelay);
            FExtractFifos[c].Clear();
        }
    }

    FRepairedAny = false;
    FExtractChanged = false;
    FClickCount = FPopCount = 0;
    FLastPosition = 0;
    FLastChannel = 0;
    FStatusDirty = false;
    // Keeps progress from running backwards when a scan rewinds.
    FFurthest = start;
    ResetScan(FClickScan, false);
    ResetScan(FPopScan, true);
    FPlot.Valid = false;

    const bool clicks = FSettings.ClickDetect, pops = FSettings.PopDetect;
    if (!Events.Cancelled() && end >= start) {
        // The clicks trail the pops by three pop delays, so pops are
        // repaired first.
        const int32_t popLead = int32_t(std::lrint(FPopDetectors[0].GetDelay() * 3.0));
        if (pops) {
            TProgressSteps steps;
            while (!FCancelled && ScanStep(FPopScan, end)) {
                if (!steps.Due())
                    continue;
                if (Checkpoint())
                    break;
                if (!clicks)
                    continue;
                TProgressSteps clickSteps;
                while (!FCancelled && ScanStep(FClickScan, FPopScan.Pos - popLead)) {
                    if (clickSteps.Due() && Checkpoint())
                        break;
                }
            }
        }
        // Takes the clicks through the stretch they still trail by, or through the whole range
        // when pops are not searched for.
        if (clicks && !FCancelled) {
            TProgressSteps steps;
            while (!FCancelled && ScanStep(FClickScan, end)) {
                if (steps.Due() && Checkpoint())
                    break;
            }
        }
        // Reports the last status and the final position; a cancel noticed here still makes the
        // run count as cancelled.
        if (!FCancelled)
            Checkpoint();
    }

    if (FExtracting) {
        // After a cancel only the frames that were scanned have their values
        // before repair.
        int32_t upTo = end;
        // Pos is the frame to be read next, so the last one scanned is Pos - 1; the scan that is
        // further behind decides.
        if (FCancelled) {
            if (clicks)
                upTo = std::min(upTo, FClickScan.Pos - 1);
            if (pops)
                upTo = std::min(upTo, FPopScan.Pos - 1);
        }
        FlushExtraction(upTo);
        for (TSingleFifo &fifo : FExtractFifos)
            fifo.SetSize(0);
    }
    // The readers were made over the range, so they go before the range is let go.
    FClickScan.Reader.reset();
    FPopScan.Reader.reset();

    FRange = nullptr;
    FEvents = nullptr;
    // Extracting replaces the audio with what was removed, which changes it
    // even where nothing was repaired.
    return RangeFilterResult(Range, !FCancelled, FRepairedAny || FExtractChanged);
}

bool TClickFilterEngine::Checkpoint()
{
    if (FStatusDirty && OnStatus)
        OnStatus();
    FStatusDirty = false;
    // A finished scan stands one past the end, hence the limit to the range's end below.
    FFurthest = std::max({FFurthest, FClickScan.Pos, FPopScan.Pos});
    FEvents->Progress(FExtracting ? ClickStageExtracting : ClickStageRemoving, std::min(FFurthest, FRange->End()));
    if (FEvents->Cancelled())
        FCancelled = true;
    return FCancelled;
}

bool TClickFilterEngine::ScanStep(TScan &Scan, int32_t Limit)
{
    if (Scan.Pos > Limit)
        return false;
    const TStereoFrame frame = Scan.Reader->Frame(Scan.Pos);
    // The scan that gets to a frame first feeds it, before this step can repair it, so the delay
    // holds the value from before that repair.
    if (FExtracting && FExtractCount <= Scan.Pos)
        Feed(frame);

    int32_t minPeak = -1;
    for (int c = FFirstProcessed; c <= FLastProcessed; ++c) {
        if (!FFormat.Processes(c))
            continue;
        TVirtualClickDetector &detector = Detector(Scan.Pops, c);
        if (!detector.Detect(ChannelSample(frame, c)))
            continue;
        const int32_t start = detector.EventStart(), peak = detector.PeakPos(), end = detector.EventEnd();
        // The peak lies in a stretch already repaired in this pass, so the detector is reporting
        // the same event again.
        if (peak <= Scan.LastEnd[c])
            continue;
        // LastStart and LastEventEnd survive a rewind, unlike LastEnd, so repeats are counted
        // across passes. A place is repaired once and then up to three times more; the fourth
        // repeat is skipped, which keeps a stubborn event from holding the scan there.
        if (FSettings.MultiPass) {
            if (peak >= Scan.LastStart[c] && peak <= Scan.LastEventEnd[c])
                ++Scan.Repeats[c];
            else
                Scan.Repeats[c] = 0;
            if (Scan.Repeats[c] > 3)
                continue;
        }
        if (RepairEvent(c, start, peak, end, Scan.Pops)) {
            Scan.LastStart[c] = start;
            Scan.LastEventEnd[c] = end;
            Scan.LastEnd[c] = end;
            minPeak = minPeak < 0 ? peak : std::min(minPeak, peak);
        }
    }

    if (FSettings.MultiPass) {
        const int32_t start = FRange->Start(), end = FRange->End();
        // While a rewind is pending, further repairs do not move its target.
        if (minPeak >= 0 && Scan.RewindAt < 0) {
            const int delay = Detector(Scan.Pops, 0).GetDelay();
            const int32_t r = std::max<int32_t>(minPeak - int32_t(std::lrint(delay * 1.5)), start + 1);
            // Each restart has to lie beyond the one before, or the scan could circle. With a
            // delay of 400 and a peak at 10000 it goes back to 9400; if the last restart was
            // already 9400, it takes 9420.
            Scan.Restart = r > Scan.Restart ? r : Scan.Restart + delay / 20;
            // 50 ms later, so that hidden clicks close behind are caught too.
            Scan.RewindAt = std::min(Scan.Pos + FFrequency / 20, end - 2);
        }
        if (Scan.RewindAt >= 0 && Scan.RewindAt < Scan.Pos) {
            Scan.RewindAt = -1;
            Scan.Pos = Scan.Restart;
            for (int c = 0; c < 2; ++c) {
                Scan.LastEnd[c] = -1;
                Detector(Scan.Pops, c).Reset(Scan.Pos);
            }
            // The detectors count from the frame read next.
            return true;
        }
    }
    ++Scan.Pos;
    return true;
}

// Repairs one event in a window around its peak and returns whether the result was written. Events
// the user refuses are counted too, but they leave the audio alone and cause no rewind.
bool TClickFilterEngine::RepairEvent(int C, int32_t Start, int32_t Peak, int32_t End, bool Pop)
{
    if (Pop)
        ++FPopCount;
    else
        ++FClickCount;
    FLastPosition = Peak;
    FLastChannel = C;
    FStatusDirty = true;

    const int size = BufferSize(Pop);
    TClickEvent event;
    event.Channel = C;
    event.Pop = Pop;
    event.Start = Start;
    event.Peak = Peak;
    event.End = End;
    // Puts the peak in the middle of the window: for a click at 10000 the window starts at 9488.
    // Near the start of the document it begins at 0 and the peak lies further left.
    event.BufStart = std::max<int32_t>(0, Peak - size / 2);

    FRepair.SetBufferSize(size);
    FRepair.SetPop(Pop);
    FRepairFrames.resize(size_t(size));
    FRange->Read(event.BufStart, size, FRepairFrames.data());
    float *samples = FRepair.Samples();
    for (int i = 0; i < size; ++i)
        samples[i] = ChannelSample(FRepairFrames[size_t(i)], C);
    // Copied now because the repair works in this same buffer.
    FPlot.Unrepaired.assign(samples, samples + size);

    // Keeps the repair within the middle half, so that untouched samples remain on both sides, and
    // makes it at least 1/64 of the window long: for a click between 256 and 768 and no shorter
    // than 16 samples.
    int a = std::max(int(Start - event.BufStart), size / 4);
    const int b = std::min(int(End - event.BufStart), size * 3 / 4);
    if (b - a < size / 64)
        a = b - size / 64;
    event.Repaired = FRepair.RepairRange(a, b);
    FPlot.Repaired.assign(samples, samples + size);
    FPlot.Valid = true;
    if (OnPlot)
        OnPlot();

    bool accept = true;
    // An answer of All holds for the rest of this run; Process clears it at the next start.
    if (FSettings.Query && OnQuery && !FAnswerAll) {
        if (FStatusDirty && OnStatus)
            OnStatus();
        FStatusDirty = false;
        switch (OnQuery(event)) {
        case TClickAnswer::Yes:
            break;
        case TClickAnswer::All:
            FAnswerAll = true;
            break;
        case TClickAnswer::No:
            accept = false;
            break;
        case TClickAnswer::Cancel:
            accept = false;
            FCancelled = true;
            break;
        }
    }
    if (!accept)
        return false;
    for (int i = 0; i < size; ++i)
        ChannelSample(FRepairFrames[size_t(i)], C) = samples[i];
    // The other channel holds its stored samples still; a mono document
    // repeats the left one on the right.
    TFilterRangeRun::KeepUnselected(FFormat, FRepairFrames.data(), FRepairFrames.data(), size);
    FRange->Write(event.BufStart, size, FRepairFrames.data());
    FRepairedAny = true;
    return true;
}

void TClickFilterEngine::Feed(const TStereoFrame &Frame)
{
    for (int c = FFirstProcessed; c <= FLastProcessed; ++c)
        FExtractFifos[c].Put(ChannelSample(Frame, c));
    ++FExtractCount;
    // The frame fed three seconds ago, repaired by now, minus its value
    // before any repair.
    const int32_t o = FExtractCount - FExtractDelay;
    // Nothing comes out until the delay has filled.
    if (o < FRange->Start())
        return;
    TStereoFrame stored, out;
    FRange->Read(o, 1, &stored);
    out = stored;
    // Get(0) has to be the sample of frame o, put in FExtractDelay - 1 calls before the newest
    // one; the size of the delay and the offset above must change together.
    for (int c = FFirstProcessed; c <= FLastProcessed; ++c)
        ChannelSample(out, c) -= FExtractFifos[c].Get(0);
    TFilterRangeRun::KeepUnselected(FFormat, &stored, &out, 1);
    if (out.Left != stored.Left || out.Right != stored.Right)
        FExtractChanged = true;
    FRange->Write(o, 1, &out);
}

void TClickFilterEngine::FlushExtraction(int32_t UpTo)
{
    // Zero frames push out what still waits in the delay, and the last call writes UpTo itself.
    // With 200001 frames fed, a delay of 132300 and UpTo at 200000, that takes 132299 calls.
    while (FExtractCount - FExtractDelay < UpTo)
        Feed(TStereoFrame{0, 0});
}
