#pragma once
// The progress window of a save: the separate progress window stands behind
// the save driver's progress interface and keeps the windows working
// (repaints, its Cancel button) at every step. When the outside MP3 encoder
// runs after the blocks are written, the encoder's own progress window
// takes its place.

#include "saving/core/SaveProgress.h"

#include <memory>

class TExternEncoderProgressWindow;
class TProgressBarForm;

class TSaveProgressForm : public TSaveProgressWindow {
public:
    TSaveProgressForm();
    ~TSaveProgressForm() override;

    void SetCaption(const QString &Text) override;
    void SetProgress(int Percent) override;
    bool Canceled() const override;
    void ResetCanceled() override;
    TExternEncoderProgress ExternEncoderProgress() override;
    TProgressBarForm *Form() const { return FForm.get(); }

private:
    std::unique_ptr<TProgressBarForm> FForm;
    std::unique_ptr<TExternEncoderProgressWindow> FEncoder;
};
