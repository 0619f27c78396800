/*
 * Applies the user's choice, count changes, hand edits and scan results to one small state. The
 * end of a scan only returns the list change wanted; the caller carries it out and reports the new
 * count back.
 */
#include "trackproc/batch/core/KlsTrackProcessorBatchScanState.h"

void TBatchScanState::Choose(int Mode, int FailMode, int Count)
{
    ScanMode = Mode;
    ScanFailMode = FailMode;
    FixedNumTracks = ScanMode < 2 ? 0 : Count;
}

bool TBatchScanState::CountChangeNeedsQuestion(int N) const
{
    return ScanMode > 1 && FixedNumTracks > 0 && FixedNumTracks != N;
}

void TBatchScanState::CountSet(int N)
{
    if (ScanMode > 1)
        FixedNumTracks = N;
    if (N == 0) {
        ScanMode = 0;
        ScanFailMode = 1;
    }
}

void TBatchScanState::HandEdited()
{
    if (ScanMode < 8)
        ScanMode = 8;
}

TBatchScanState::TScanEnd TBatchScanState::ScanEnded(bool Complete, int Found, int ListCount, bool BatchScan)
{
    TScanEnd end;
    if (!Complete)
        return end;
    ScanMode = 9;
    const int fixed = FixedNumTracks;
    // The copy in fixed still decides the outcome below.
    if (BatchScan)
        FixedNumTracks = 0;
    // With 12 tracks fixed and listed but 10 found, a batch scan asks for one whole-file track.
    if (ScanFailMode >= 1 && Found != ListCount && fixed > 0 && BatchScan) {
        end.Action = TScanEnd::WholeFile;
        end.Count = 1;
    } else {
        end.Action = TScanEnd::SetCount;
        end.Count = Found;
    }
    end.Corrected = ListCount != Found && fixed > 0;
    return end;
}
