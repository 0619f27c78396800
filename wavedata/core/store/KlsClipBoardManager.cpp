#include "wavedata/core/store/KlsClipBoardManager.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/text/Txtrsc.h"
#include "platform/core/Clock.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

QString KlsGeneralText(const QString &Key)
{
    // Read once per language, not at every step of every edit (each
    // operation names its steps).
    static thread_local TTxtRsc texts;
    texts.SetLanguage(GetProgramLanguage());
    texts.SetFileName(ProgramFolder() + QStringLiteral("klsgeneral.txr"));
    return texts.GetText(Key);
}

namespace {

// The reports of one range operation to its receiver; the operation ends
// with the object.
class TRangeReport {
public:
    explicit TRangeReport(const TRangeProgress &Receiver)
        : FReceiver(Receiver)
        , FLastStep(timeGetTime())
    {
    }
    ~TRangeReport()
    {
        if (FReceiver.OnDone)
            FReceiver.OnDone();
    }
    TRangeReport(const TRangeReport &) = delete;
    TRangeReport &operator=(const TRangeReport &) = delete;

    void Step(const char *CaptionKey, TRangeCancel Cancel)
    {
        if (FReceiver.OnStep)
            FReceiver.OnStep(CaptionKey, Cancel);
    }
    // Reports Percent; true when the receiver asks to cancel.
    bool Progress(int Percent)
    {
        bool cancel = false;
        if (FReceiver.OnProgress)
            FReceiver.OnProgress(Percent, cancel);
        return cancel;
    }
    // True when 20 ms have passed since the last report from a move loop.
    bool Due()
    {
        const quint32 now = timeGetTime();
        if (now - FLastStep < 20)
            return false;
        FLastStep = now;
        return true;
    }

private:
    const TRangeProgress &FReceiver;
    quint32 FLastStep;
};

const char *CaptionKey(bool Redo, bool Undo, const char *UndoKey, const char *PlainKey)
{
    return Redo ? "RedoingData" : Undo ? UndoKey : PlainKey;
}

int Percent(int64_t Done, int64_t Total, int From = 0, int Span = 100)
{
    return From + int(std::lrint(double(Done) * Span / double(std::max<int64_t>(Total, 1))));
}

// Frames move through the cache a block-sized run at a time.
constexpr int Run = WavTmpBlockFrames;

} // namespace

int CutCopyWaveRange(TWav &Wav, TWavTmp *Target, int32_t Start, int32_t Last, bool Copy, bool Remove, bool Undo,
                     bool Redo, bool AllowCancel, const TRangeProgress &Progress)
{
    TWavTmp *store = Wav.Tmp.get();
    const int32_t length = Wav.NumSamples;
    Start = std::max(Start, 0);
    if (Last >= length)
        Last = length - 1;
    if (Last < Start || !store)
        return 0;
    const int32_t count = Last - Start + 1;

    TRangeReport report(Progress);
    if (Copy) {
        report.Step(CaptionKey(Redo, Undo, "SavingUndoData", "CopyToClipBoard"),
                    AllowCancel ? TRangeCancel::Stops : TRangeCancel::Ignored);
        bool cancelled = false;
        bool copied = false;
        if (Target) {
            OpenWaveTempBuffer(Target, nullptr);
            copied = store->CopyRange(Target, Start, Last, nullptr, [&](int percent, bool &cancel) {
                if (report.Progress(percent) && AllowCancel)
                    cancel = cancelled = true;
            });
        }
        if (!copied || cancelled || !Target || Target->Aborted() || store->Aborted())
            return -1;
    }
    if (!Remove)
        return Copy ? count : 0;

    report.Step(CaptionKey(Redo, Undo, "RestoringUndoData", "CutOutSelReg"),
                AllowCancel ? TRangeCancel::Confirm : TRangeCancel::Ignored);
    // The later frames move down as references to their blocks: the cost
    // does not grow with the document.
    const bool removed = !store->Opened() || store->RemoveRange(Start, count);
    if (store->Aborted() || (Target && Target->Aborted()) || !removed)
        return -2; // the store is gone; there is nothing left to keep
    report.Progress(100);
    Wav.NumSamples = length - count;
    store->Truncate(Wav.NumSamples);
    Wav.Modified = true;
    return count;
}

