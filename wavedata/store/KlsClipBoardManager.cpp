/*
 * Moves ranges of frames between a wave's store and a second store, for the clipboard as well as
 * for undo and redo, while a progress window is shown. Ranges are given by their first and last
 * frame, both included. The free functions do the moving and keep NumSamples in step with the
 * store; TKlsClipBoard adds a store of its own, the number of frames in it and the format they
 * came from. Take fills these and Paste reads them.
 */
#include "wavedata/store/KlsClipBoardManager.h"

#include "foundation/config/KlsCfg.h"
#include "foundation/config/KlsSupport.h"
#include "foundation/text/Txtrsc.h"
#include "foundation/ui/KlsProgressBar.h"
#include "platform/core/Clock.h"
#include "platform/core/DialogService.h"
#include "wavedata/store/WavTmp.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

QString KlsGeneralText(const QString &Key)
{
    // A fresh text object for each call picks up the language set at that moment; TRangeProgress
    // keeps one for a whole operation instead.
    TTxtRsc texts;
    texts.SetLanguage(GetProgramLanguage());
    texts.SetFileName(ProgramFolder() + QStringLiteral("klsgeneral.txr"));
    return texts.GetText(Key);
}

namespace {

// The progress window of one range operation, with the general texts.
class TRangeProgress {
public:
    TRangeProgress()
        : FForm(std::make_unique<TProgressBarForm>())
        , FLastStep(timeGetTime())
    {
        FTexts.SetLanguage(GetProgramLanguage());
        FTexts.SetFileName(ProgramFolder() + QStringLiteral("klsgeneral.txr"));
        FForm->show();
    }

    QString Text(const char *Key) const { return FTexts.GetText(QString::fromLatin1(Key)); }
    void Caption(const char *Key) { FForm->SetCaption(Text(Key)); }
    // Shows Percent and lets the windows (and the Cancel button) work.
    void Step(int Percent)
    {
        FForm->SetProgress(Percent);
        ProcessMessagesAndSleep(0);
    }
    void Show(int Percent) { FForm->SetProgress(Percent); }
    // True when 20 ms have passed since the last step.
    bool Due()
    {
        const quint32 now = timeGetTime();
        // The unsigned difference stays right when the millisecond counter wraps: now = 5 and
        // FLastStep = 4294967290 give 11.
        if (now - FLastStep < 20)
            return false;
        FLastStep = now;
        return true;
    }
    bool Canceled() const { return FForm->Canceled(); }
    void ResetCanceled() { FForm->ResetCanceled(); }

private:
    std::unique_ptr<TProgressBarForm> FForm;
    TTxtRsc FTexts;
    quint32 FLastStep;
};

const char *CaptionKey(bool Redo, bool Undo, const char *UndoKey, const char *PlainKey)
{
    // Redo wins when both flags are set.
    return Redo ? "RedoingData" : Undo ? UndoKey : PlainKey;
}

int Percent(int64_t Done, int64_t Total, int From = 0, int Span = 100)
{
    // A Total of 0 counts as 1, so nothing is divided by zero. From and Span select a part of the
    // bar: 100 of 200 with From 50 and Span 50 gives 75.
    return From + int(std::lrint(double(Done) * Span / double(std::max<int64_t>(Total, 1))));
}

// Frames move through the cache a block-sized run at a time.
constexpr int Run = WavTmpBlockFrames;

} // namespace

