#pragma once
// What the batch wizard checks and asks before a run: every ticked file has
// a way to find its tracks, tracks, an existing target folder and no target
// name twice; files that exist already may be overwritten; files not
// scanned yet are scanned first or taken whole. Each refusal names the
// file in an error box.

class TTrackProcessorBatchWizard;

class TTrackProcessorBatchRunChecks {
public:
    explicit TTrackProcessorBatchRunChecks(TTrackProcessorBatchWizard &Wizard) : W(Wizard) {}

    bool CheckScanModesSet();
    bool CheckTracksDefined();
    bool CheckTargetFoldersExist();
    bool CheckDuplicateTargetNames();
    bool ConfirmOverwrite();
    void QueryUnscannedFiles();

private:
    void SetWholeFileTrackForUnscanned();

    TTrackProcessorBatchWizard &W;
};
