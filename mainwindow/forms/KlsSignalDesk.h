#pragma once
// The specials window: a test-signal workbench that mixes four signal
// generators and the wobble sweep and plays the sum through a playback
// device, feeding the main window's spectrum and oscilloscope windows, or
// writes it into a wave file for a time limit. The generation loop runs in
// the start button's handler and keeps the windows alive through its pump.

#include "foundation/forms/controls/VclxTypes.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QTabWidget;
class QTimer;
class TFFTDisplayForm;
class TOscilloscopeDisplayForm;
class TSignalGeneratorForm;
class TTxtRscAdapter;
class TVclxButton;
class TWavOut;
class TWavSave;
class TWobbleGeneratorForm;
struct TCfg;
struct TStereoFrame;
struct TWav;

class TSpecialsForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int GeneratorCount = 4;
    static constexpr int BlockFrames = 128;

    explicit TSpecialsForm(QWidget *Owner = nullptr);
    ~TSpecialsForm() override;

    QTabWidget *pgc = nullptr;
    QWidget *TabSigGen = nullptr;
    TVclxButton *BtnSignalSound = nullptr;
    TVclxButton *BtnSignalDisk = nullptr;
    TVclxButton *BtnSigGenApply = nullptr;
    QLabel *TimeLabel = nullptr;
    std::array<TVclxButton *, GeneratorCount> BtnSigGen{};
    TVclxButton *BtnWobbleGen = nullptr;
    QLineEdit *edTimeLimit = nullptr;
    QLabel *SecondLabel = nullptr;
    QTimer *CloseTimer = nullptr;

    // Set by the main window. OnLengthChange follows a run into a file,
    // which may have been the current document's own.
    TNotifyEvent OnClosed;
    TNotifyEvent OnLengthChange;
    std::function<void(bool Enable)> OnEnableTransport;
    void SetDisplays(TFFTDisplayForm *FFT, TOscilloscopeDisplayForm *Oscilloscope);
    void SetCfg(const TCfg *Cfg) { FCfg = Cfg; }
    void SetWav(TWav *Wav);

    TSignalGeneratorForm *Generator(int Number) const { return FGenerators[size_t(Number - 1)]; }
    TWobbleGeneratorForm *WobbleGenerator() const { return FWobble; }
    bool Generating() const { return FOutput || FSaver; }
    // Frames generated since the last start.
    int64_t GeneratedFrames() const { return FGenerated; }

    void SetSoundAllowed(bool Allowed);
    void StopAll();

    // Handlers.
    void FormShow();
    bool FormCloseQuery();
    void BtnSignalSoundClick();
    void BtnSignalDiskClick();
    void BtnSigGenApplyClick();
    void BtnSigGen1Click(TVclxButton *Button);
    void BtnWobbleGenClick();
    void CloseTimerTimer();

    // Notifications of the generators and the sweep window.
    void GeneratorClosed(QObject *Sender);
    void SweepClosed();
    void SweepStateChanged();

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    // Escape that no control took closes the window, as its Close would.
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void EnableTransport(bool Enable);
    void Stop();
    bool StartSound();
    bool StartFile();
    void Generate();
    // The sum of the generators and the sweep into FBlock.
    void ComputeBlock();
    // Feeds the displays from the playing device, steps the sweep's
    // measurement and handles pending events; false when this window is gone.
    bool Pump();
    int SampleRate() const;
    bool SweepDown() const;

    TTxtRscAdapter *FTexts = nullptr;
    std::array<TSignalGeneratorForm *, GeneratorCount> FGenerators{};
    std::array<bool, GeneratorCount> FGeneratorOpen{};
    TWobbleGeneratorForm *FWobble = nullptr;
    bool FSoundAllowed = true;
    bool FClosing = false;
    TWavOut *FOutput = nullptr;
    TWavSave *FSaver = nullptr;
    QPointer<TFFTDisplayForm> FFFTDisplay;
    QPointer<TOscilloscopeDisplayForm> FOscilloscope;
    const TCfg *FCfg = nullptr;
    TWav *FWav = nullptr;
    std::vector<TStereoFrame> FBlock;
    int64_t FGenerated = 0;
    int64_t FLimitFrames = 0;
};
