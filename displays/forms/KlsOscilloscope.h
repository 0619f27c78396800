#pragma once
// The oscilloscope tool window: the mono sum of the fed frames as a time
// trace with time base, gain and trigger level, fed by the main window from
// the playing device, the recording, or the current document at the cursor.

#include "displays/forms/DisplayPlacement.h"
#include "displays/core/OscilloscopeTrace.h"
#include "displays/forms/DisplayFeeds.h"
#include "foundation/forms/controls/VclxTypes.h"

#include <QRect>
#include <QWidget>

#include <cstdint>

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

class TOscilloscopeDisplayForm : public QWidget, public TDisplayFeed {
public:
    explicit TOscilloscopeDisplayForm(QWidget *Owner = nullptr);
    // With the saved rectangle of the window ([MDI] Oscilloscope).
    static TOscilloscopeDisplayForm *CreatePlaced(QWidget *Owner, const QRect &Rect);
    ~TOscilloscopeDisplayForm() override;

    void FeedFromDevice(TWavIO *Device) override;
    // Recorded frames, High the index of the last one.
    void FeedFrames(const TStereoFrame *Frames, int High);
    void FeedFromStore(TWavTmp *Store, int64_t FirstFrame, bool Stereo) override;
    void FeedFromLoader(TWavLoad *Loader, int64_t Position) override;
    void SetSampleRate(int Rate);
    void Redraw();

    const TOscilloscopeTrace &Trace() const { return FTrace; }
    int RateHz() const { return FRateHz; }
    int StyleMode() const { return FPlacement.StyleMode(); }

    // Called after the span was recomputed; set by the main window.
    TNotifyEvent OnSpanChanged;
    TNotifyEvent OnClose;

    QWidget *OscilloScopePanel;
    TDisplayPaintBox *OscilloscopePaintBox;
    TVclxButton *BtnMenu;
    TVclxButton *BtnClose;
    QWidget *CfgPanel;
    QSpinBox *TimeUpDown;
    QLabel *TimePanel;
    QSpinBox *GainUpDown;
    QLabel *GainPanel;
    QSpinBox *TriggerUpDown;
    QLabel *TriggerPanel;
    QCheckBox *cbBlack;
    QPushButton *BtnOk;
    QTimer *RefreshTimer;

    void TimeUpDownClick();
    void GainUpDownClick();
    void TriggerUpDownClick();
    void cbBlackClick();
    void BtnOkClick();
    void BtnMenuClick();
    void RefreshTimerTimer();
    void LoadSettings();
    void SaveSettings();

protected:
    void showEvent(QShowEvent *) override;
    void closeEvent(QCloseEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void moveEvent(QMoveEvent *) override;

private:
    TOscilloscopeDisplayForm(QWidget *Owner, const QRect &Placed);
    bool Drawable() const;
    void ShowFrames(const TStereoFrame *Frames, int Count, bool Trigger);
    void PaintBoxResize();
    void PaintBoxDblClick();

    TOscilloscopeTrace FTrace;
    int FFeedCount = 0;
    int FRateHz = 0;
    int64_t FLastDeviceTime = 0;
    bool FBlack = true;
    bool FLoading = false;
    TDisplayPlacement FPlacement;
};