int InsertWaveRange(TWav &Wav, TWavTmp *Source, int32_t SourceStart, int32_t Position, int32_t LastPosition,
                    bool Undo, bool Redo, const TRangeProgress &Progress)
{
    TWavTmp *store = Wav.Tmp.get();
    Position = std::max(Position, 0);
    if (!Source || !store || LastPosition < Position)
        return 0;
    const int32_t length = std::max(Wav.NumSamples, 0);
    const int64_t n = int64_t(LastPosition) - Position + 1;
    const int64_t gap = Position > length ? int64_t(Position) - length : 0;
    // A store holds frame indexes up to INT32_MAX; the tail must not fall off.
    if (int64_t(length) + n + gap > int64_t(INT32_MAX))
        return 0;

    TRangeReport report(Progress);
    const int half = Undo ? 50 : 100;
    if (Position < length) {
        report.Step(CaptionKey(Redo, Undo, "RestoringUndoData", "InsertSpace"), TRangeCancel::Ignored);
        report.Progress(half);
    }
    // The gap before a position beyond the end is silence, not whatever an
    // earlier edit left in the store there.
    if (gap > 0)
        store->ReplaceRange(length, nullptr, 0, int32_t(gap));
    report.Step(CaptionKey(Redo, Undo, "RestoringUndoData", "PasteData"), TRangeCancel::Ignored);
    const int32_t sourceStart = int32_t(std::min<int64_t>(std::max(SourceStart, 0), INT32_MAX));
    if (Wav.Stereo) {
        // The frames go in as references to the source's blocks.
        store->InsertRange(Position, Source, sourceStart, int32_t(n));
    } else {
        // A mono document takes the mean of each frame's channels: the
        // place is made first, then filled.
        store->InsertRange(Position, nullptr, 0, int32_t(n));
        std::vector<TStereoFrame> buffer(Run);
        for (int64_t done = 0; done < n;) {
            const int run = int(std::min<int64_t>(Run, n - done));
            Source->ReadFrames(int32_t(std::min<int64_t>(sourceStart + done, INT32_MAX)), run, buffer.data());
            for (int i = 0; i < run; ++i) {
                const float mean = (buffer[size_t(i)].Left + buffer[size_t(i)].Right) * 0.5f;
                buffer[size_t(i)] = {mean, mean};
            }
            store->WriteFrames(int32_t(Position + done), run, buffer.data());
            done += run;
            if (report.Due())
                report.Progress(Percent(done, n, 100 - half, half));
        }
    }
    report.Progress(100);
    Wav.NumSamples = int32_t(int64_t(length) + n + gap);
    Wav.Modified = true;
    return int(n + gap);
}

int RestoreWaveRange(TWav &Wav, TWavTmp *Source, int32_t Start, int32_t Last, bool Redo,
                     const TRangeProgress &Progress)
{
    TWavTmp *store = Wav.Tmp.get();
    if (!Source || !store || Last < Start)
        return 0;
    TRangeReport report(Progress);
    report.Step(Redo ? "RedoingData" : "RestoringUndoData", TRangeCancel::Ignored);
    const int64_t n = int64_t(Last) - Start + 1;
    store->ReplaceRange(Start, Source, 0, int32_t(n));
    report.Progress(100);
    return int(n);
}

// ---------------------------------------------------------------------------
// TKlsClipBoard

TKlsClipBoard::TKlsClipBoard(QObject *AOwner)
    : QObject(AOwner)
    , FBuffer(new TWavTmp(this))
{
}

void TKlsClipBoard::Clear()
{
    FBuffer->Close();
    FCount = 0;
}

int TKlsClipBoard::Take(TWav &Wav, int32_t Start, int32_t Last, bool Remove)
{
    const int result = CutCopyWaveRange(Wav, FBuffer, Start, Last, true, Remove, false, false, true, FProgress);
    FFrequency = Wav.Frequency;
    FBitsPerSample = Wav.BitsPerSample;
    FStereo = Wav.Stereo;
    FCount = std::max(result, 0);
    return result;
}

int TKlsClipBoard::Copy(TWav &Wav, int32_t Start, int32_t Last)
{
    return Take(Wav, Start, Last, false);
}

int TKlsClipBoard::Cut(TWav &Wav, int32_t Start, int32_t Last)
{
    return Take(Wav, Start, Last, true);
}

int TKlsClipBoard::Delete(TWav &Wav, int32_t Start, int32_t Last)
{
    return CutCopyWaveRange(Wav, nullptr, Start, Last, false, true, false, false, true, FProgress);
}

int TKlsClipBoard::Paste(TWav &Wav, int32_t Position)
{
    if (FCount <= 0)
        return 0;
    if (Wav.NumSamples <= 0) {
        Wav.Frequency = FFrequency;
        Wav.BitsPerSample = FBitsPerSample;
        Wav.Stereo = FStereo;
        Wav.Modified = true;
    }
    return InsertBuffer(Wav, FBuffer, FCount, Position);
}

int TKlsClipBoard::InsertBuffer(TWav &Wav, TWavTmp *Source, int Count, int32_t Position)
{
    Position = std::max(Position, 0);
    return InsertWaveRange(Wav, Source, 0, Position, int32_t(std::min<int64_t>(int64_t(Position) + Count - 1, INT32_MAX)),
                           false, false, FProgress);
}
