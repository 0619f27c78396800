#pragma once
// The open dialog's preview: what the selected file holds, and buttons that
// play it through the playback device. Each file gets a new worker thread
// (TMyWavLoadThread); the frame only shows and asks.

#include "wavedata/forms/dialogs/WavOpenDialogLoadThread.h"

#include <QWidget>

#include <array>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QTimer;
class QToolButton;
class TWavOpenDialogTxtRsc;

class TWavOpenDialogPlayerFrame : public QWidget {
    Q_OBJECT
public:
    explicit TWavOpenDialogPlayerFrame(QWidget *Parent = nullptr);
    // Stops and ends the worker.
    ~TWavOpenDialogPlayerFrame() override;

    QWidget *ButtonPanel, *TopPanel, *Panel4;
    QToolButton *BtnStop, *BtnPlay, *BtnPrev, *BtnBackward, *BtnForward, *BtnNext;
    QLabel *AudioDetailsLabel, *PlayPosLabel, *PlayLengthLabel;
    std::array<QLabel *, 4> imgtape;
    QPlainTextEdit *Memo;
    QTimer *PlayPosTimer;
    // Counts the milliseconds the position timer ran since the last start.
    int PlayPosTimerTag = 0;

    int Language() const { return FLanguage; }
    // Relabels the frame from the open dialog's texts.
    void SetLanguage(int Value);
    int AudioDriverMode = 0;
    int DevNr = -1;
    bool AutoPlay = false;
    TWavOpenDialogLoadEvent OnLoad;
    TWavOpenDialogLoadEvent OnLoadFromThread;

    // The worker of the file shown (nullptr before the first file).
    TMyWavLoadThread *Thread() const { return FThread.get(); }

    // Stops, ends the worker of the last file and starts one for FileName.
    void LoadFile(const QString &FileName);
    // Stops playing and ends the worker.
    void Finish();
    // The worker's description arrives (on the main thread).
    void ShowInfo(const QStringList &Info, int LengthMs, int PositionMs);

    void BtnStopClick();
    void BtnPlayClick();
    void BtnPrevClick();
    void BtnNextClick();
    void PlayPosTimerTimer();

private:
    void StopPlaying();

    int FLanguage = 0;
    TWavOpenDialogTxtRsc *FTexts;
    std::unique_ptr<TMyWavLoadThread> FThread;
    // Tells the description of the current worker from those of ended ones.
    int FGeneration = 0;
    int FTapeIndex = 0;
};
