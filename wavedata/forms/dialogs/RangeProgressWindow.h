#pragma once
// The progress window of the range operations behind cut, copy, paste,
// delete, undo and redo: one progress window per operation, captioned from
// the general texts, with the windows kept working between reports. The
// window is built once and hidden between operations. Its
// Cancel button stops a copy at once; while frames are being removed it first
// asks whether to stop.

#include "wavedata/core/store/KlsClipBoardManager.h"

#include <memory>

class TProgressBarForm;

class TRangeProgressWindow {
public:
    TRangeProgressWindow();
    ~TRangeProgressWindow();
    TRangeProgressWindow(const TRangeProgressWindow &) = delete;
    TRangeProgressWindow &operator=(const TRangeProgressWindow &) = delete;

    // The receiver for SetProgress of the clipboard and the undo manager. It
    // refers to this object, which must outlive their operations.
    TRangeProgress Receiver();
    // The window of the running operation, or null between operations.
    TProgressBarForm *Form() const { return FActive ? FForm.get() : nullptr; }
    // Whether some range operation is running: the windows are kept working
    // between its reports, and idle work on the documents waits until its
    // store holds still.
    static bool Running() { return FRunning > 0; }

private:
    void Step(const char *CaptionKey, TRangeCancel Cancel);
    void Progress(int Percent, bool &Cancel);
    void Done();

    static inline int FRunning = 0;

    std::unique_ptr<TProgressBarForm> FForm;
    bool FActive = false;
    TRangeCancel FCancel = TRangeCancel::Ignored;
    bool FStopConfirmed = false;
};
