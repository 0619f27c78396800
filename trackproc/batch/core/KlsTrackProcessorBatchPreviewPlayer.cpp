/*
 * Plays short excerpts of a list of files in an endless round, as a pull chain driven by Tick. The
 * player asks the reader for a block, converts it to the output rate and writes it until the
 * device refuses; the reader moves itself to the next span, track or file when a block ends the
 * current one. Display changes go through Queue, stamped with the output frames written so far,
 * and ApplyPlayed hands them out once the device position reaches that stamp. Start must succeed
 * before Tick does any playing, and Stop resets both halves.
 */
#include "trackproc/batch/core/KlsTrackProcessorBatchPreviewPlayer.h"

#include "devices/core/WavIOFactory.h"
#include "devices/core/WavOut.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchPreviewFile.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormData.h"
#include "wavedata/core/dsp/WavResample.h"
#include "wavedata/core/formats/WavFile.h"

#include <algorithm>
#include <cmath>
#include <mutex>

// The reader: which span of which file, and the blocks of it.

TTrackProcessorBatchPreviewReader::TTrackProcessorBatchPreviewReader() = default;
TTrackProcessorBatchPreviewReader::~TTrackProcessorBatchPreviewReader() = default;

// FFileIndex is -1 before Begin and after End; the null returned then lets End and MoveToFile skip
// the release.
TTrackProcessorBatchPreviewFile *TTrackProcessorBatchPreviewReader::FileAt(int Index) const
{
    return Index >= 0 && Index < int(FFiles.size()) ? FFiles[size_t(Index)] : nullptr;
}

double TTrackProcessorBatchPreviewReader::FadeGain(int K, int N, double FromDb, double ToDb)
{
    // K runs from 0 to N - 1, so a fade starts exactly at FromDb and stops one step short of ToDb.
    // Halfway from -90.46 to 0 the level is -45.23 dB, a gain of about 0.0055. N = 0 gives ToDb
    // instead of a division by zero.
    const double db = N > 0 ? FromDb + double(K) / N * (ToDb - FromDb) : ToDb;
    return std::pow(10.0, db / 20.0);
}

void TTrackProcessorBatchPreviewReader::Queue(int Control, int Value)
{
    if (OnQueue)
        OnQueue(Control, Value);
}

int32_t TTrackProcessorBatchPreviewReader::SpanFrames() const
{
    // Counted in source frames, so FRatio must already belong to the current file. For 10 seconds
    // at 48000 Hz without speed correction this is 10 x 44100 x 48000 / 44100 = 480000.
    return int32_t(std::lrint(PlaySeconds * double(OutputRate) * FRatio));
}

bool TTrackProcessorBatchPreviewReader::Begin()
{
    // End sets FFileIndex to -1, which makes MoveToFile(-1) land on file 0.
    End();
    FSilence = 0;
    if (FFiles.empty() || !MoveToFile(-1))
        return false;
    // A fifth of a second, 8820 frames at 44100 Hz. Later files keep this length whatever their
    // rate, since only Begin sets it.
    FBlockLength = std::max(2, FSampleRate / 5);
    FBlock.assign(size_t(FBlockLength), TStereoFrame{0, 0});
    return true;
}

void TTrackProcessorBatchPreviewReader::End()
{
    if (TTrackProcessorBatchPreviewFile *f = File())
        f->Release();
    FFileIndex = -1;
    FTrackIndex = 0;
    FSilence = 0;
}

