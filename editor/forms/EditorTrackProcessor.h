#pragma once
// What the editor asks of the track processor that lives on its track page.
// The track processor stands above the editor, so the editor knows it only
// through this face; the program installs a maker of it
// (TWavEditor::TrackProcessorFactory). The track list itself is the editor's
// (TWavEditor::Tracks, TEditorTrackMark records): the track processor maps
// its own track records to those marks and edits them through the editor's
// calls (ClearTracks, SetTrack, SelectTrack, TracksChanged, SelectRange,
// SetEditEnabled, PreviewTracks, ...), and tells the editor that it closed
// or allows editing through TrackProcessorClosed and TrackProcessorEditEnable.

#include <QString>

class QWidget;

class TEditorTrackProcessor {
public:
    virtual ~TEditorTrackProcessor() = default;
    // Its window on the editor's track page.
    virtual QWidget *Window() = 0;
    // Starts a session for method 1..6 (0: opened from the button).
    virtual void StartSession(int Method) = 0;
    // Its page was shown again.
    virtual void NotifyTrackPage() = 0;
    virtual void FocusNextButton() = 0;
    // The editor's current track (1-based, 0 none) or its marks changed.
    virtual void CurrentTrackChanged(int Index) = 0;
    virtual void TracksChanged() = 0;
    // The samples changed: a cached level scan is stale.
    virtual void FreeTrackSplit() = 0;
    // 0 when started without a method.
    virtual int MethodNumber() const = 0;
    virtual bool IsLoadingSession() const = 0;
    // It processes or scans: detaching is refused meanwhile.
    virtual bool IsBusy() const = 0;
    virtual bool IsTrackPageActive() const = 0;
    virtual QString CaptionText() const = 0;
    virtual void SetProcessorEnabled(bool On) = 0;
    // Whether the editor may close with it: false while it scans, processes
    // or loads (a run is asked to stop first, and it closes itself once the
    // run has ended), or when its unsaved session question was cancelled.
    virtual bool CloseQuery() = 0;
    // Closes it; it calls the editor's TrackProcessorClosed when it went.
    virtual void Close() = 0;
};
