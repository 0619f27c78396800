#pragma once
// A batch file in detail with its track marks: zoom and scroll, a click
// moves the play cursor, the start and end of a mark are dragged with the
// mouse, and the wave editor's track assistant lists the marks and sets,
// splits, deletes and clears them at the cursor. The owner (the file's
// editor bar) gets every change through the events; clicked and dragged
// positions reach it as queued user messages.

#include "trackproc/batch/core/KlsTrackProcessorBatchTrackMarks.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class TKlsEditorTrackAssistentForm;
class TTrackProcessorBatchCfg;
class TTrackProcessorBatchWaveFormData;
class TTxtRscAbstract;
class TWavPaintBox;
class TWavTmp;
class TWavTmpPeaksMan;

class TTrackProcessorBatchWaveFormZoom : public QWidget {
public:
    // The user messages posted to the owner: a frame clicked (or a list
    // line chosen), an edge moved, a drag ended.
    enum class TUserMessage { Seek, EdgeMoved, DragEnded };

    explicit TTrackProcessorBatchWaveFormZoom(QWidget *Parent = nullptr);
    ~TTrackProcessorBatchWaveFormZoom() override;

    // With the file's loader open.
    void Bind(const TTxtRscAbstract *Texts, TTrackProcessorBatchCfg *Cfg, TTrackProcessorBatchWaveFormData *Data);
    void SetCursor(int32_t Frame, bool Centre);
    int32_t Cursor() const;
    void ZoomToRange(int32_t From, int32_t To);
    void SetFirstTrackNumber(int N);
    void SetSpeed(double Factor);
    // While following, the view keeps the moving cursor in sight: centred
    // with BtnCenterCursor down, else page by page.
    void SetFollowPlay(bool On);
    bool FollowPlay() const { return FFollowPlay; }
    void ListTracks();
    void MoveBy(int Dx, int Dy);

    // The marks; after changing them from outside call ListTracks.
    TTrackProcessorBatchTrackMarks Marks;
    int32_t Frequency() const { return FFrequency; }
    double Speed() const { return FSpeed; }
    int CurrentTrack() const { return FCurrentTrack; }

    // Assistant commands (the assistant's numbers).
    void AssistantCommand(int Kind, int Index);

    QWidget *CtrlPanel;
    QPushButton *BtnZoomOutFull;
    QPushButton *BtnZoomOut;
    QPushButton *BtnZoomIn;
    QSlider *ZoomTrackBar;
    QPushButton *BtnCenterCursor;
    QSlider *TimeTrackBar;
    TWavPaintBox *WavePaintBox;
    TWavPaintBox *TimePaintBox;
    // Shown while a mark's edge is under the mouse or dragged.
    QWidget *HintPanel;
    QLabel *HintImage;
    QLabel *HintText;
    QTimer *ScanTimer;
    TKlsEditorTrackAssistentForm *Assistant;
    TWavTmpPeaksMan *PeaksMan;

    std::function<void(QObject *Sender)> OnClose;
    std::function<void(QObject *Sender, bool &Allow)> OnQueryEdit;
    std::function<void(QObject *Sender)> OnMarksEdited;
    std::function<void(QObject *Sender, int Index)> OnSelectTrack;
    std::function<void(QObject *Sender, int Index)> OnDeleteTrack;
    std::function<void(QObject *Sender)> OnClearTracks;
    // Receives the posted user messages (queued).
    std::function<void(QObject *Sender, TUserMessage Message, int32_t Param2)> OnUserMessage;

protected:
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    bool QueryEdit();
    void Post(TUserMessage Message, int32_t Param2);
    void ListTrack(int Index);
    void UpdateCurrentTrack();
    void Repaint();
    void ApplyZoom(int Level);
    void UpdateTimeTrackBar();
    void ScanTimerTimer();
    // The mark whose start (Kind 0), end (1) or either (2) lies within 5
    // pixels of X; the edge found in IsStart.
    int HitEdge(int X, int Kind, bool &IsStart) const;
    int32_t FrameAt(int X) const;
    void WaveMouseDown(int X, int Y);
    void WaveMouseMove(int X, int Y);
    void WaveMouseUp();
    void ShowHint(bool Start, int X, int Y);
    void HideHint();
    void TimeMouseDown(int X);
    void TimeMouseMove(int X);
    void TimeMouseUp();
    // The frame under ruler column X within the visible range, snapped.
    int32_t RulerFrameAt(int X) const;
    void ApplyPositionMode();
    void RestoreRects();
    void StoreRects();

    TTrackProcessorBatchCfg *FCfg = nullptr;
    TTrackProcessorBatchWaveFormData *FData = nullptr;
    std::unique_ptr<TWavTmp> FView;
    int32_t FFrequency = 44100;
    double FSpeed = 1.0;
    int FFirstTrackNumber = 1;
    int FCurrentTrack = -1;
    bool FDragging = false;
    int FDragIndex = -1;
    bool FDragStart = false;
    bool FDragged = false;
    bool FZoomFromProgram = false;
    bool FFollowPlay = false;
    bool FHintStart = false;
    bool FRulerDragging = false;
    int FRulerX = 0;
    const TTxtRscAbstract *FTexts = nullptr;
    int32_t FLastViewStart = -1;
    int32_t FLastViewStop = -1;
};