// Returns the number of frames, or 0 when there is nothing to do. -1 means that the copy failed or
// was cancelled, with the wave unchanged. -2 means that a store was aborted during the removal, or
// that the user answered No and the removal was still completed.
int CutCopyWaveRange(TWav &Wav, TWavTmp *Target, int32_t Start, int32_t Last, bool Copy, bool Remove, bool Undo,
                     bool Redo, bool AllowCancel)
{
    TWavTmp *store = Wav.Tmp;
    const int32_t length = Wav.NumSamples;
    Start = std::max(Start, 0);
    if (Last >= length)
        Last = length - 1;
    if (Last < Start || !store)
        return 0;
    const int32_t count = Last - Start + 1;

    TRangeProgress progress;
    if (Copy) {
        progress.Caption(CaptionKey(Redo, Undo, "SavingUndoData", "CopyToClipBoard"));
        bool cancelled = false;
        bool copied = false;
        if (Target) {
            OpenWaveTempBuffer(Target, nullptr);
            copied = store->CopyRange(Target, Start, Last, nullptr, [&](int percent, bool &cancel) {
                progress.Step(percent);
                if (AllowCancel && progress.Canceled())
                    cancel = cancelled = true;
            });
        }
        // Nothing may be removed before the copy is complete, or the frames of a cut would exist
        // nowhere.
        if (!copied || cancelled || !Target || Target->Aborted() || store->Aborted())
            return -1;
    }
    if (!Remove)
        return Copy ? count : 0;

    progress.Caption(CaptionKey(Redo, Undo, "RestoringUndoData", "CutOutSelReg"));
    // Cutting frames 200 to 299 out of 1000 moves the 700 frames from 300 on down to 200 and
    // leaves 900.
    const int64_t toMove = int64_t(length) - Last - 1;
    std::vector<TStereoFrame> buffer(Run);
    bool asking = AllowCancel;
    bool stopped = false;
    // Runs go from front to back, and each is read completely before it is written. As the target
    // lies below the source, only frames that have already been moved or cut are overwritten.
    for (int64_t moved = 0; moved < toMove;) {
        const int run = int(std::min<int64_t>(Run, toMove - moved));
        store->ReadFrames(int32_t(Last + 1 + moved), run, buffer.data());
        store->WriteFrames(int32_t(Start + moved), run, buffer.data());
        moved += run;
        if (store->Aborted() || (Target && Target->Aborted()))
            return -2; // the store is gone; there is nothing left to keep
        if (!progress.Due())
            continue;
        progress.Step(Percent(moved, toMove));
        if (asking && progress.Canceled()) {
            const kls::MsgResult answer =
                kls::messageBox(progress.Text("QueryAbortCopyCutUndo"), progress.Text("Warning"),
                                kls::MsgButtons::YesNo, kls::MsgIcon::Warning);
            if (answer == kls::MsgResult::Yes) {
                // Yes clears the request and the loop goes on; a later cancel asks again.
                progress.ResetCanceled();
            } else {
                // Leaving the tail half moved would lose the frames not yet
                // moved, so the removal is finished without further questions.
                stopped = true;
                asking = false;
            }
        }
    }
    progress.Show(100);
    Wav.NumSamples = length - count;
    store->Truncate(Wav.NumSamples);
    Wav.Modified = true;
    return stopped ? -2 : count;
}

