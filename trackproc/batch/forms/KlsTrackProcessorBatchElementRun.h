#pragma once
// A batch file's steps of a batch run from its page: the track scan
// through the editor bar, and the processing, which fills the file's job
// from the page's settings and tracks and runs it from the message loop.

#include <QStringList>

class TTrackProcessorBatchElement;

class TTrackProcessorBatchElementRun {
public:
    explicit TTrackProcessorBatchElementRun(TTrackProcessorBatchElement &Page) : P(Page) {}

    void StartBatchScan();
    void ScanFinished();
    void CancelRun();
    void StartProcess(QStringList *LogLines);
    void StartProcessTimerTimer();

private:
    void ProcessStep();

    TTrackProcessorBatchElement &P;
};
