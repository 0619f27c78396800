#pragma once
// The progress window of a run of the outside MP3 encoder: shown with the
// run's caption, kept working while the encoder runs, its Cancel button
// stopping the encoder.

#include "wavedata/core/formats/Mp3Extern.h"

#include <memory>

class QPlainTextEdit;
class TProgressBarForm;

class TExternEncoderProgressWindow {
public:
    TExternEncoderProgressWindow();
    ~TExternEncoderProgressWindow();
    TExternEncoderProgressWindow(const TExternEncoderProgressWindow &) = delete;
    TExternEncoderProgressWindow &operator=(const TExternEncoderProgressWindow &) = delete;

    // The receiver for RunExternalMp3Encoder. It refers to this object,
    // which must outlive the run.
    TExternEncoderProgress Receiver();
    // The window of the running encoder, or null between runs.
    TProgressBarForm *Form() const { return FForm.get(); }
    // The window showing what the encoder prints (its Visible setting on),
    // open from its first output to the end of the run, else null.
    QPlainTextEdit *OutputWindow() const { return FOutput.get(); }

private:
    std::unique_ptr<TProgressBarForm> FForm;
    std::unique_ptr<QPlainTextEdit> FOutput;
};