bool TTrackProcessorBatchPreviewReader::MoveToFile(int Index)
{
    if (TTrackProcessorBatchPreviewFile *f = File())
        f->Release();
    FTrackIndex = 0;
    Queue(pcStartGauge, 0);
    Queue(pcStopGauge, 0);
    FSegment.Gauge = pcStartGauge;
    if (FFiles.empty())
        return false;
    int next = Index < 0 ? FFileIndex + 1 : Index;
    if (next < 0 || next >= int(FFiles.size()))
        next = 0; // it plays until closed
    FFileIndex = next;
    Queue(pcBatchList, next);
    TTrackProcessorBatchPreviewFile *f = FFiles[size_t(next)];
    // The file is closed before it is opened again, even if it was not the current one.
    f->Release();
    if (!f->Reopen())
        return false;
    TTrackProcessorBatchWaveFormData *data = f->WaveFormData();
    int64_t frames = 0;
    {
        std::lock_guard<std::mutex> lock(data->LoaderMutex());
        if (!data->Loader)
            return false;
        FSampleRate = std::max(1, int(data->Loader->Frequency()));
        frames = data->Loader->NumSamples();
    }
    // Set before any span starts, because SpanFrames depends on it.
    FRatio = f->SpeedRatio() * FSampleRate / OutputRate;
    if (OnRatioChanged)
        OnRatioChanged();
    Queue(pcRefill, next);
    if (f->TrackCount() > 0)
        return StartTrack(0);
    // Without tracks only the beginning of the file is played. The last frame is frames - 1, and
    // an empty file gets the span 0 to 0.
    StartSpan(-1, 0, int32_t(std::min<int64_t>(SpanFrames(), std::max<int64_t>(0, frames - 1))), pcStartGauge);
    return true;
}

bool TTrackProcessorBatchPreviewReader::StartTrack(int Track)
{
    TTrackProcessorBatchPreviewFile *f = File();
    FTrackIndex = Track;
    const int32_t start = f->TrackStart(Track);
    StartSpan(Track, start, std::min<int32_t>(start + SpanFrames(), f->TrackStop(Track)), pcStartGauge);
    return true;
}

void TTrackProcessorBatchPreviewReader::StartSpan(int Track, int32_t Start, int32_t End, int Gauge)
{
    FSegment = {FFileIndex, Track, Start, End, Gauge};
    FReadPosition = Start;
    FLastPercent = -1;
    if (OnSegment)
        OnSegment(FSegment);
}

bool TTrackProcessorBatchPreviewReader::MoveToSegment(int Index)
{
    // One second at the rate of the file current on entry; FillBlock delivers it before the new
    // span's first frames.
    FSilence = FSampleRate;
    TTrackProcessorBatchPreviewFile *f = File();
    if (!f)
        return MoveToFile(-1);
    const int count = f->TrackCount();
    if (Index < 0 && FTrackIndex < count) {
        const int32_t start = f->TrackStart(FTrackIndex);
        const int32_t stop = f->TrackStop(FTrackIndex);
        const int32_t x = SpanFrames();
        // The start span just ended and the end span lies beyond it.
        if (FReadPosition >= start + x && stop - x > FReadPosition) {
            StartSpan(FTrackIndex, stop - x, stop, pcStopGauge);
            return true;
        }
    }
    Queue(pcStartGauge, 0);
    Queue(pcStopGauge, 0);
    FSegment.Gauge = pcStartGauge;
    const int next = Index < 0 ? FTrackIndex + 1 : Index;
    if (next >= 0 && next < count) {
        Queue(pcTrackList, next);
        return StartTrack(next);
    }
    return MoveToFile(-1);
}

