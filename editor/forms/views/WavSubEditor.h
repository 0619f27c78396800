#pragma once
// The waveform pane of the wave editor: one or two channel panes with level
// axes, a time axis, a zoom bar and a time bar. It turns the mouse into cursor
// moves, selections, selection-edge drags, scrolling and zooming and tells
// its owner through events; drawing, zoom and cursor placement are its view
// manager's, the colours the editor colour scheme's. The main window also
// shows it on its own, display-only, as the recording monitor.
//
// One class in two files:
//   WavSubEditor.cpp       creation, layout, binding, content, zoom, display
//   WavSubEditorMouse.cpp  the mouse, the cursor's needle delay, auto-scroll,
//                          the time pane drag and the selection-edge hint

#include "devices/core/WavType.h"
#include "editor/forms/VolumeMode.h"
#include "editor/forms/views/WavEditorColors.h"
#include "foundation/forms/controls/VclxTypes.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QTimer;
class TTxtRsc;
class TVclxButton;
class TVclxHTrackBar;
class TWavPaintBox;
class TWavTmp;
class TWavTmpPeaksMan;

using TCloseQueryEvent = std::function<void(QObject *Sender, bool &CanClose)>;
// The paint box and the pane-relative pixel of a click.
using TWavSubEditorClickEvent = std::function<void(QObject *PaintBox, int X, int Y)>;
// Channel 0 left, 1 right; Down: the channel's select button is down.
using TWavSubEditorChannelEvent = std::function<void(QObject *Sender, int Channel, bool Down)>;

class TWavSubEditor : public QWidget {
    Q_OBJECT
public:
    // The needle message: wParam 8 sets the cursor to lParam (or, below 0,
    // hands the stored cursor to the manager again).
    static constexpr int NeedleMessage = 8;
    static constexpr int NeedleDelay = 220;

    explicit TWavSubEditor(QWidget *Parent = nullptr);
    ~TWavSubEditor() override;

    // ---- binding and content
    TWavTmp *Wav() const { return FWav; }
    void SetWav(TWavTmp *Value);
    bool Stereo() const { return FStereo; }
    void SetStereo(bool Value);
    int Frequency() const { return FFrequency; }
    void SetFrequency(int Value);
    int32_t NumSamples() const { return FNumSamples; }
    void SetNumSamples(int32_t Value);
    int32_t Position() const { return FPosition; }
    void SetPosition(int32_t Value);
    // Start below 0: no selection. The stop is inclusive.
    void SetSelection(int32_t Start, int32_t Stop);
    void SetSelStart(int32_t Value);
    void SetSelStop(int32_t Value);
    int32_t GetSelStart() const;
    int32_t GetSelStop() const;
    int32_t GetViewStart() const;
    int32_t GetViewStop() const;
    // Track marks, numbered from 1.
    void SetTrack(int Index, int32_t Start, int32_t Stop);
    // (0, 0) when Index is out of range.
    void GetTrack(int Index, int32_t &Start, int32_t &Stop) const;
    int GetTrackCount() const;
    void SetTrackCount(int Count);
    void ClearTracks();
    TStereoFrame GetWaveLevel() const;
    TStereoFrame GetSelectionLevel() const;

    // ---- zoom
    int GetZoom() const;
    double GetZoomFactor() const;
    void SetZoomLevel(int Level);
    void ZoomIn();
    void ZoomOut();
    void ZoomToSelection();
    void ZoomOutFull();
    void ZoomToRange(int32_t From, int32_t To);
    void ScrollBy(int32_t Frames);
    void SetZoomEnabled(bool Value);

    // ---- display
    void Redraw();
    void UpdatePaintData();
    void ReloadColors();
    void ResetPeaks();
    void SetLevelAxisMode(TVolumeMode Mode);
    // A date-time added to the time labels (the recording monitor's clock).
    void SetTimeOffset(double Value);
    bool DisplayOnly() const { return FDisplayOnly; }
    void SetDisplayOnly(bool Value);
    void SetSelectButtonsVisible(bool Value);
    bool GetSelectButtonsVisible() const;
    bool IsChannelSelected(int Channel) const;
    void SetChannelSelected(int Channel, bool State);
    // One channel's wave from the peaks on a foreign canvas; nothing when it
    // is smaller than 6 pixels or the channel is not 0 or 1.
    void PaintWaveTo(int Channel, QPaintDevice *Canvas, int Width, int Height);
    void ClearView();

    // ---- playing
    bool Playing() const { return FPlaying; }
    void SetPlaying(bool Value);
    bool CenterCursor() const;
    void SetCenterCursor(bool Value);
    // The idle step; true when the peaks of the view are complete.
    bool ProcessPeaks();

    // ---- peak cache
    void SetFileName(const QString &Value) { FFileName = Value; }
    void SetPeakFolder(const QString &Value) { FPeakFolder = Value; }
    void SetPeakFiles(int Value) { FPeakFiles = Value; }
    bool LoadPeakFile();
    void StorePeakFile();

    // ---- settings of the mouse
    // Divisions per second that clicked positions snap to; 0: none.
    int TimeGrid = 0;
    // Dragging selects (the panes show the hand-point cursor).
    bool SelectEnabled = true;
    // A click moves the cursor only after the needle delay, so that a double
    // click can cancel it.
    bool AllowDoubleClick = true;
    const TWavEditorColors &Colors() const { return FColors; }

    // Posts the needle message to this view.
    void PostSetNeedle(int Param2);
    void WMSetNeedle(int Param1, int Param2);

