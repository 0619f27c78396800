/*
 * Tool window that looks for the tracks in a recording, using a pause length, a minimum track
 * length and a trigger level. The first scan reads the audio in a worker thread whose reports
 * arrive as queued calls; once the levels are stored, later scans apply the settings to them
 * directly in StartScan. On both ways the marks go through SetMark, TakeTracks matches them to the
 * final list, and a timer leads to TrackSplitFinishedTimerTimer, which restores the buttons and
 * calls OnScanFinished. The worker uses FScan, so it must be joined before FScan is read or
 * cleared.
 */
#include "trackproc/batch/forms/KlsTrackProcessorBatchScanForm.h"

#include "editor/core/EditorTrackList.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/config/CacheIniFile.h"
#include "foundation/forms/ui/TxtRscAdapt.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchCfg.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchScanThread.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormData.h"
#include "trackproc/core/KlsTrackProcessorScan.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"
#include "wavedata/core/formats/WavFile.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <limits>

namespace {

QSpinBox *SpinEdit(QWidget *Parent, const char *Name, int Min, int Max, int Step, int Value)
{
    auto *s = new QSpinBox(Parent);
    s->setObjectName(Name);
    // The range must be set before the value: a new spin box goes from 0 to 99 and would turn 2000
    // into 99.
    s->setRange(Min, Max);
    s->setSingleStep(Step);
    s->setValue(Value);
    return s;
}

QLabel *Label(QWidget *Parent, const QString &Text)
{
    return new QLabel(Text, Parent);
}

} // namespace