bool TTrackProcessorBatchPreviewReader::FillBlock()
{
    TStereoFrame *block = FBlock.data();
    if (FSilence > 0) {
        std::fill(FBlock.begin(), FBlock.end(), TStereoFrame{0, 0});
        FBlockFrames = FBlockLength;
        // This may go below zero, since silence is given in whole blocks.
        FSilence -= FBlockLength;
        return true;
    }
    const bool fadeIn = FReadPosition == FSegment.Start;
    const bool fadeOut = FSegment.End - FBlockLength <= FReadPosition;
    // The block before the last is shortened so that the last one starts a full block before End.
    // For a span from 0 to 20000 and blocks of 8820, the reads are 8820, 2360 and 8820 frames.
    int count = FBlockLength;
    // One whole block stays for the fade at the end.
    if (!fadeOut && FSegment.End - FBlockLength - FReadPosition < count)
        count = FSegment.End - FBlockLength - FReadPosition;
    count = std::max(count, 2);
    TTrackProcessorBatchPreviewFile *f = File();
    int got = f ? f->WaveFormData()->ReadAt(FReadPosition, block, count) : 0;
    if (got <= 0) {
        if (OnEndOfData)
            OnEndOfData();
        std::fill(FBlock.begin(), FBlock.end(), TStereoFrame{0, 0});
        // The silent block still advances the position, so a span reaching beyond the data comes
        // to its end and the next one is chosen.
        got = FBlockLength;
    }
    FReadPosition += got;
    FBlockFrames = got;
    if (fadeIn || fadeOut) {
        // A block that both begins and ends a span is faded in.
        const double from = fadeIn ? FadeFloorDb : 0.0;
        const double to = fadeIn ? 0.0 : FadeFloorDb;
        for (int k = 0; k < got; ++k) {
            const float g = float(FadeGain(k, got, from, to));
            block[k].Left *= g;
            block[k].Right *= g;
        }
    }
    if (FSegment.End > FSegment.Start) {
        const int percent = int(std::lrint(double(FReadPosition - FSegment.Start) /
                                           double(FSegment.End - FSegment.Start) * 100.0));
        // Queued only on a change, which keeps the ring from filling with equal values.
        if (percent != FLastPercent) {
            FLastPercent = percent;
            Queue(FSegment.Gauge, std::clamp(percent, 0, 100));
        }
    }
    // The faded block in FBlock stays valid and is still to be played; only the reader's position,
    // and perhaps its file, has moved on.
    if (fadeOut)
        return MoveToSegment(-1);
    return true;
}

// The player: the output converter, the device and the held-back events.

TTrackProcessorBatchPreviewPlayer::TTrackProcessorBatchPreviewPlayer() : FOutput(size_t(OutputFrames) + 16) {}

TTrackProcessorBatchPreviewPlayer::~TTrackProcessorBatchPreviewPlayer()
{
    // This releases the reader's current file, so the files given to SetFiles must outlive the
    // player.
    Stop();
}

bool TTrackProcessorBatchPreviewPlayer::Running() const
{
    return FOut && FOut->Start();
}

void TTrackProcessorBatchPreviewPlayer::Queue(int Control, int Value)
{
    // A full ring gives its oldest entry out early rather than lose it.
    if (FEvents.size() >= size_t(QueueSize)) {
        const TEvent e = FEvents.front();
        FEvents.pop_front();
        Apply(e);
    }
    // FFramesWritten only grows during a run, so the queue stays sorted by Frame and ApplyPlayed
    // can stop at the first entry not yet due.
    FEvents.push_back({FFramesWritten, Value, Control});
}

void TTrackProcessorBatchPreviewPlayer::QueueClick(int Control, int Line)
{
    Queue(Control, Line | ClickBit);
}

void TTrackProcessorBatchPreviewPlayer::Apply(const TEvent &E)
{
    if (E.Value & ClickBit) {
        if (OnClick)
            OnClick(E.Control, E.Value & ~ClickBit);
    } else if (OnApply) {
        OnApply(E.Control, E.Value);
    }
}

void TTrackProcessorBatchPreviewPlayer::ApplyPlayed()
{
    const int64_t played = FOut ? FOut->GetPosition() : INT64_MAX;
    // An applied click may move the reader and queue more: take them one by one.
    while (!FEvents.empty() && FEvents.front().Frame <= played) {
        // Copied and removed before it is applied, because the callback may change the queue.
        const TEvent e = FEvents.front();
        FEvents.pop_front();
        Apply(e);
    }
}

void TTrackProcessorBatchPreviewPlayer::MakeResampler()
{
    FResampler.reset();
    if (Reader.Ratio() == 1.0)
        return;
    FResampler = std::make_unique<TWavResample>();
    FResampler->Stereo = true;
    FResampler->InFrequency = TTrackProcessorBatchPreviewReader::OutputRate;
    // Only the proportion to InFrequency matters. A 48000 Hz file has ratio 1.0884, giving 40517,
    // so 48000 source frames become about 44100.
    FResampler->OutFrequency = int(std::lrint(TTrackProcessorBatchPreviewReader::OutputRate / Reader.Ratio()));
    FResampler->Init();
}