    TWavTmpPeaksMan *Manager() const { return FManager; }
    bool Started() const { return FStarted; }

    // ---- events
    TCloseQueryEvent OnCloseQuery;
    TNotifyEvent OnBeforeMouseDown;
    TNotifyEvent OnPositionChanged;
    TNotifyEvent OnSelectionChanged;
    TNotifyEvent OnDoubleClick;
    TWavSubEditorClickEvent OnRightClick;
    TWavSubEditorClickEvent OnShiftClick;
    TWavSubEditorClickEvent OnCtrlClick;
    TWavSubEditorChannelEvent OnChannelSelect;
    TNotifyEvent OnMarkStart;
    TNotifyEvent OnMarkStop;
    TNotifyEvent OnColorsChanged;

    // ---- controls
    QWidget *ControlPanel;
    TVclxButton *BtnZoomIn;
    TVclxButton *BtnZoomOut;
    TVclxButton *BtnZoomInSelection;
    TVclxButton *BtnZoomOutFull;
    TVclxButton *BtnCenterCursor;
    TVclxButton *BtnColors;
    TVclxHTrackBar *ZoomTrackBar;
    TVclxHTrackBar *TimeTrackBar;
    TVclxButton *BtnAlign;
    QWidget *TimePanel;
    TVclxButton *BtnMarkStart;
    TVclxButton *BtnMarkStop;
    TWavPaintBox *TimePaintBox;
    QWidget *LRPanel;
    QWidget *LChannelPanel;
    QWidget *LSelectPanel; // the left channel's select and grid buttons
    TVclxButton *BtnLSelect;
    TVclxButton *BtnHGrid;
    TVclxButton *BtnVGrid;
    TWavPaintBox *LAxisPaintBox;
    TWavPaintBox *LPaintBox;
    QWidget *SplitPanel;
    QWidget *RChannelPanel;
    QWidget *RSelectPanel;
    TVclxButton *BtnRSelect;
    TWavPaintBox *RAxisPaintBox;
    TWavPaintBox *RPaintBox;
    QTimer *StartupTimer;
    QTimer *AutoScrollTimer;
    QTimer *SetNeedleTimer;

    // ---- handlers
    void StartupTimerTimer();
    void AutoScrollTimerTimer();
    void SetNeedleTimerTimer();
    void LRPanelResize();
    void ZoomTrackBarChange();
    void TimeTrackBarChange();
    void BtnZoomInClick();
    void BtnZoomOutClick();
    void BtnZoomInSelectionClick();
    void BtnZoomOutFullClick();
    void BtnCenterCursorClick();
    void BtnColorsClick();
    void BtnAlignClick();
    void BtnSelectClick(int Channel);
    void BtnGridClick();
    void PaintBoxMouseDown(TWavPaintBox *Box, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void PaintBoxMouseMove(TWavPaintBox *Box, int X, int Y);
    void PaintBoxMouseUp(TWavPaintBox *Box, Qt::MouseButton Button, int X, int Y);
    void PaintBoxDblClick();
    void TimePaintBoxMouseDown(Qt::MouseButton Button, int X);
    void TimePaintBoxMouseMove(int X);
    void TimePaintBoxMouseUp();

    // Frame under pixel X of the channel panes, snapped to the time grid and
    // kept in the view; the clamped form also inside the wave.
    int32_t PixelToFrame(int X) const;
    int32_t PixelToFrameClamped(int X) const;
    int32_t SnapToGrid(int32_t Frame) const;
    // The selection-edge hint while it is shown.
    QWidget *EdgeHint() const { return FHint; }

protected:
    bool event(QEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    void CreateControls();
    void LayoutForm();
    void ChannelPanelResize(int Channel);
    void SetView(int32_t Start, int32_t Stop);
    void StoreSelection(int32_t Start, int32_t Stop);
    void UpdateTimeBar();
    void UpdateZoomBar();
    void AfterZoom();
    void ChoosePositionMode();
    void SetNeedle(int32_t Frame);
    void SetPaneCursors(Qt::CursorShape Shape);
    void ShowEdgeHint(bool StartEdge, int ScreenX);
    void RemoveEdgeHint();
    void ResetMouseState();
    void BindCanvases(bool Bind);

    TWavTmp *FWav = nullptr;
    TWavTmpPeaksMan *FManager;
    TTxtRsc *FTexts;
    TWavEditorColors FColors;
    bool FStereo = false;
    int FFrequency = 44100;
    int32_t FNumSamples = 0;
    int32_t FPosition = 0;
    bool FDisplayOnly = false;
    bool FPlaying = false;
    bool FStarted = false;
    bool FAlignTop = true;
    double FTimeOffset = 0;
    QString FFileName;
    QString FPeakFolder;
    int FPeakFiles = 0;
    bool FUpdatingBars = false; // the program moves a bar: its change handling stays off

    // Mouse state.
    bool FDragging = false;
    int FAnchorX = 0;
    int32_t FAnchorFrame = 0;
    int FLastX = 0;
    bool FShiftClick = false;
    bool FCtrlClick = false;
    bool FStartEdge = false;
    bool FStopEdge = false;
    bool FEdgeDragged = false;
    bool FJustDoubleClicked = false;
    int FAutoScroll = 0; // -1 left, 0 none, +1 right
    bool FTimeDragging = false;
    int32_t FNeedleFrame = 0;
    int32_t FSyncedView[2] = {-1, -1}; // the view the time bar last showed
    QPointer<QWidget> FHint;
};
