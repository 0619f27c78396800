#pragma once
// Shown on a batch file's page while the file has no tracks: the user says
// how many tracks it has and how they are to be found.

#include <QWidget>

#include <functional>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TTrackProcessorBatchCfg;
class TTxtRscAbstract;

class TTrackProcessorBatchNoTracksForm : public QWidget {
public:
    // Scan modes the panel reports.
    enum : int { smNone = 0, smUnknown = 1, smFixAuto = 2, smFixHand = 8, smTrack1 = 9 };

    explicit TTrackProcessorBatchNoTracksForm(QWidget *Parent = nullptr);

    void Bind(const TTxtRscAbstract *Texts, TTrackProcessorBatchCfg *Cfg);
    int GetScanMode() const;
    int GetNumTracks() const;
    // 0 keep the fixed number, 1 take the file as one track.
    int GetScanFailMode() const;

    QLabel *InfoText;
    QLabel *InfoHint;
    QRadioButton *rbUnknown;
    QRadioButton *rbFixAuto;
    QRadioButton *rbFixHand;
    QRadioButton *rbTrack1;
    QSpinBox *sedNumTracks;
    QLabel *TracksLabel;
    QGroupBox *rgTrackScanFailMode;
    QRadioButton *rbFailApply;
    QRadioButton *rbFailTrack1;
    QPushButton *BtnContinue;

    std::function<void(QObject *Sender)> OnContinue;

private:
    void Choice(QRadioButton *Button);

    TTrackProcessorBatchCfg *FCfg = nullptr;
};
