#pragma once
// The progress window of a save: the separate progress window stands behind
// the save driver's progress interface and keeps the windows working
// (repaints, its Cancel button) at every step.

#include "saving/core/SaveProgress.h"

#include <memory>

class TProgressBarForm;
class QWidget;

class TSaveProgressForm : public TSaveProgressWindow {
public:
    TSaveProgressForm();
    ~TSaveProgressForm() override;

    void SetCaption(const QString &Text) override;
    void SetProgress(int Percent) override;
    bool Canceled() const override;
    void ResetCanceled() override;
    TProgressBarForm *Form() const { return FForm.get(); }

private:
    std::unique_ptr<TProgressBarForm> FForm;
};
