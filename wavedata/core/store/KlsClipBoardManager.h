#pragma once
// The three range operations that cut, copy, paste, delete and undo reduce
// to (copy a range out and/or remove it, insert a range, overwrite a range),
// each reporting its progress; and the program's own wave clipboard, which
// keeps one range in a store of its own (the system clipboard is not used).

#include "wavedata/core/store/WavTmp.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

// The text of Key in the program's general text file, in the program language.
QString KlsGeneralText(const QString &Key);

// What a cancel does in a step of a range operation.
enum class TRangeCancel {
    Ignored, // the step runs to its end
    Stops,   // the step stops at once; nothing has changed yet
    Confirm, // frames are moving: stop only once the user confirmed it
};

// How a range operation reaches whoever shows its progress (the progress
// window in the program; nobody while unassigned). Each step starts with
// OnStep, naming its caption by its key in the general texts and what a
// cancel does in it; OnProgress then reports 0..100 and takes Cancel (a
// confirmed one in a Confirm step); OnDone ends the operation after its last
// step reached 100.
struct TRangeProgress {
    std::function<void(const char *CaptionKey, TRangeCancel Cancel)> OnStep;
    TWavTmpProgressEvent OnProgress;
    std::function<void()> OnDone;
};

// Copies Start..Last of the document into Target (reopened empty) when Copy,
// and removes the range when Remove (after a successful copy only). Start and
// Last are clipped to the document. Returns the frames of the range, 0 when
// it is empty or nothing was asked, -1 when the copy failed or was cancelled
// (nothing removed), -2 when the user stopped the removal (the removal is
// finished all the same, so that no frames are lost) or the store failed.
int CutCopyWaveRange(TWav &Wav, TWavTmp *Target, int32_t Start, int32_t Last, bool Copy, bool Remove, bool Undo,
                     bool Redo, bool AllowCancel, const TRangeProgress &Progress);

// Inserts Source frames from SourceStart at Position..LastPosition, moving the
// frames from Position up. A Position beyond the end leaves a silent gap that
// becomes part of the document; into a mono document each frame goes as the
// mean of its channels. Returns the growth of the length; 0 when nothing was
// inserted or the result would not fit a store.
int InsertWaveRange(TWav &Wav, TWavTmp *Source, int32_t SourceStart, int32_t Position, int32_t LastPosition,
                    bool Undo, bool Redo, const TRangeProgress &Progress);

// Writes Source frames 0..Last - Start over Start..Last; the length and the
// Modified flag stay. Returns the frames written.
int RestoreWaveRange(TWav &Wav, TWavTmp *Source, int32_t Start, int32_t Last, bool Redo,
                     const TRangeProgress &Progress);

class TKlsClipBoard : public QObject {
public:
    explicit TKlsClipBoard(QObject *AOwner = nullptr);

    TWavTmp *Buffer() const { return FBuffer; }
    int Count() const { return FCount; }
    int Frequency() const { return FFrequency; }
    void SetFrequency(int Value) { FFrequency = Value; }
    int BitsPerSample() const { return FBitsPerSample; }
    void SetBitsPerSample(int Value) { FBitsPerSample = Value; }
    bool Stereo() const { return FStereo; }
    void SetStereo(bool Value) { FStereo = Value; }
    // Where every operation reports its progress.
    const TRangeProgress &Progress() const { return FProgress; }
    void SetProgress(TRangeProgress Value) { FProgress = std::move(Value); }

    void Clear();
    int Copy(TWav &Wav, int32_t Start, int32_t Last);
    int Cut(TWav &Wav, int32_t Start, int32_t Last);
    // Removes the range; the clipboard keeps its content.
    int Delete(TWav &Wav, int32_t Start, int32_t Last);
    // An empty document first takes the clipboard's format.
    int Paste(TWav &Wav, int32_t Position);
    int InsertBuffer(TWav &Wav, TWavTmp *Source, int Count, int32_t Position);

private:
    int Take(TWav &Wav, int32_t Start, int32_t Last, bool Remove);

    TWavTmp *FBuffer;
    TRangeProgress FProgress;
    int FCount = 0;
    int FFrequency = 44100;
    int FBitsPerSample = 16;
    bool FStereo = true;
};
