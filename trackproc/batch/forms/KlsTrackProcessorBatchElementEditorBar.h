#pragma once
// The editor bar under a batch file's overview as the file's page uses it:
// made once the file is open, bound to the file's loader and texts, given
// the tracks' marks and wired to the page's track list, scan state and
// questions. Without a bar every call does nothing (the marks then are
// the tracks' own).

#include <cstdint>

class TTrackProcessorBatchElement;

class TTrackProcessorBatchElementEditorBar {
public:
    explicit TTrackProcessorBatchElementEditorBar(TTrackProcessorBatchElement &Page) : P(Page) {}

    void RebindEditor();
    void HideEditorWindows();
    void EditorSpeed(double Ratio);
    // The marks as the editor holds them.
    int EditorMarkCount() const;
    bool EditorMark(int Index, int32_t &Start, int32_t &Stop) const;
    void SetEditorMark(int Index, int32_t Start, int32_t Stop);
    // New marks take the track's own range.
    void SetEditorMarkCount(int N);
    void RefreshZoom();
    void EditorSelect(int Index);
    // Only the track assistant's line of track Index: the cursor stays.
    void AssistantSelect(int Index);
    void EditorDelete(int Index);
    void EditorFirstTrack(int First);
    void StopEditor();
    void EditorCursor(int32_t Frame);
    // Marks read from a session count as the scan window's result.
    void ScanResultRead();
    // Makes the bar once the file's loader is open, with the tracks' marks.
    void EnsureEditor();
    void ResetEditor();

private:
    void WireEditor();

    TTrackProcessorBatchElement &P;
};
