#pragma once
// A track processor on the editor's track page that only counts what the
// editor tells it and shows a page it is told to: the real one lives in a
// library above the editor's.

#include "editor/forms/EditorTrackProcessor.h"

#include <QWidget>

namespace editortest {

class CountingTrackProcessor : public TEditorTrackProcessor {
public:
    explicit CountingTrackProcessor(QWidget *Page)
        : FWindow(new QWidget(Page))
    {
    }
    QWidget *Window() override { return FWindow; }
    void StartSession(int) override {}
    void NotifyTrackPage() override {}
    void FocusNextButton() override {}
    void CurrentTrackChanged(int) override {}
    void TracksChanged() override {}
    void FreeTrackSplit() override { ++ScansDropped; }
    int MethodNumber() const override { return 0; }
    bool IsLoadingSession() const override { return false; }
    bool IsBusy() const override { return false; }
    bool IsTrackPageActive() const override { return TrackPageActive; }
    QString CaptionText() const override { return QString(); }
    void SetProcessorEnabled(bool) override {}
    bool CloseQuery() override { return true; }
    void Close() override {}

    int ScansDropped = 0;
    bool TrackPageActive = false;

private:
    QWidget *FWindow;
};

} // namespace editortest
