#pragma once
// One generator panel of the specials window: the signal type buttons, the
// frequency, phase and volume, the channel switches and the wave file to
// play. The owner embeds several (Tag is the generator's number) and asks
// each for its next frame.

#include "filters/core/tools/SignalGenerator.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollBar;
class TVclxButton;
class TWavLoad;

class TSignalGeneratorForm : public QWidget {
    Q_OBJECT
public:
    explicit TSignalGeneratorForm(QWidget *Owner = nullptr, int Tag = 1);
    ~TSignalGeneratorForm() override;

    QWidget *MainPanel = nullptr;
    QLabel *Title = nullptr;
    QWidget *GeneratorPanel = nullptr;
    TVclxButton *BtnSinus = nullptr;
    TVclxButton *BtnRect = nullptr;
    TVclxButton *BtnTriangle = nullptr;
    TVclxButton *BtnNoise = nullptr;
    TVclxButton *BtnFile = nullptr;
    QScrollBar *FrequencyScrollBar = nullptr;
    QLineEdit *edFrequency = nullptr;
    QLabel *lblHz = nullptr;
    QLabel *FileNamePanel = nullptr;
    QLineEdit *edPhase = nullptr;
    QLabel *lblDeg = nullptr;
    QScrollBar *VolumeScrollBar = nullptr;
    QLineEdit *VolumeEdit = nullptr;
    QCheckBox *cbLeft = nullptr;
    QCheckBox *cbRight = nullptr;

    int Tag = 1;
    // Where the wave file dialog starts.
    QString FileFolder;
    // Called when the panel is closed, before it stops.
    std::function<void(QObject *)> OnCloseEvent;

    const TSignalGenerator &Generator() const { return FGen; }

    void SetSampleRate(double Rate);
    void SetFrequency(double Hz, bool UpdateEdit);
    TSignalType GetSignalType();
    void Restart();
    void StopAll();
    void GenerateFrame(TStereoFrame &Frame);

    // The handlers of the type buttons, the file button and the edits.
    void BtnTypeClick();
    void BtnFileClick();
    void FrequencyScrollBarScroll();
    void edFrequencyChange();
    void edPhaseChange();
    void VolumeScrollBarScroll();
    void VolumeEditChange();

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QString TitleText() const;
    void FreeLoader();

    TSignalGenerator FGen;
    TWavLoad *FLoader = nullptr;
};