int InsertWaveRange(TWav &Wav, TWavTmp *Source, int32_t SourceStart, int32_t Position, int32_t LastPosition,
                    bool Undo, bool Redo)
{
    TWavTmp *store = Wav.Tmp;
    Position = std::max(Position, 0);
    if (!Source || !store || LastPosition < Position)
        return 0;
    const int32_t length = std::max(Wav.NumSamples, 0);
    const int64_t n = int64_t(LastPosition) - Position + 1;
    // Only a position beyond the end leaves a gap. With 1000 frames, inserting at 1200 to 1299
    // gives n = 100 and gap = 200, so the wave grows to 1300 and the result is 300.
    const int64_t gap = Position > length ? int64_t(Position) - length : 0;
    // A store holds frame indexes up to INT32_MAX; the tail must not fall off.
    if (int64_t(length) + n + gap > int64_t(INT32_MAX))
        return 0;

    TRangeProgress progress;
    // On undo the two passes share one bar, moving the tail up to 50 and filling in from there;
    // otherwise each pass runs from 0 to 100.
    const int half = Undo ? 50 : 100;
    std::vector<TStereoFrame> buffer(Run);
    if (Position < length) {
        progress.Caption(CaptionKey(Redo, Undo, "RestoringUndoData", "InsertSpace"));
        const int64_t toMove = int64_t(length) - Position;
        // From the last frame down, so nothing is overwritten before it moved.
        for (int64_t moved = 0; moved < toMove;) {
            const int run = int(std::min<int64_t>(Run, toMove - moved));
            const int64_t from = int64_t(length) - moved - run;
            store->ReadFrames(int32_t(from), run, buffer.data());
            store->WriteFrames(int32_t(from + n), run, buffer.data());
            moved += run;
            if (progress.Due())
                progress.Step(Percent(moved, toMove, 0, half));
        }
    }
    Wav.NumSamples = int32_t(int64_t(length) + n + gap);
    // The gap before a position beyond the end is silence, not whatever an
    // earlier edit left in the store there.
    if (gap > 0) {
        std::fill(buffer.begin(), buffer.end(), TStereoFrame{0, 0});
        for (int64_t at = length; at < Position;) {
            // The first run ends at a block boundary, so later full runs each cover exactly one
            // block and the silence test on that block applies.
            const int run = int(std::min<int64_t>(Run - at % Run, Position - at));
            // Whole blocks that were never written are silent already.
            if (run < Run || !store->BlockReadsSilence(int(at / Run)))
                store->WriteFrames(int32_t(at), run, buffer.data());
            at += run;
        }
    }
    progress.Caption(CaptionKey(Redo, Undo, "RestoringUndoData", "PasteData"));
    for (int64_t done = 0; done < n;) {
        const int run = int(std::min<int64_t>(Run, n - done));
        // The index is computed in 64 bits and capped, so it cannot wrap to a negative frame.
        Source->ReadFrames(int32_t(std::min<int64_t>(SourceStart + done, INT32_MAX)), run, buffer.data());
        // A mono wave gets the mean on both sides: 0.5 and 0.1 become 0.3 twice.
        if (!Wav.Stereo) {
            for (int i = 0; i < run; ++i) {
                const float mean = (buffer[size_t(i)].Left + buffer[size_t(i)].Right) * 0.5f;
                buffer[size_t(i)] = {mean, mean};
            }
        }
        store->WriteFrames(int32_t(Position + done), run, buffer.data());
        done += run;
        if (progress.Due())
            progress.Step(Percent(done, n, 100 - half, half));
    }
    Wav.Modified = true;
    return int(n + gap);
}

// Overwrites frames in place, so the length stays as it is. Source is read from its frame 0, so it
// must hold just the saved range. Start and Last are not clipped to the wave here; the caller has
// to pass a valid range.
int RestoreWaveRange(TWav &Wav, TWavTmp *Source, int32_t Start, int32_t Last, bool Redo)
{
    TWavTmp *store = Wav.Tmp;
    if (!Source || !store || Last < Start)
        return 0;
    TRangeProgress progress;
    progress.Caption(Redo ? "RedoingData" : "RestoringUndoData");
    const int64_t n = int64_t(Last) - Start + 1;
    std::vector<TStereoFrame> buffer(size_t(std::min<int64_t>(n, Run)));
    for (int64_t done = 0; done < n;) {
        const int run = int(std::min<int64_t>(Run, n - done));
        Source->ReadFrames(int32_t(done), run, buffer.data());
        store->WriteFrames(int32_t(Start + done), run, buffer.data());
        done += run;
        if (progress.Due())
            progress.Step(Percent(done, n));
    }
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
    // With a count of 0, Paste does nothing and the closed buffer is not read.
    FCount = 0;
}

int TKlsClipBoard::Take(TWav &Wav, int32_t Start, int32_t Last, bool Remove)
{
    const int result = CutCopyWaveRange(Wav, FBuffer, Start, Last, true, Remove, false, false, true);
    FFrequency = Wav.Frequency;
    FBitsPerSample = Wav.BitsPerSample;
    FStereo = Wav.Stereo;
    // Negative results become 0, so Paste will not insert the rest of a failed copy.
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
    // No target store is passed, so the clipboard keeps its contents.
    return CutCopyWaveRange(Wav, nullptr, Start, Last, false, true, false, false, true);
}

int TKlsClipBoard::Paste(TWav &Wav, int32_t Position)
{
    if (FCount <= 0)
        return 0;
    // An empty wave takes over the format of the copied frames. This has to happen before the
    // insertion, which mixes to mono whenever Wav.Stereo is false.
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
    // The last position is included: 100 frames at 500 end at 599. A Count of 0 puts it before
    // Position, and InsertWaveRange then returns 0.
    return InsertWaveRange(Wav, Source, 0, Position, int32_t(std::min<int64_t>(int64_t(Position) + Count - 1, INT32_MAX)),
                           false, false);
}