TTrackProcessorBatchScanForm::TTrackProcessorBatchScanForm(QWidget *Parent)
    : QWidget(Parent, Qt::Tool), FScan(std::make_unique<TTrackProcessorScan>())
{
    setWindowTitle("#CaptionScanForm");
    LabelPause = Label(this, "#Pause");
    sedPause = SpinEdit(this, "sedPause", 500, 9999, 100, 2000);
    LabelMinTrackLen = Label(this, "#MinTrackLen");
    sedMinTrackLen = SpinEdit(this, "sedMinTrackLen", 1, 999, 1, 90);
    LabelTrigger = Label(this, "#TriggerLevel");
    sedTrigger = SpinEdit(this, "sedTrigger", -90, -5, 1, -50);
    cbTriggerLevelAuto = new QCheckBox("#Auto", this);
    cbTriggerLevelAuto->setChecked(true);
    BtnScan = new QPushButton("#StartTrackScan", this);
    BtnCancel = new QPushButton("#Cancel", this);
    BtnCancel->hide();
    Gauge = new QProgressBar(this);
    Gauge->setRange(0, 100);
    Gauge->setValue(0);
    Gauge->hide();

    auto *grid = new QGridLayout(this);
    grid->addWidget(LabelPause, 0, 0);
    grid->addWidget(sedPause, 0, 1);
    grid->addWidget(Label(this, "#ms"), 0, 2);
    grid->addWidget(LabelMinTrackLen, 1, 0);
    grid->addWidget(sedMinTrackLen, 1, 1);
    grid->addWidget(Label(this, "#sec"), 1, 2);
    grid->addWidget(LabelTrigger, 2, 0);
    grid->addWidget(sedTrigger, 2, 1);
    grid->addWidget(Label(this, "#dB"), 2, 2);
    grid->addWidget(cbTriggerLevelAuto, 3, 1, 1, 2);
    // Cancel takes the scan button's place while a scan runs.
    grid->addWidget(BtnScan, 4, 0, 1, 3);
    grid->addWidget(BtnCancel, 4, 0, 1, 3);
    grid->addWidget(Gauge, 5, 0, 1, 3);

    TrackSplitFinishedTimer = new QTimer(this);
    // The end is announced 100 ms after the scan and from the message loop, so the full gauge can
    // be seen for a moment.
    TrackSplitFinishedTimer->setInterval(100);
    TrackSplitFinishedTimer->setSingleShot(true);
    TrackSplitAgainTimer = new QTimer(this);
    TrackSplitAgainTimer->setInterval(10);
    connect(TrackSplitFinishedTimer, &QTimer::timeout, this, [this] { TrackSplitFinishedTimerTimer(); });
    connect(TrackSplitAgainTimer, &QTimer::timeout, this, [this] { TrackSplitAgainTimerTimer(); });
    connect(BtnScan, &QPushButton::clicked, this, [this] { BtnScanClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { Cancel(); });
}

TTrackProcessorBatchScanForm::~TTrackProcessorBatchScanForm()
{
    // Set before Stop: Cancel then starts no timer and Stop leaves out the finish handler, so
    // OnScanFinished is not called from here.
    FDestroying = true;
    OnScanStart = nullptr;
    OnScanCancel = nullptr;
    OnTrack = nullptr;
    OnClose = nullptr;
    // The worker holds pointers to FScan and to this window's handlers, so it has to be gone
    // before the members are destroyed.
    Stop(true);
}

void TTrackProcessorBatchScanForm::Bind(const TTxtRscAbstract *Texts, TTrackProcessorBatchCfg *Cfg,
                                        TTrackProcessorBatchWaveFormData *Data)
{
    LocalizeComponent(Texts, this, true);
    // Ends a worker still reading the old data before FData changes.
    Stop(true);
    // The stored levels belong to the old audio. They are dropped together with the flag, so the
    // next StartScan reads in full.
    FScan->Forget();
    FLevelsStored = false;
    FHasResult = false;
    FMarks.clear();
    FCfg = Cfg;
    FData = Data;
    FFrequency = 44100;
    if (Data) {
        // The loader is looked up and asked with its mutex held. Without data or loader the rate
        // stays at 44100.
        std::lock_guard<std::mutex> lock(Data->LoaderMutex());
        if (Data->Loader)
            FFrequency = Data->Loader->Frequency();
    }
}

int TTrackProcessorBatchScanForm::Progress() const
{
    return Gauge->value();
}

void TTrackProcessorBatchScanForm::MoveBy(int Dx, int Dy)
{
    move(pos() + QPoint(Dx, Dy));
}

// OnQueryScan can refuse by setting its flag to false; with no handler the scan starts. StartScan
// itself does not ask.
void TTrackProcessorBatchScanForm::BtnScanClick()
{
    bool allow = true;
    if (OnQueryScan)
        OnQueryScan(this, allow);
    if (allow)
        StartScan();
}

void TTrackProcessorBatchScanForm::SetControlsEnabled(bool Enabled)
{
    sedPause->setEnabled(Enabled);
    sedMinTrackLen->setEnabled(Enabled);
    sedTrigger->setEnabled(Enabled);
    cbTriggerLevelAuto->setEnabled(Enabled);
}

void TTrackProcessorBatchScanForm::StartScan()
{
    // The end of an earlier scan still pending is not this scan's end.
    TrackSplitFinishedTimer->stop();
    TrackSplitAgainTimer->stop();
    if (OnScanStart)
        OnScanStart(this);
    FMarks.clear();
    FHasResult = false;
    BtnScan->hide();
    BtnCancel->show();
    if (isVisible())
        BtnCancel->setFocus();
    Gauge->setValue(0);
    Gauge->show();
    SetControlsEnabled(false);

    TTrackProcessorScanParams params;
    params.PauseMs = sedPause->value();
    params.MinTrackLenS = sedMinTrackLen->value();
    params.TriggerDB = sedTrigger->value();
    params.TriggerAuto = cbTriggerLevelAuto->isChecked();
    // TrackFound and TakeTracks fall back to the same 75 without a configuration, so their marks
    // can be compared.
    params.TimeGrid = FCfg ? FCfg->TimeGrid : 75;

    if (FLevelsStored) {
        // The levels of the full read are kept: pause, minimum length and
        // threshold as shown now apply to them.
        FScan->OnTrack = [this](TTrackSplit *, int Index, int32_t Start, int32_t End) {
            TrackFound(Index, Start, End);
        };
        FScan->Scan(TTrackProcessorScan::TReader(), std::numeric_limits<int32_t>::max(), FFrequency, true, params);
        FScan->OnTrack = nullptr;
        TakeTracks();
        // In automatic mode the level that was found replaces the one shown, held to the box's
        // range of -90 to -5.
        if (params.TriggerAuto)
            sedTrigger->setValue(FScan->Threshold());
        // The result is complete here. The timer just runs the gauge up, so OnScanFinished comes
        // after StartScan has returned, as it does with the worker.
        FAgainTag = 0;
        TrackSplitAgainTimer->start();
        FHasResult = true;
        return;
    }
    if (FThread)
        return;
    FThread = std::make_unique<TTrackProcessorBatchScanThread>(FData, FScan.get(), params);
    // Captured by the handlers to compare with FThread, which tells whether a report is from the
    // current worker.
    TTrackProcessorBatchScanThread *thread = FThread.get();
    // The worker's reports reach this window as queued calls; a report of a
    // thread already gone is dropped.
    FThread->OnProgress = [this, thread](int Percent) {
        QMetaObject::invokeMethod(this, [this, thread, Percent] {
            if (FThread.get() == thread)
                ThreadProgress(Percent);
        }, Qt::QueuedConnection);
    };
    FThread->OnTrack = [this, thread](int Index, int32_t Start, int32_t End) {
        QMetaObject::invokeMethod(this, [this, thread, Index, Start, End] {
            if (FThread.get() == thread)
                TrackFound(Index, Start, End);
        }, Qt::QueuedConnection);
    };
    connect(thread, &QThread::finished, this, [this, thread] {
        if (FThread.get() == thread)
            ThreadEnded();
    }, Qt::QueuedConnection);
    // At normal priority also with the window hidden (a batch run's scan):
    // only hiding a running scan sends it to the background.
    FThread->Begin();
}

// End is the track's last sample, so the sample after it is snapped and 1 taken off. If one track
// ends at 44099 and the next starts at 44100, both snap 44100: they stay adjacent, with no gap or
// overlap.
void TTrackProcessorBatchScanForm::TrackFound(int Index, int32_t Start, int32_t End)
{
    const int grid = FCfg ? FCfg->TimeGrid : 75;
    SetMark(Index, TMark{SnapToTimeGrid(Start, FFrequency, grid), SnapToTimeGrid(End + 1, FFrequency, grid) - 1});
}

// With marks 0 to 4 held, a report for index 2 drops marks 2, 3 and 4 and adds the new one as mark
// 2.
void TTrackProcessorBatchScanForm::SetMark(int Index, const TMark &M)
{
    // A detection that runs again (the automatic threshold) reports from
    // its first track on: the later marks are replaced.
    if (Index < int(FMarks.size()))
        FMarks.resize(size_t(std::max(0, Index)));
    FMarks.push_back(M);
    if (OnTrack)
        OnTrack(this, Index, M.Start, M.End);
}

void TTrackProcessorBatchScanForm::TakeTracks()
{
    // The scan's final list (held inside the audio, after an automatic
    // threshold) is what counts; marks that differ are reported again. A
    // track that reaches the end of the audio keeps its last frame: the
    // recording's end is no grid point.
    const auto &tracks = FScan->Tracks();
    const int grid = FCfg ? FCfg->TimeGrid : 75;
    const int32_t last = FScan->AudioLength() - 1;
    // Marks beyond the final list are cut first; the loop then replaces or adds, so both lists end
    // with the same length.
    FMarks.resize(std::min(FMarks.size(), tracks.size()));
    for (size_t i = 0; i < tracks.size(); ++i) {
        const TMark m{SnapToTimeGrid(tracks[i].Start, FFrequency, grid),
                      SnapStopToTimeGrid(tracks[i].Stop, FFrequency, grid, last)};
        // SetMark cuts the list at its index, so from the first difference on the later tracks are
        // reported as well. If of four marks just mark 1 differs, then 1, 2 and 3 are reported.
        if (i < FMarks.size() && FMarks[i] == m)
            continue;
        SetMark(int(i), m);
    }
}

void TTrackProcessorBatchScanForm::ThreadProgress(int Percent)
{
    Gauge->setValue(Percent);
    if (OnProgress)
        OnProgress(this, Percent);
}

// Does nothing without a worker. Afterwards FThread is null, so reports still queued from the old
// worker fail their comparison and are dropped.
void TTrackProcessorBatchScanForm::JoinThread()
{
    if (FThread)
        FThread->Terminate();
    FThread.reset();
}

void TTrackProcessorBatchScanForm::ThreadEnded()
{
    // Read before JoinThread, which destroys the thread object.
    const bool completed = FThread && FThread->Completed();
    JoinThread();
    if (!completed)
        return;
    TakeTracks();
    if (cbTriggerLevelAuto->isChecked())
        sedTrigger->setValue(FScan->Threshold());
    // From here on StartScan works from the stored levels, until Bind brings other audio.
    FLevelsStored = true;
    FHasResult = true;
    Gauge->setValue(100);
    TrackSplitFinishedTimer->start();
}

void TTrackProcessorBatchScanForm::TrackSplitFinishedTimerTimer()
{
    // Either timer can lead here; both are stopped so that the end is reported once.
    TrackSplitFinishedTimer->stop();
    TrackSplitAgainTimer->stop();
    Gauge->hide();
    Gauge->setValue(0);
    SetControlsEnabled(true);
    // Has to be asked before the button is hidden, as a hidden widget loses the focus.
    const bool hadFocus = BtnCancel->hasFocus();
    BtnScan->show();
    BtnCancel->hide();
    if (hadFocus && isVisible())
        BtnScan->setFocus();
    if (OnScanFinished)
        OnScanFinished(this);
}

// Raises the gauge in steps of 10: ten ticks show 10 to 100, and the eleventh reaches 110 and ends
// the scan.
void TTrackProcessorBatchScanForm::TrackSplitAgainTimerTimer()
{
    FAgainTag += 10;
    if (FAgainTag > 100) {
        TrackSplitFinishedTimerTimer();
        return;
    }
    Gauge->setValue(FAgainTag);
    if (OnProgress)
        OnProgress(this, FAgainTag);
}

// OnScanCancel is called at once, and the timer brings the buttons back later through the usual
// finish handler. OnScanFinished therefore follows a cancelled scan too, with FHasResult false.
void TTrackProcessorBatchScanForm::Cancel()
{
    JoinThread();
    if (!FDestroying)
        TrackSplitFinishedTimer->start();
    // A half read is thrown away: the next start reads the file again.
    if (!FLevelsStored)
        FScan->Forget();
    FHasResult = false;
    if (OnScanCancel)
        OnScanCancel(this);
}

// With Terminate set, a running scan is cancelled and finished before the call returns:
// OnScanCancel comes first, then OnScanFinished without the 100 ms wait. Without it the worker
// goes on in the background.
void TTrackProcessorBatchScanForm::Stop(bool Terminate)
{
    if (FThread) {
        if (Terminate) {
            Cancel();
            TrackSplitFinishedTimer->stop();
            if (!FDestroying)
                TrackSplitFinishedTimerTimer();
        } else {
            FThread->SetBackground(true);
        }
    }
    TrackSplitFinishedTimer->stop();
    TrackSplitAgainTimer->stop();
}

// The stored levels are kept, so the next scan after a Reset need not read the audio again.
void TTrackProcessorBatchScanForm::Reset()
{
    Stop(true);
    FHasResult = false;
    FMarks.clear();
}

void TTrackProcessorBatchScanForm::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    if (FCfg && FCfg->Ini) {
        TCfgRect r;
        ReadIniRect(*FCfg->Ini, BatchWindowSection(*FCfg), "Scan", r);
        // A stored rectangle 30 or less wide or high is not used. From a larger one just the
        // position is taken, not the size.
        if (r.Right - r.Left > 30 && r.Bottom - r.Top > 30)
            move(r.Left, r.Top);
    }
    if (FThread)
        FThread->SetBackground(false);
}

void TTrackProcessorBatchScanForm::hideEvent(QHideEvent *Event)
{
    QWidget::hideEvent(Event);
    if (FThread)
        FThread->SetBackground(true);
    // A minimized or maximized window has no normal position worth keeping, so the stored one
    // stays.
    if (FCfg && FCfg->Ini && !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) {
        const QRect g = frameGeometry();
        // QRect's right and bottom lie inside the rectangle, so 1 is added: left 100 and width 200
        // give right() 299, stored as 300, and showEvent gets 200 again as the difference.
        WriteIniRect(*FCfg->Ini, BatchWindowSection(*FCfg), "Scan", TCfgRect{g.left(), g.top(), g.right() + 1, g.bottom() + 1});
    }
}

// Closing does not end a scan by itself: the window is hidden, and hideEvent sends the worker to
// the background.
void TTrackProcessorBatchScanForm::closeEvent(QCloseEvent *Event)
{
    QWidget::closeEvent(Event);
    if (OnClose)
        OnClose(this);
}
