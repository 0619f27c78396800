#pragma once
// The 3-D spectrum waterfall tool window: the last spectra of the fed frames
// in perspective, redrawn by a 10 ms timer whenever a new one was stored; the
// timer stands still while nothing new comes.

#include "devices/core/WavType.h"
#include "displays/forms/DisplayPlacement.h"
#include "displays/core/FFTWaterfall.h"
#include "displays/forms/DisplayFeeds.h"
#include "foundation/forms/controls/VclxTypes.h"

#include <QRect>
#include <QWidget>

#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;
class TDisplayPaintBox;
class TVclxButton;
class TWavIO;
class TWavLoad;
class TWavTmp;

class TFFTDisplay3DForm : public QWidget, public TDisplayFeed {
public:
    explicit TFFTDisplay3DForm(QWidget *Owner = nullptr);
    // With the saved rectangle of the window ([MDI] FFT3D).
    static TFFTDisplay3DForm *CreatePlaced(QWidget *Owner, const QRect &Rect);
    ~TFFTDisplay3DForm() override;

    // One spectrum per interval of device time.
    void FeedFromDevice(TWavIO *Device) override;
    // Timed feeds store one spectrum per interval of system time, untimed
    // ones every call. High is the index of the last frame.
    void FeedFrames(const TStereoFrame *Frames, int High, bool Timed, bool Stereo);
    void FeedFromLoader(TWavLoad *Loader, int64_t Position, bool Timed);
    void FeedFromStore(TWavTmp *Store, int64_t FirstFrame, bool Timed, bool Stereo);
    // As a source feeds it: timed.
    void FeedFromLoader(TWavLoad *Loader, int64_t Position) override { FeedFromLoader(Loader, Position, true); }
    void FeedFromStore(TWavTmp *Store, int64_t FirstFrame, bool Stereo) override
    {
        FeedFromStore(Store, FirstFrame, true, Stereo);
    }
    void SetSampleRate(int Rate);
    void RedrawIfVisible();
    void Clear();
    int GetInterval() const { return FWaterfall.IntervalMs; }
    void SetInterval(int Ms);
    int GetSize() const { return FWaterfall.Size(); }

    const TFFTWaterfall &Waterfall() const { return FWaterfall; }
    int StyleMode() const { return FPlacement.StyleMode(); }

    TNotifyEvent OnClose;

    QWidget *Panel;
    TDisplayPaintBox *PaintBox;
    TVclxButton *BtnMenu;
    TVclxButton *BtnClose;
    QWidget *CfgPanel;
    QComboBox *cbxFFTSize;
    QComboBox *cbxLength;
    QSpinBox *edFrom;
    QSpinBox *edTo;
    QPushButton *BtnCfgOk;
    QSlider *GainTrackBar;
    QSlider *SpeedTrackBar;
    QLabel *dbPanel;
    QPushButton *BtnGainSpeed;
    QPushButton *BtnAxis;
    QWidget *CheckBoxPanel;
    QCheckBox *cbLogF;
    QCheckBox *cbLogA;
    QTimer *RefreshTimer;
    QTimer *GainSpeedTimer;
    QTimer *AxisTimer;

    void cbLogFClick();
    void cbLogAClick();
    void SpeedTrackBarChange();
    void GainTrackBarChange();
    void cbxFFTSizeChange();
    void cbxLengthChange();
    void edFromChange();
    void edToChange();
    void BtnGainSpeedClick();
    void GainSpeedTimerTimer();
    void BtnAxisClick();
    void AxisTimerTimer();
    void BtnMenuClick();
    void BtnCfgOkClick();
    void RefreshTimerTimer();
    void LoadSettings();

protected:
    void showEvent(QShowEvent *) override;
    void closeEvent(QCloseEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void moveEvent(QMoveEvent *) override;

private:
    TFFTDisplay3DForm(QWidget *Owner, const QRect &Placed);
    bool Drawable() const;
    bool Due(bool Timed);
    void Store(const TStereoFrame *Frames, int Count, bool Stereo);
    // A spectrum was stored: the refresh timer draws it.
    void NewSpectrum();
    void Draw();
    void PaintBoxResize();
    void PlaceOverlays();
    void WriteSetting(const char *Key, int Value);

    TFFTWaterfall FWaterfall;
    TDisplayPlacement FPlacement;
    std::vector<TStereoFrame> FBuffer;
    int64_t FNextDue = -1;
    bool FNewData = false;
    bool FLoading = false;
};
