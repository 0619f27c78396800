#pragma once
// "Apply to all files" on a batch file's page: the bubble at a setting's
// control, and each setting (resampling, target folder, output format,
// filter template) taken over by the other files' pages.

class QWidget;

#include <functional>

class TTrackProcessorBatchElement;

class TTrackProcessorBatchElementApply {
public:
    explicit TTrackProcessorBatchElementApply(TTrackProcessorBatchElement &Page) : P(Page) {}

    void ApplyResampleSettingsToAllFilesClick();
    void ApplyTargetDirToAllFilesClick();
    void ApplyOutputFormatToAllFilesClick();
    void ApplyFiltersToAllFilesClick();
    void TakeResampleSettings(const TTrackProcessorBatchElement &From);
    void TakeTargetDir(const TTrackProcessorBatchElement &From);
    void TakeOutputFormat(const TTrackProcessorBatchElement &From);
    void TakeFilterTemplate(const TTrackProcessorBatchElement &From);

private:
    void ApplyToAllFiles(QWidget *At, const std::function<void(TTrackProcessorBatchElement &Other)> &Apply);

    TTrackProcessorBatchElement &P;
};
