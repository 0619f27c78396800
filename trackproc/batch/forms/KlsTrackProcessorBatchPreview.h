#pragma once
// Listening to how every checked file of the batch will be cut: for each
// file and track the start and the end of the track, faded, with the file
// and track lists and two gauges following what is heard. Runs from showing
// to closing; Escape closes it, Space does nothing while it runs.

#include <QDialog>

#include <cstdint>
#include <memory>
#include <vector>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;
class TTrackProcessorBatchCfg;
class TTrackProcessorBatchPreviewFile;
class TTrackProcessorBatchPreviewPlayer;
class TTxtRscAbstract;

class TTrackProcessorBatchPreviewForm : public QDialog {
public:
    // Messages the window posts itself: close, move to a file, to a track.
    static constexpr int WmClose = 1024;
    static constexpr int WmMoveToFile = 1025;
    static constexpr int WmMoveToTrack = 1026;

    explicit TTrackProcessorBatchPreviewForm(QWidget *Parent = nullptr);
    ~TTrackProcessorBatchPreviewForm() override;

    // Files: the checked entries of the batch, not owned.
    void Bind(const TTxtRscAbstract *Texts, TTrackProcessorBatchCfg *Cfg,
              std::vector<TTrackProcessorBatchPreviewFile *> Files);

    void StartPreview();
    void StopPreview();
    bool Playing() const;
    TTrackProcessorBatchPreviewPlayer &Player() { return *FPlayer; }
    void UserMessage(int Message, int Param1);
    void PlayTimerTimer();

    QLabel *BatchListLabel;
    QListWidget *BatchListBox;
    QLabel *TrackListLabel;
    QListWidget *TrackListBox;
    QLabel *PlaySecondsLabel;
    QSpinBox *sedPlaySeconds;
    QLabel *StartGaugeLabel;
    QProgressBar *StartGauge;
    QLabel *StopGaugeLabel;
    QProgressBar *StopGauge;
    QPushButton *BtnClose;
    QTimer *PlayTimer;

protected:
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void PostUserMessage(int Message, int Param1);
    void Apply(int Control, int Value);
    void FillTrackList(int File);

    const TTxtRscAbstract *FTexts = nullptr;
    TTrackProcessorBatchCfg *FCfg = nullptr;
    std::vector<TTrackProcessorBatchPreviewFile *> FFiles;
    std::unique_ptr<TTrackProcessorBatchPreviewPlayer> FPlayer;
    bool FHookInstalled = false;
};
