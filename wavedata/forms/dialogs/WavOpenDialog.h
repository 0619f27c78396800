#pragma once
// The audio open dialog: the file dialog with the folder row and, to the
// right of the standard controls, a preview that describes the selected file
// and plays it, with an auto-play box. A file is previewed once the selection
// rested on it for 500 ms; the owner makes the loaders (OnLoadFromThread).

#include "wavedata/forms/dialogs/FileDialogEx.h"
#include "wavedata/forms/dialogs/WavOpenDialogLoadThread.h"

class QCheckBox;
class QTimer;
class TWavOpenDialogPlayerFrame;
class TWavOpenDialogTxtRsc;

class TWavOpenDialog : public TFileDialogEx {
    Q_OBJECT
public:
    explicit TWavOpenDialog(QWidget *Parent = nullptr);
    ~TWavOpenDialog() override;

    int Language() const { return FLanguage; }
    void SetLanguage(int Value);
    bool AutoPlay() const;
    void SetAutoPlay(bool Value);
    int AudioDriverMode() const { return FAudioDriverMode; }
    void SetAudioDriverMode(int Value);
    int DevNr() const { return FDevNr; }
    void SetDevNr(int Value);
    TWavOpenDialogLoadEvent OnLoad() const { return FOnLoad; }
    void SetOnLoad(TWavOpenDialogLoadEvent Value);
    TWavOpenDialogLoadEvent OnLoadFromThread() const { return FOnLoadFromThread; }
    void SetOnLoadFromThread(TWavOpenDialogLoadEvent Value);

    // The preview of this showing (nullptr while the dialog is closed).
    TWavOpenDialogPlayerFrame *Frame() const { return FFrame; }
    // The file previewed last ("*" before the first).
    QString LastFile() const { return FLastFile; }
    // Runs the preview of LastFile; due 500 ms after the selection moved.
    QTimer *PreviewTimer() const { return FPreviewTimer; }
    void PreviewTimerTimer();

    QWidget *PlayerPanel;
    QCheckBox *AutoPlayBox;

protected:
    void DoShow() override;
    void DoClose() override;
    void DoSelectionChange(const QString &Path) override;
    void BeforeExecute() override;
    void UpdateLayout() override;

private:
    void AutoPlayClick();

    int FLanguage = 0;
    int FAudioDriverMode = 0;
    int FDevNr = -1;
    TWavOpenDialogLoadEvent FOnLoad;
    TWavOpenDialogLoadEvent FOnLoadFromThread;
    TWavOpenDialogTxtRsc *FTexts;
    TWavOpenDialogPlayerFrame *FFrame = nullptr;
    QString FLastFile = QStringLiteral("*");
    QTimer *FPreviewTimer = nullptr;
};
