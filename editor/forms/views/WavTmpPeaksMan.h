#pragma once
// The state and drawing engine behind every waveform display: the view
// description the store paints from, a table of zoom levels, the visible
// range and how it follows the cursor, the cursor with its own overlay so
// that moving it never repaints the wave, repaint requests coalesced to one
// per pass of the event loop, idle-time building of missing peaks at a fixed
// pace, and the peak levels of the wave, the view and the selection. The
// mouse is its owner's business.
//
// The owner binds canvases (paint boxes, or images) and rectangles into
// PaintData; the manager paints into off-screen bitmaps of those sizes and
// copies them to the bound canvases.

#include "devices/core/WavType.h"
#include "wavedata/forms/views/WavTmpPaint.h"

#include <QImage>
#include <QObject>

#include <climits>
#include <memory>
#include <vector>

class QTimer;
class TWavTmp;

enum TWavTmpPeaksManPositionMode { pomNone, pomStep, pomCenter };
enum TWavTmpPeaksCursorDrawMode { cdmSolid, cdmXor };

// The five off-screen bitmaps.
enum TWavTmpPeaksPane { wpLeftWave, wpRightWave, wpTime, wpLeftAxis, wpRightAxis };

class TWavTmpPeaksMan : public QObject {
public:
    static constexpr int ZoomHigh = 360;
    // QueryPoint's answer for no hit.
    static constexpr int32_t NoPoint = INT32_MIN;

    explicit TWavTmpPeaksMan(QObject *AOwner = nullptr);
    ~TWavTmpPeaksMan() override;

    TWavTmp *Wav() const { return FWav; }
    void SetWav(TWavTmp *Value) { FWav = Value; }
    int32_t NumSamples() const { return FNumSamples; }
    void SetNumSamples(int32_t Value);
    // The cursor frame, within 0 .. NumSamples - 1.
    int32_t Position() const { return FPosition; }
    void SetPosition(int32_t Value);
    TWavTmpPeaksManPositionMode PositionMode() const { return FPositionMode; }
    void SetPositionMode(TWavTmpPeaksManPositionMode Value);
    int Zoom() const { return FZoom; }
    void SetZoom(int Value);
    // Half width in pixels of the shaded band around the cursor line.
    int CursorFrameSize() const { return FCursorFrameSize; }
    void SetCursorFrameSize(int Value);
    float CursorContrast() const { return FCursorContrast; }
    void SetCursorContrast(float Value);
    TWavTmpPeaksCursorDrawMode CursorDrawMode() const { return FCursorDrawMode; }
    void SetCursorDrawMode(TWavTmpPeaksCursorDrawMode Value);
    // A 100 ms timer that builds peaks in the background.
    bool ToggleTimer() const { return FTimer != nullptr; }
    void SetToggleTimer(bool Value);

    TWavTmpPeaksPaintData *PaintData() const { return FPaintData; }
    int32_t ViewStart() const { return FPaintData->ViewStart; }
    int32_t ViewStop() const { return FPaintData->ViewEnd; }
    // Factor of a zoom level: 1.0 shows the whole wave, 1,000,000 the most.
    double ZoomTableValue(int Level) const;
    // Frames visible at the current zoom level (at least 1).
    int32_t ZoomSpan() const { return FSpan; }

    // The closest zoom that shows From..To, centred on them.
    void ZoomToRange(int32_t From, int32_t To);
    // The visible range at Start with the current span, kept inside the wave.
    void SetViewStart(int32_t Start);
    double GetZoomFactor() const { return ZoomTableValue(FZoom); }
    // One idle step at the current time or at Now (milliseconds); true when
    // the peaks of the visible range are complete.
    bool ProcessPeaks();
    bool ProcessPeaksAt(quint32 Now);
    // One full repaint, posted; any number of requests before the event loop
    // runs give one repaint.
    void Invalidate();
    // One repaint of the cursor band, posted, when its column changed.
    void InvalidateCursor();
    // Hit test of pane 0 (left channel), 1 (right channel) or 2 (time axis):
    // kind 0 tells whether the point lies in the pane (0) , kind 2 gives the
    // frame under column X, kind 3 the frame under the cursor when X lies in
    // its band; NoPoint for no hit and every other kind.
    int32_t QueryPoint(int Pane, int X, int Y, int Kind) const;

    // Largest absolute level per channel (0..1) of the whole wave, the view
    // and the selection, as of the last completed peak check.
    const TStereoFrame &WaveLevel() const { return FWaveLevel; }
    const TStereoFrame &ViewLevel() const { return FViewLevel; }
    const TStereoFrame &SelectionLevel() const { return FSelectionLevel; }

    // What the posted requests run.
    void FullRepaint();
    void CursorRepaint();

    const QImage &Bitmap(TWavTmpPeaksPane Pane) const { return FBitmaps[Pane]; }
    // The cursor's pixel column on a channel's bitmap, -1 when not visible.
    int CursorX(int Channel) const { return FCursor[Channel].X; }

protected:
    bool event(QEvent *Event) override;

private:
    struct TCursorArea {
        QImage Saved;      // the wave under the band, without the cursor
        int SavedX = 0;
        int X = -1;
        int RestoredX = 0; // the area last put back
        int RestoredWidth = 0;
    };

    void BuildZoomTable();
    int32_t SpanOf(int Level) const;
    void ApplyZoom(int Level);
    void MoveCursor(int32_t Old, int32_t New);
    int CursorColumn(int Channel) const;
    void SaveCursorArea(int Channel, int X);
    void DrawCursorBand(int Channel, int X);
    void RestoreCursorArea(int Channel);
    void CopyToScreen(int Channel, int X, int Width);
    void ComputeLevels();
    void TimerTick();
    void Post(int Kind, bool &Pending);

    TWavTmp *FWav = nullptr;
    int32_t FNumSamples = 0;
    int32_t FPosition = 0;
    TWavTmpPeaksManPositionMode FPositionMode = pomStep;
    int FZoom = 0;
    int32_t FSpan = 1;
    int FCursorFrameSize = 7;
    float FCursorContrast = 0.25f;
    TWavTmpPeaksCursorDrawMode FCursorDrawMode = cdmXor;
    QTimer *FTimer = nullptr;
    TWavTmpPeaksPaintData *FPaintData;
    std::vector<double> FZoomTable;
    QImage FBitmaps[5];
    TCursorArea FCursor[2];
    bool FSwapScreenOrder = false;

    TStereoFrame FWaveLevel{0, 0};
    TStereoFrame FViewLevel{0, 0};
    TStereoFrame FSelectionLevel{0, 0};
    bool FLevelsDirty = true;
    int32_t FLevelsLength = -1;
    int32_t FLevelsView[2] = {-1, -1};
    int32_t FLevelsSelection[2] = {-1, -1};

    quint32 FLastPeakCheck = 0;
    quint32 FLastRepaintPass = 0;
    bool FRepaintNeeded = false;
    bool FFullPending = false;
    bool FCursorPending = false;
};
