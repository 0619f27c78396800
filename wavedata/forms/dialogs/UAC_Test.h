#pragma once
// The UAC codec's test window: plays a WAV or MP3 file through a sound device
// with every frame passed through the UAC encoder and straight back through
// the decoder, and shows the decoded spectrum, the sub-bands and the bit rate.

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

#include "devices/core/WavType.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QScrollBar;
class QSpinBox;
class QTimer;
class TUacFrameDecoder;
class TUacFrameEncoder;
class TVclxButton;
class TWavLoad;
class TWavOut;

class TUAC_TestForm : public QDialog {
    Q_OBJECT
public:
    explicit TUAC_TestForm(QWidget *parent = nullptr);
    ~TUAC_TestForm() override;

    // LowpassHz > 0 sets the sub-bands from that frequency (automatic off);
    // the file opens and plays when the start-up timer fires.
    void SetupTest(const QString &FileName, int Kbps, int OutputDriverType, bool FullRate, bool VBR, int LowpassHz);
    void SetLanguage(int Language);
    int DeviceIndex = -1;

    // Opens FileName (".mp3" by its extension, anything else as RIFF PCM).
    bool OpenFile(const QString &FileName);
    void BtnPlayClick();
    // One step of the processing state machine; false when the device
    // refused the frames (it is full) or the file ended.
    bool ProcessStep();
    // The frame the loader goes to after a seek: a multiple of one step.
    int64_t SeekTarget() const { return FSeekTarget; }
    void ScrollBarChange(int Value);
    void SeekTimerTimer();
    // Processes steps until the device is full (the play timer's work); with
    // the graphics display on it also stops 5 ms before the next tick, so
    // the pictures get their share of the time.
    void PlayTimerTimer();
    // Milliseconds of a steady clock (tests put their own there).
    std::function<int64_t()> TickClock;
    // The position, bit rate and spectrum displays follow the device.
    void updateDisplay();
    bool Playing() const;
    int MeasuredKbps() const { return FKbps; }
    // The frames last handed to the device and their count.
    const std::vector<TStereoFrame> &WorkBuffer() const { return FWork; }
    int WorkFrames() const { return FWorkFrames; }
    TWavLoad *Loader() const { return FLoader; }

    // One decoded step as the pictures show it.
    struct TDisplayStep {
        int Step = -1; // the step's number since playing started
        std::vector<float> Spectrum;
        // Per sub-band: its resolution and where its second and third
        // segments start (all 0 for a band the step did not carry).
        int Resolution[32] = {};
        int Segment2[32] = {};
        int Segment3[32] = {};
    };
    // The step the pictures show (nullptr: none yet).
    const TDisplayStep *DisplayedStep() const;
    // The codebook usage of the last five seconds onto the gauges.
    void HistogramTimerTimer();

    TVclxButton *BtnLoad, *BtnPlay;
    QScrollBar *ScrollBar;
    QSpinBox *sedStepsPerFrame, *sedKBPS, *sedSubBands;
    QCheckBox *cbSubbBandAuto, *cbVBR, *cbFullRate, *cbShow, *cbLow, *cbEnc, *cbMono;
    QWidget *pbx, *pbx2, *pbx3, *GraphicsPanel, *HuffmanPanel;
    // Gauge1 .. Gauge20: four codebook families for each resolution 2 .. 6.
    QProgressBar *Gauge[20];
    QLabel *kbpsPanel, *bytesPerFramePanel, *Label1, *Label4, *lblInfo, *Labelkbps;
    QLabel *lblStepsPerFrame, *lblSubbands, *lblOut;
    QTimer *SeekTimer, *StartupTimer, *PlayTimer, *RestartPlayTimer, *RepaintTimer, *HistogramTimer;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void sedKBPSChange();
    void sedSubBandsChange();
    void sedStepsPerFrameChange();
    void cbSubbBandAutoClick();
    void rateVisibility();
    void cbMonoClick();
    void restartPlay();
    void stopPlay();
    // Rate and channels of the file for the encoder; both codec halves reset.
    void prepareCodec();
    void paintSpectrum(QWidget *w);
    void paintResolutions(QWidget *w);
    // The decoder's step into the ring of steps.
    void RecordStep(const float *Spectrum);
    void ClearSteps();

    QString FFileName;
    TWavLoad *FLoader = nullptr;
    TWavOut *FOut = nullptr;
    std::unique_ptr<TUacFrameEncoder> FEncoder;
    std::unique_ptr<TUacFrameDecoder> FDecoder;
    int FDriverType = 0;
    int FPendingLowpass = 0;
    bool FStereoProcessing = false;
    std::vector<TStereoFrame> FWork;
    int FWorkFrames = 0;
    std::vector<uint8_t> FEncoded;
    // The decoded steps, newest at FStepWrite - 1: the device plays more
    // than a second behind the decoder, and the pictures show what is heard.
    std::vector<TDisplayStep> FSteps;
    int FStepWrite = 0;
    int64_t FDecodedSamples = 0;
    int FDisplayed = -1;      // index into FSteps
    int64_t FShownStep = -1;  // the played step last looked up
    int FKbps = 0, FBytesPerFrame = 0;
    int FState = 0;
    bool FClosing = false, FResume = false;
    bool FInPlayTimer = false;
    int64_t FSeekTarget = 0;
    bool FWasPlayingBeforeRestart = false;
};
