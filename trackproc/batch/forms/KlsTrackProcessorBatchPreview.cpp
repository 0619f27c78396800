/*
 * Runs a modal dialog that plays excerpts of the batch's files and lets its lists and gauges
 * follow the playback. Showing the dialog starts the player, a timer drives it through Tick(), and
 * it reports back through two callbacks: OnApply updates the widgets, OnClick returns a list click
 * whose turn has come. Such clicks and the Escape key become posted messages, handled later in
 * UserMessage(). StopPreview() is the common way out for the end of playback, errors, hiding,
 * closing and destruction.
 */
#include "trackproc/batch/forms/KlsTrackProcessorBatchPreview.h"

#include "foundation/core/config/KlsStrLib.h"
#include "foundation/core/text/TxtRscAbstract.h"
#include "foundation/forms/ui/TxtRscAdapt.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchCfg.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchPreviewFile.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchPreviewPlayer.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace {

QProgressBar *Gauge(QWidget *Parent, const char *Name)
{
    auto *g = new QProgressBar(Parent);
    g->setObjectName(Name);
    g->setRange(0, 100);
    g->setValue(0);
    return g;
}

} // namespace

TTrackProcessorBatchPreviewForm::TTrackProcessorBatchPreviewForm(QWidget *Parent)
    : QDialog(Parent), FPlayer(std::make_unique<TTrackProcessorBatchPreviewPlayer>())
{
    setWindowTitle("#PreviewCaption");
    setModal(true);
    BatchListLabel = new QLabel("#BatchListOfAudioFiles", this);
    BatchListBox = new QListWidget(this);
    BatchListBox->setObjectName("BatchListBox");
    BatchListLabel->setBuddy(BatchListBox);
    TrackListLabel = new QLabel("#PreviewTracks", this);
    TrackListBox = new QListWidget(this);
    TrackListBox->setObjectName("TrackListBox");
    PlaySecondsLabel = new QLabel("#Seconds", this);
    sedPlaySeconds = new QSpinBox(this);
    sedPlaySeconds->setObjectName("sedPlaySeconds");
    sedPlaySeconds->setRange(1, 30);
    sedPlaySeconds->setValue(10);
    StartGaugeLabel = new QLabel("#Start", this);
    StartGauge = Gauge(this, "StartGauge");
    StopGaugeLabel = new QLabel(QStringLiteral("Stop"), this);
    StopGauge = Gauge(this, "StopGauge");
    BtnClose = new QPushButton("#Done", this);
    BtnClose->setObjectName("BtnClose");
    BtnClose->setDefault(true);

    auto *grid = new QGridLayout(this);
    grid->addWidget(BatchListLabel, 0, 0, 1, 2);
    grid->addWidget(BatchListBox, 1, 0, 1, 2);
    grid->addWidget(TrackListLabel, 2, 0, 1, 2);
    grid->addWidget(TrackListBox, 3, 0, 1, 2);
    grid->addWidget(PlaySecondsLabel, 4, 0);
    grid->addWidget(sedPlaySeconds, 4, 1);
    grid->addWidget(StartGaugeLabel, 5, 0);
    grid->addWidget(StartGauge, 5, 1);
    grid->addWidget(StopGaugeLabel, 6, 0);
    grid->addWidget(StopGauge, 6, 1);
    grid->addWidget(BtnClose, 7, 1, Qt::AlignRight);
    resize(420, 420);

    PlayTimer = new QTimer(this);
    PlayTimer->setInterval(100);
    connect(PlayTimer, &QTimer::timeout, this, [this] { PlayTimerTimer(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    // Passed on at once, so a new length does not have to wait for the next start.
    connect(sedPlaySeconds, &QSpinBox::valueChanged, this, [this](int Value) { FPlayer->Reader.PlaySeconds = Value; });
    // A click counts once the audio written before it has been heard.
    connect(BatchListBox, &QListWidget::itemClicked, this, [this](QListWidgetItem *Item) {
        if (Playing())
            FPlayer->QueueClick(pcBatchList, BatchListBox->row(Item));
    });
    connect(TrackListBox, &QListWidget::itemClicked, this, [this](QListWidgetItem *Item) {
        if (Playing())
            FPlayer->QueueClick(pcTrackList, TrackListBox->row(Item));
    });
    FPlayer->OnApply = [this](int Control, int Value) { Apply(Control, Value); };
    // Posted rather than handled here, since the handler may call StopPreview(), which would stop
    // the player from inside its own callback.
    FPlayer->OnClick = [this](int Control, int Line) {
        PostUserMessage(Control == pcBatchList ? WmMoveToFile : WmMoveToTrack, Line);
    };
}

TTrackProcessorBatchPreviewForm::~TTrackProcessorBatchPreviewForm()
{
    // Takes the application-wide event filter out while the widgets that StopPreview() resets
    // still exist.
    StopPreview();
}

void TTrackProcessorBatchPreviewForm::Bind(const TTxtRscAbstract *Texts, TTrackProcessorBatchCfg *Cfg,
                                           std::vector<TTrackProcessorBatchPreviewFile *> Files)
{
    // The player was given the old file pointers, so it must stop before the list is replaced.
    StopPreview();
    FTexts = Texts;
    FCfg = Cfg;
    LocalizeComponent(Texts, this, true);
    FFiles = std::move(Files);
    BatchListBox->clear();
    // Rows follow the order of FFiles, which lets a row number serve as the file index.
    for (const TTrackProcessorBatchPreviewFile *f : FFiles)
        BatchListBox->addItem(f->DisplayName());
}

bool TTrackProcessorBatchPreviewForm::Playing() const
{
    return FPlayer->Running();
}

void TTrackProcessorBatchPreviewForm::StartPreview()
{
    StopPreview();
    if (FFiles.empty())
        return;
    // The flag pairs each installation with one removal. Installed on the application, the filter
    // sees keys whichever widget has the focus.
    if (!FHookInstalled) {
        qApp->installEventFilter(this);
        FHookInstalled = true;
    }
    // The reader and the device settings must be complete before Start(). Without a configuration
    // the driver mode is 0 and the device -1.
    FPlayer->Reader.SetFiles(FFiles);
    FPlayer->Reader.PlaySeconds = sedPlaySeconds->value();
    FPlayer->DriverMode = FCfg ? FCfg->DriverMode : 0;
    FPlayer->Device = FCfg ? FCfg->PlaybackDevice : -1;
    FPlayer->Window = this;
    // Failure goes through StopPreview() to remove the filter again; the dialog itself stays open.
    if (!FPlayer->Start()) {
        StopPreview();
        return;
    }
    PlayTimer->start();
}

void TTrackProcessorBatchPreviewForm::StopPreview()
{
    // Reached from several paths, often twice in a row, so each step here must bear being run with
    // nothing playing.
    PlayTimer->stop();
    FPlayer->Stop();
    if (FHookInstalled) {
        qApp->removeEventFilter(this);
        FHookInstalled = false;
    }
    BatchListBox->clearSelection();
    BatchListBox->setCurrentRow(-1);
    TrackListBox->clearSelection();
    TrackListBox->setCurrentRow(-1);
}

void TTrackProcessorBatchPreviewForm::PlayTimerTimer()
{
    FPlayer->Tick();
    // The player can come to its end during a tick; the filter, timer and selections are then
    // cleared from here.
    if (!FPlayer->Running())
        StopPreview();
}

void TTrackProcessorBatchPreviewForm::FillTrackList(int File)
{
    TrackListBox->clear();
    // An index outside the list leaves the track list empty.
    const TTrackProcessorBatchPreviewFile *f = File >= 0 && File < int(FFiles.size()) ? FFiles[size_t(File)] : nullptr;
    if (!f)
        return;
    const QString track = FTexts ? FTexts->GetText(QStringLiteral("Track")) : QStringLiteral("Track");
    // Numbers count from 1 with two digits, so index 0 gives "Track 01 : " and the file name.
    for (int i = 0; i < f->TrackCount(); ++i)
        TrackListBox->addItem(track + QLatin1Char(' ') + ZeroPadInt(i + 1, 2) + QStringLiteral(" : ") +
                              f->TrackFileName(i));
    if (TrackListBox->count() > 0)
        TrackListBox->setCurrentRow(0);
}

void TTrackProcessorBatchPreviewForm::Apply(int Control, int Value)
{
    switch (Control) {
    case pcStartGauge:
        StartGauge->setValue(Value);
        break;
    case pcStopGauge:
        StopGauge->setValue(Value);
        break;
    case pcTrackList:
        // Setting the row from code does not emit itemClicked, so following the playback never
        // queues a click.
        TrackListBox->setCurrentRow(Value);
        break;
    case pcBatchList:
        BatchListBox->setCurrentRow(Value);
        break;
    case pcRefill:
        FillTrackList(Value);
        break;
    default:
        break;
    }
}

void TTrackProcessorBatchPreviewForm::PostUserMessage(int Message, int Param1)
{
    // Runs from the event loop after the current call has returned. With the form as context, Qt
    // drops the call if the form is destroyed first.
    QMetaObject::invokeMethod(this, [this, Message, Param1] { UserMessage(Message, Param1); }, Qt::QueuedConnection);
}

void TTrackProcessorBatchPreviewForm::UserMessage(int Message, int Param1)
{
    switch (Message) {
    case WmClose:
        done(QDialog::Rejected);
        break;
    case WmMoveToFile:
        // Playback may have ended between posting and delivery, so it is checked again. A move the
        // reader turns down ends the preview.
        if (Playing() && !FPlayer->Reader.MoveToFile(Param1))
            StopPreview();
        break;
    case WmMoveToTrack:
        if (Playing() && !FPlayer->Reader.MoveToSegment(Param1))
            StopPreview();
        break;
    default:
        break;
    }
}

bool TTrackProcessorBatchPreviewForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() != QEvent::KeyPress && Event->type() != QEvent::KeyRelease)
        return false;
    const auto *key = static_cast<QKeyEvent *>(Event);
    // Swallowed for every object, press and release alike; otherwise Space would trigger a focused
    // button.
    if (key->key() == Qt::Key_Space)
        return true;
    // One key event passes here once for each object on its way.
    const QWidget *focus = QApplication::focusWidget();
    // Accepts the event only at the focus widget, or at a window when nothing has the focus, so
    // one press of Escape is not acted on at each stop along its way.
    const bool target = Watched->isWidgetType() &&
                        (focus ? Watched == focus : static_cast<QWidget *>(Watched)->isWindow());
    if (target && Event->type() == QEvent::KeyPress && key->key() == Qt::Key_Escape) {
        // Closing hides the dialog and thereby removes this filter, so it waits until the filter
        // has returned.
        PostUserMessage(WmClose, 0);
        return true;
    }
    return false;
}

void TTrackProcessorBatchPreviewForm::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    StartPreview();
}

void TTrackProcessorBatchPreviewForm::hideEvent(QHideEvent *Event)
{
    // Hiding and closing can both occur for one dismissal; the second stop then finds nothing left
    // to end.
    StopPreview();
    QDialog::hideEvent(Event);
}

void TTrackProcessorBatchPreviewForm::closeEvent(QCloseEvent *Event)
{
    StopPreview();
    QDialog::closeEvent(Event);
}
