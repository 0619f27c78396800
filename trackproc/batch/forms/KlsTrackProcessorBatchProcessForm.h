#pragma once
// The run view of a batch run: which file, how far it and the whole run
// are, what is being done, and the run's log. For the time of one file it
// takes over the file page's events and gives them back afterwards.

#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class TTrackProcessorBatchCfg;
class TTrackProcessorBatchElement;
class TTxtRscAbstract;

class TTrackProcessorBatchProcessForm : public QWidget {
public:
    explicit TTrackProcessorBatchProcessForm(QWidget *Parent = nullptr);
    ~TTrackProcessorBatchProcessForm() override;

    void Bind(const TTxtRscAbstract *Texts, TTrackProcessorBatchCfg *Cfg);
    // Mode 1 scans the file's tracks, 2 processes it; anything else ends the
    // file at once. The step starts from the message loop.
    void StartFile(TTrackProcessorBatchElement *Element, int Mode, int TotalUnits, int UnitsDone);
    void CancelFile();
    // Gives the page its events back and stops its editor's activity.
    void ReleaseFile();
    void ClearLog();
    void LogFinished();
    void AddLog(const QString &Line);
    QStringList LogLines() const;
    TTrackProcessorBatchElement *Element() const { return FElement; }

    std::function<void(QObject *Sender)> OnFileDone;

    // The page's events while it is held.
    void LogNumTracksCorrected();
    void ScanDone();
    void ProcessDone();
    void ActionChanged(int Kind, int Track);
    void ProgressChanged(int Percent);
    void LogLine(const QString &Text);

    QLabel *StatusLabel, *ProgressLabel, *FileNameLabel, *FileInfoLabel, *TotalLabel, *ActionLabel;
    QProgressBar *Gauge, *TotalGauge;
    QPlainTextEdit *Memo;

private:
    QString Text(const QString &Key) const;
    static QString Now();
    void Step();

    const TTxtRscAbstract *FTexts = nullptr;
    TTrackProcessorBatchCfg *FCfg = nullptr;
    TTrackProcessorBatchElement *FElement = nullptr;
    int FMode = 0;
    int FTotalUnits = 1;
    int FUnitsDone = 0;
    // The page's error lines of the processing step (shown when it ends).
    QStringList FErrorLines;
    struct TSavedEvents;
    TSavedEvents *FSaved = nullptr;
};
