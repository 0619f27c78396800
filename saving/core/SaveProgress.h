#pragma once
// How a save reports its progress and learns of a cancel. The window side
// shows a progress window behind this interface (and keeps the windows alive
// in SetProgress); engine callers and tests pass their own or none.

#include "wavedata/core/formats/Mp3Extern.h"

#include <QString>

#include <functional>

class QObject;
class TTxtRsc;

// Sender, Percent.
using TSaveProgressEvent = std::function<void(QObject *Sender, int Percent)>;

class TSaveProgressWindow {
public:
    virtual ~TSaveProgressWindow() = default;
    virtual void SetCaption(const QString &Text) = 0;
    virtual void SetProgress(int Percent) = 0;
    // The user pressed Cancel since the last ResetCanceled.
    virtual bool Canceled() const = 0;
    virtual void ResetCanceled() = 0;
    // False: a cancel ends the save at once, without the abort question.
    virtual bool AskBeforeAbort() const { return true; }
    // Who shows a run of the outside MP3 encoder that follows the save
    // (its own progress window, whose Cancel stops the encoder); none by
    // default.
    virtual TExternEncoderProgress ExternEncoderProgress() { return {}; }
};

// One progress step of a save or copy: shows Percent, fires OnProgress and,
// when Cancel was pressed, asks whether to abort (No goes on and clears the
// cancel) unless the window says not to. False when the save is to end.
bool SaveProgressStep(QObject *Owner, TTxtRsc &Texts, const QString &DisplayName, TSaveProgressWindow *Window,
                      const TSaveProgressEvent &OnProgress, int Percent);
