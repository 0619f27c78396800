#pragma once
// A track processor on the editor's track page that only counts what the
// editor tells it and shows a page it is told to: the real one lives in a
// library above the editor's.

#include "editor/forms/EditorTrackProcessor.h"
#include "editor/forms/WavEditor.h"
#include "foundation/forms/controls/VclxButton.h"

#include <QApplication>
#include <QTest>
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

// Track mode from the tool bar button, with a counting track processor on
// the track page; null when none was made.
inline CountingTrackProcessor *EnterTrackMode(TWavEditor &E)
{
    CountingTrackProcessor *processor = nullptr;
    TWavEditor::TrackProcessorFactory = [&processor](TWavEditor *, QWidget *Page) {
        return processor = new CountingTrackProcessor(Page);
    };
    QTest::mouseClick(E.BtnTrackMode, Qt::LeftButton);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    TWavEditor::TrackProcessorFactory = nullptr;
    return processor;
}

// The editor forgets its track processor before the test ends.
inline void DropTrackProcessor(TWavEditor &E)
{
    delete E.TrackProcessor;
    E.TrackProcessor = nullptr;
}

} // namespace editortest
