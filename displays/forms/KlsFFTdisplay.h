#pragma once
// The spectrum analyser tool window: the live spectrum of the fed frames as
// line traces with holds, grid, mouse read-out and rectangle zoom, or as LED
// bars; fed by the main window from the playing device, the recording, or
// the current document at the cursor.

#include "displays/forms/DisplayPlacement.h"
#include "devices/core/WavType.h"
#include "displays/core/FFTPicture.h"
#include "displays/forms/DisplayFeeds.h"
#include "foundation/forms/controls/VclxTypes.h"

#include <QRect>
#include <QWidget>

#include <cstdint>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class TDisplayPaintBox;
class TVclxButton;
class TWavIO;
class TWavLoad;
class TWavTmp;

class TFFTDisplayForm : public QWidget, public TDisplayFeed {
public:
    explicit TFFTDisplayForm(QWidget *Owner = nullptr);
    // With the saved rectangle of the window ([MDI] FFT).
    static TFFTDisplayForm *CreatePlaced(QWidget *Owner, const QRect &Rect);
    ~TFFTDisplayForm() override;

    // Live frames at most every 10 ms of device time.
    void FeedFromDevice(TWavIO *Device) override;
    // Recorded frames, High the index of the last one.
    void FeedFrames(const TStereoFrame *Frames, int High, bool Stereo);
    void FeedFromStore(TWavTmp *Store, int64_t FirstFrame, bool Stereo) override;
    void FeedFromLoader(TWavLoad *Loader, int64_t Position) override;
    void SetSampleRate(int Rate);
    // At the start of playing and recording.
    void ResetAnalysis(bool ClearSpectra);
    void Redraw();

    const TFFTPicture &Picture() const { return FPicture; }
    int StyleMode() const { return FPlacement.StyleMode(); }

    TNotifyEvent OnClose;

    QWidget *FFTPanel;
    TDisplayPaintBox *FFTPaintBox;
    TVclxButton *BtnMenu;
    TVclxButton *BtnClose;
    QWidget *CfgPanel;
    QSpinBox *FFTSizeUpDown;
    QLabel *FFTSizePanel;
    QSpinBox *SpeedUpDown;
    QLabel *SpeedPanel;
    QSpinBox *RangeUpDown;
    QLabel *RangePanel;
    QPushButton *BtnCorr;
    QCheckBox *cbLED;
    QCheckBox *cbBlack;
    QCheckBox *cbLogX;
    QCheckBox *cbMinMax;
    QCheckBox *cbStereo;
    QPushButton *BtnOk;
    QTimer *RefreshTimer;

    void FFTSizeUpDownClick();
    void SpeedUpDownClick();
    void RangeUpDownClick();
    void cbMinMaxClick();
    void cbLogXClick();
    void cbBlackClick();
    void cbStereoClick();
    void BtnCorrClick();
    void cbLEDClick();
    void BtnOkClick();
    void BtnMenuClick();
    void RefreshTimerTimer();
    void LoadSettings();
    void SaveSettings();

    void FFTPaintBoxMouseDown(Qt::MouseButton Button, int X, int Y);
    void FFTPaintBoxMouseMove(int X, int Y);
    void FFTPaintBoxMouseUp(int X, int Y);
    void FFTPaintBoxDblClick();

protected:
    void showEvent(QShowEvent *) override;
    void closeEvent(QCloseEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void moveEvent(QMoveEvent *) override;

private:
    TFFTDisplayForm(QWidget *Owner, const QRect &Placed);
    bool Drawable() const;
    void Analyse(const TStereoFrame *Frames, int Count, bool Average, bool Stereo);
    void DrawFrame(bool TwoChannels, bool Incremental);
    void ApplyFFTSize(int Size);
    void FFTPanelResize();
    void SetPanelColour();

    TFFTPicture FPicture;
    TDisplayPlacement FPlacement;
    std::vector<TStereoFrame> FBuffer;
    int FUserSize = TFFTPicture::MaxSize;
    bool FLastStereo = false;
    bool FShown = false;
    bool FDoubleClicked = false;
    int64_t FLastMouseTime = 0;
    int FLastMouseX = -1, FLastMouseY = -1;
};