void TTrackProcessorBatchPreviewPlayer::Flush()
{
    if (FOut)
        FOut->Flush();
}

bool TTrackProcessorBatchPreviewPlayer::Start()
{
    Stop();
    if (Reader.FileCount() == 0)
        return false;
    // The callbacks are set before Begin, which already queues the first file's list line and
    // refill.
    Reader.OnQueue = [this](int Control, int Value) { Queue(Control, Value); };
    // The block that ends a file is still to be converted at its ratio.
    Reader.OnRatioChanged = [this] { FRatioChanged = true; };
    Reader.OnEndOfData = [this] { Flush(); };
    if (!Reader.Begin()) {
        Stop();
        return false;
    }
    // The device comes after Begin because its buffer size uses the sample rate of the first file.
    FOut.reset(CreateWavOut(nullptr, DriverMode));
    FOut->SetDevNr(Device);
    FOut->SetWindow(Window);
    FOut->SetFrequency(TTrackProcessorBatchPreviewReader::OutputRate);
    FOut->SetBitsPerSample(16);
    FOut->SetChannels(2);
    FOut->SetBufferSize(Reader.SampleRate() * 4);
    FOut->SetPreProcessLimit(Reader.SampleRate() * 4);
    FOut->SetOpen(true);
    if (FOut->Open())
        FOut->SetStart(true);
    if (!FOut->Open() || !FOut->Start()) {
        Stop();
        return false;
    }
    MakeResampler();
    FRatioChanged = false;
    FState = 0;
    return true;
}

void TTrackProcessorBatchPreviewPlayer::Stop()
{
    // Pending events are dropped, not applied. The frame count restarts at zero together with the
    // next device's position.
    Reader.End();
    FOut.reset();
    FResampler.reset();
    FState = 0;
    FOutputCount = 0;
    FBlockPosition = 0;
    FFramesWritten = 0;
    FEvents.clear();
}

void TTrackProcessorBatchPreviewPlayer::Tick()
{
    // A device that never refuses would keep the loop here: two seconds a tick at most.
    const int64_t limit = FFramesWritten + 2 * TTrackProcessorBatchPreviewReader::OutputRate;
    while (Running() && FFramesWritten < limit) {
        // State 0 fetches a block, 1 converts part of it into FOutput, and 2 writes that; after a
        // write it returns to 1 for the rest of the block.
        switch (FState) {
        case 0:
            // Checked only here, when the previous block has been converted completely, so a
            // file's last block never meets the next file's converter.
            if (FRatioChanged) {
                FRatioChanged = false;
                MakeResampler();
            }
            if (!Reader.FillBlock()) {
                Stop();
                return;
            }
            FBlockPosition = 0;
            FState = 1;
            break;
        case 1: {
            const int frames = Reader.BlockFrames();
            if (FBlockPosition >= frames) {
                FState = 0;
                break;
            }
            const TStereoFrame *block = Reader.Block();
            if (FResampler) {
                // One source frame at a time, stopping at half full, since a frame can yield
                // several at ratios below 1; over 500 places stay free for them.
                while (FOutputCount < OutputFrames / 2 && FBlockPosition < frames)
                    FOutputCount += FResampler->ResampleStereo(block + FBlockPosition++, FOutput.data() + FOutputCount, 1);
            } else {
                const int n = std::min(OutputFrames - FOutputCount, frames - FBlockPosition);
                std::copy(block + FBlockPosition, block + FBlockPosition + n, FOutput.begin() + FOutputCount);
                FOutputCount += n;
                FBlockPosition += n;
            }
            if (FOutputCount > 0)
                FState = 2;
            break;
        }
        default:
            if (FOut->WriteFloat(FOutput.data(), FOutputCount)) {
                FFramesWritten += FOutputCount;
                FOutputCount = 0;
                FState = 1;
                break;
            }
            // The device is full. FState stays at 2, so the next tick offers the same frames
            // again.
            ApplyPlayed();
            return;
        }
    }
    ApplyPlayed();
}
