/*
 * Runs the page of one audio file: header, overview picture, output settings and a list of tracks
 * with a detail panel for each. FFile holds the file's facts and song information, d->Tracks the
 * panels and TrackListBox the rows; SetNumTracks and RemoveTrack keep the three in step. Bind
 * comes before the first showing and reads the file's facts; showEvent opens the file again for
 * overview and editor, and hiding lets it go once nothing uses it. Marks, cursor and speed reach
 * the editor through FBar. The loader in FData is shared with threads, so it is replaced under
 * LoaderMutex.
 */
#include "trackproc/batch/forms/KlsTrackProcessorBatchElement.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchElementPrivate.h"

#include "foundation/core/config/CacheIniFile.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsStrLib.h"
#include "foundation/core/text/TxtRscAbstract.h"
#include "foundation/forms/ui/TxtRscAdapt.h"
#include "platform/core/MemIniFile.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchApplySettings.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchCfg.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchNoTracksForm.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchTemplateForm.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchScanForm.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchTrack.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWaveFormEdit.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWaveFormZoom.h"
#include "editor/forms/KlsEditorTrackAssistent.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/text/Txtrsc.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchElementEntry.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchScanState.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchSongInfo.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTemplate.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTrackData.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormData.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormThread.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/forms/dialogs/FileDialogEx.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>


namespace {

QLabel *NewLabel(QWidget *Parent, const QString &Text)
{
    return new QLabel(Text, Parent);
}

QString TrackCaption(int Number)
{
    return QStringLiteral("Track ") + ZeroPadInt(Number, 2);
}

} // namespace

// Creates the widgets with "#" keys as texts, which Bind localises later, and connects them. The
// helper objects receive this page before the widgets exist, so their constructors must not touch
// a widget.
TTrackProcessorBatchElement::TTrackProcessorBatchElement(QWidget *Owner)
    : QWidget(Owner), d(std::make_unique<TPrivate>()), FData(std::make_unique<TTrackProcessorBatchWaveFormData>()),
      FBar(std::make_unique<TTrackProcessorBatchElementEditorBar>(*this)),
      FOverview(std::make_unique<TTrackProcessorBatchElementOverview>(*this)),
      FSongInfo(std::make_unique<TTrackProcessorBatchElementSongInfo>(*this)),
      FEntry(std::make_unique<TTrackProcessorBatchElementSessionEntry>(*this)),
      FApply(std::make_unique<TTrackProcessorBatchElementApply>(*this)),
      FRun(std::make_unique<TTrackProcessorBatchElementRun>(*this))
{
    setObjectName(QStringLiteral("TTrackProcessorBatchElement"));
    FileNameLabel = new QLabel(this);
    QFont bold = FileNameLabel->font();
    bold.setBold(true);
    FileNameLabel->setFont(bold);
    FileInfoLabel = new QLabel(this);
    NumTracksLabel = new QLabel(this);
    NumTracksLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    WaveFormPanel = new QWidget(this);
    WaveFormPanel->setAutoFillBackground(true);
    WaveFormPanel->setMinimumHeight(72);
    WaveFormPaintBox = new QWidget(WaveFormPanel);
    // Qt no longer clears the box before a paint, so the painting started in eventFilter has to
    // cover the whole area it is asked for.
    WaveFormPaintBox->setAttribute(Qt::WA_OpaquePaintEvent);
    WaveFormPaintBox->installEventFilter(this);
    WaveFormPaintBox->setContextMenuPolicy(Qt::CustomContextMenu);
    WaveFormGauge = new QProgressBar(WaveFormPanel);
    WaveFormGauge->setRange(0, 100);
    WaveFormGauge->setTextVisible(false);
    WaveFormGauge->setMaximumHeight(6);
    WaveFormGauge->hide();
    TrackScanProgressPanel = new QWidget(WaveFormPanel);
    TrackScanGauge = new QProgressBar(TrackScanProgressPanel);
    TrackScanGauge->setRange(0, 100);
    auto *scanRow = new QHBoxLayout(TrackScanProgressPanel);
    scanRow->setContentsMargins(0, 0, 0, 0);
    scanRow->addWidget(NewLabel(TrackScanProgressPanel, QStringLiteral("#TrackScan")));
    scanRow->addWidget(TrackScanGauge, 1);
    TrackScanProgressPanel->hide();
    auto *waveColumn = new QVBoxLayout(WaveFormPanel);
    waveColumn->setContentsMargins(0, 0, 0, 0);
    waveColumn->setSpacing(0);
    waveColumn->addWidget(WaveFormPaintBox, 1);
    waveColumn->addWidget(WaveFormGauge);
    waveColumn->addWidget(TrackScanProgressPanel);

    MainPanel = new QWidget(this);
    sedFirstTrackNumber = new QSpinBox(MainPanel);
    sedFirstTrackNumber->setRange(1, 99);
    sedFirstTrackNumber->setValue(1);
    sedFirstTrackNumber->setToolTip(QStringLiteral("#HintFirstTrackNumber"));
    coboxSpeed = new QComboBox(MainPanel);
    SpeedUserSourcePanel = NewLabel(MainPanel, QString());
    SpeedUserSourcePanel->setFrameShape(QFrame::StyledPanel);
    SpeedArrowLabel = NewLabel(MainPanel, QStringLiteral("Hz -->"));
    sedSpeedUserDestination = new QSpinBox(MainPanel);
    sedSpeedUserDestination->setRange(BatchElement::MinSpeedRate, BatchElement::MaxSpeedRate);
    sedSpeedUserDestination->setValue(44100);
    SpeedHzLabel = NewLabel(MainPanel, QStringLiteral("Hz"));
    TrackListBox = new QListWidget(MainPanel);
    TrackListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    TrackListBox->installEventFilter(this);
    TrackDetailsPanel = new QWidget(MainPanel);
    // The pages of the tracks and the hint for no selection lie in the same cell, (0, 0), of this
    // grid. SelectTrack shows one of them at a time.
    new QGridLayout(TrackDetailsPanel);
    TrackDetailsPanel->layout()->setContentsMargins(0, 0, 0, 0);
    TrackDetailsLabel = NewLabel(MainPanel, QStringLiteral("#TrackDetails"));
    TrackDetailsExLabel = NewLabel(MainPanel, QString());
    BtnCopySongInfo = new QPushButton(QStringLiteral("#CopySongInfo"), MainPanel);
    BtnCopySongInfo->setToolTip(QStringLiteral("#HintCopySongInfo"));
    // Copying needs a second track to copy to; SetNumTracks and TracksRemoved switch the button
    // with the count.
    BtnCopySongInfo->setEnabled(false);
    BtnSongInfoCDDB = new QPushButton(QStringLiteral("#InternetCDDBQuery"), MainPanel);
    BtnSongInfoCDDB->setToolTip(QStringLiteral("#HintInternetCDDBQuery"));
    cbResample = new QCheckBox(QStringLiteral("#ResampleOutput"), MainPanel);
    cbResample->setContextMenuPolicy(Qt::CustomContextMenu);
    ResamplePanel = new QWidget(MainPanel);
    ResamplePanel->setContextMenuPolicy(Qt::CustomContextMenu);
    coBoxResampleFrequency = new QComboBox(ResamplePanel);
    for (int r : BatchElement::ResampleRates())
        coBoxResampleFrequency->addItem(QString::number(r));
    coBoxResampleFrequency->setCurrentIndex(6);
    coboxResampleBits = new QComboBox(ResamplePanel);
    for (int b : BatchElement::ResampleBits())
        coboxResampleBits->addItem(QString::number(b));
    coboxResampleBits->setCurrentIndex(0);
    cbResampleStereo = new QCheckBox(QStringLiteral("#Stereo"), ResamplePanel);
    cbResampleStereo->setChecked(true);
    auto *resampleRow = new QHBoxLayout(ResamplePanel);
    resampleRow->setContentsMargins(0, 0, 0, 0);
    resampleRow->addWidget(coBoxResampleFrequency);
    resampleRow->addWidget(NewLabel(ResamplePanel, QStringLiteral("Hz")));
    resampleRow->addWidget(coboxResampleBits);
    resampleRow->addWidget(NewLabel(ResamplePanel, QStringLiteral("Bit")));
    resampleRow->addWidget(cbResampleStereo);
    resampleRow->addStretch();
    ResamplePanel->hide();
    coboxAudioFormat = new QComboBox(MainPanel);
    // These two stand until Bind finds a list of formats in the configuration.
    coboxAudioFormat->addItems({QStringLiteral("WAV"), QStringLiteral("MP3")});
    coboxAudioFormat->setContextMenuPolicy(Qt::CustomContextMenu);
    edTargetDir = new QLineEdit(MainPanel);
    edTargetDir->setContextMenuPolicy(Qt::CustomContextMenu);
    BtnTargetDir = new QPushButton(QStringLiteral("..."), MainPanel);
    BtnTargetDir->setContextMenuPolicy(Qt::CustomContextMenu);
    coboxFilterTemplate = new QComboBox(MainPanel);
    coboxFilterTemplate->setContextMenuPolicy(Qt::CustomContextMenu);
    BtnFilterTemplate = new QPushButton(QStringLiteral("#EditTemplate"), MainPanel);
    BtnFilterTemplate->setContextMenuPolicy(Qt::CustomContextMenu);

    // The settings column on the left, the track list and the track's song
    // information on the right.
    auto *settings = new QGridLayout;
    // The increment sits in the last widget of a line, so a label and its control share one row
    // number.
    int row = 0;
    settings->addWidget(NewLabel(MainPanel, QStringLiteral("#FirstTrackNumber")), row, 0);
    settings->addWidget(sedFirstTrackNumber, row++, 1, Qt::AlignLeft);
    settings->addWidget(NewLabel(MainPanel, QStringLiteral("#SpeedCorrection")), row, 0);
    settings->addWidget(coboxSpeed, row++, 1);
    auto *speedRow = new QHBoxLayout;
    speedRow->addWidget(SpeedUserSourcePanel);
    speedRow->addWidget(SpeedArrowLabel);
    speedRow->addWidget(sedSpeedUserDestination);
    speedRow->addWidget(SpeedHzLabel);
    speedRow->addStretch();
    settings->addLayout(speedRow, row++, 1);
    settings->addWidget(cbResample, row++, 0, 1, 2);
    settings->addWidget(ResamplePanel, row++, 0, 1, 2);
    QLabel *formatLabel = NewLabel(MainPanel, QStringLiteral("#OutputFormat"));
    formatLabel->setBuddy(coboxAudioFormat);
    settings->addWidget(formatLabel, row, 0);
    settings->addWidget(coboxAudioFormat, row++, 1);
    settings->addWidget(NewLabel(MainPanel, QStringLiteral("#TargetDirectory")), row, 0);
    auto *dirRow = new QHBoxLayout;
    dirRow->addWidget(edTargetDir, 1);
    dirRow->addWidget(BtnTargetDir);
    settings->addLayout(dirRow, row++, 1);
    settings->addWidget(NewLabel(MainPanel, QStringLiteral("#FilterTemplate")), row, 0);
    auto *templateRow = new QHBoxLayout;
    templateRow->addWidget(coboxFilterTemplate, 1);
    templateRow->addWidget(BtnFilterTemplate);
    settings->addLayout(templateRow, row++, 1);
    settings->addWidget(NewLabel(MainPanel, QStringLiteral("#TrackList")), row++, 0, 1, 2);
    settings->addWidget(TrackListBox, row++, 0, 1, 2);
    // After the last increment, row - 1 is the row of the track list, which takes the spare
    // height.
    settings->setRowStretch(row - 1, 1);
    settings->setColumnStretch(1, 1);

    auto *details = new QVBoxLayout;
    auto *detailsHead = new QHBoxLayout;
    detailsHead->addWidget(TrackDetailsLabel);
    detailsHead->addWidget(TrackDetailsExLabel, 1);
    details->addLayout(detailsHead);
    details->addWidget(TrackDetailsPanel, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnCopySongInfo);
    buttons->addWidget(BtnSongInfoCDDB);
    buttons->addStretch();
    details->addLayout(buttons);

    auto *main = new QHBoxLayout(MainPanel);
    main->setContentsMargins(0, 0, 0, 0);
    main->addLayout(settings, 2);
    main->addLayout(details, 3);

    auto *head = new QHBoxLayout;
    auto *names = new QVBoxLayout;
    names->addWidget(FileNameLabel);
    names->addWidget(FileInfoLabel);
    head->addLayout(names, 1);
    head->addWidget(NumTracksLabel);
    auto *column = new QVBoxLayout(this);
    column->addLayout(head);
    column->addWidget(WaveFormPanel);
    column->addWidget(MainPanel, 1);

    // Only the intervals are set here. The cursor timer starts in showEvent and stops when the
    // page is hidden.
    RepaintWaveFormTimer = new QTimer(this);
    RepaintWaveFormTimer->setInterval(220);
    WaveFormCursorTimer = new QTimer(this);
    WaveFormCursorTimer->setInterval(330);
    StartProcessTimer = new QTimer(this);
    StartProcessTimer->setInterval(100);
    d->TrackMenu = new QMenu(this);
    QAction *deleteTrack = d->TrackMenu->addAction(QStringLiteral("#DeleteTrack"));
    QAction *deleteAll = d->TrackMenu->addAction(QStringLiteral("#DeleteAllTracks"));

    connect(RepaintWaveFormTimer, &QTimer::timeout, this, [this] { RepaintWaveFormTimerTimer(); });
    connect(WaveFormCursorTimer, &QTimer::timeout, this, [this] { WaveFormCursorTimerTimer(); });
    connect(StartProcessTimer, &QTimer::timeout, this, [this] { StartProcessTimerTimer(); });
    // Filling is true while code rebuilds a list. The index changes of that time are no choice of
    // the user and must not run the handler.
    connect(coboxSpeed, &QComboBox::currentIndexChanged, this, [this] {
        if (!d->Filling)
            coboxSpeedChange();
    });
    connect(sedSpeedUserDestination, &QSpinBox::valueChanged, this, [this] { sedSpeedUserDestinationChange(); });
    connect(cbResample, &QCheckBox::toggled, this, [this] { cbResampleClick(); });
    connect(sedFirstTrackNumber, &QSpinBox::valueChanged, this, [this] { sedFirstTrackNumberChange(); });
    connect(coboxFilterTemplate, &QComboBox::currentIndexChanged, this, [this] {
        if (!d->Filling)
            coboxFilterTemplateChange();
    });
    connect(BtnFilterTemplate, &QPushButton::clicked, this, [this] { BtnFilterTemplateClick(); });
    connect(BtnTargetDir, &QPushButton::clicked, this, [this] { BtnTargetDirClick(); });
    // This signal comes from the mouse only, not from setCurrentRow, so SelectTrack can set the
    // row without being called again through here.
    connect(TrackListBox, &QListWidget::itemClicked, this, [this] { TrackListBoxClick(); });
    connect(TrackListBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &P) { d->TrackMenu->popup(TrackListBox->mapToGlobal(P)); });
    connect(deleteTrack, &QAction::triggered, this, [this] { MnuDeleteTrackClick(); });
    connect(deleteAll, &QAction::triggered, this, [this] { MnuDeleteAllTracksClick(); });
    connect(BtnCopySongInfo, &QPushButton::clicked, this, [this] { BtnCopySongInfoClick(); });
    connect(BtnSongInfoCDDB, &QPushButton::clicked, this, [this] { BtnSongInfoCDDBClick(); });
    connect(WaveFormPaintBox, &QWidget::customContextMenuRequested, this, [this](const QPoint &P) {
        // Made anew at each opening, so its text is looked up here instead of by Bind's
        // localising. A dismissed menu returns null, which matches no action.
        QMenu menu;
        QAction *zoom = menu.addAction(LocalizeText(d->Texts, QStringLiteral("#TrackScanZoom")));
        if (menu.exec(WaveFormPaintBox->mapToGlobal(P)) == zoom)
            MnuTrackScanZoomClick();
    });
    // "Apply to all files" on the controls of each setting.
    const auto applyMenu = [this](QWidget *Control, void (TTrackProcessorBatchElement::*Handler)()) {
        connect(Control, &QWidget::customContextMenuRequested, this, [this, Control, Handler](const QPoint &P) {
            QMenu menu;
            QAction *apply = menu.addAction(LocalizeText(d->Texts, QStringLiteral("#ApplySettingsToAllFiles")));
            if (menu.exec(Control->mapToGlobal(P)) == apply)
                (this->*Handler)();
        });
    };
    applyMenu(cbResample, &TTrackProcessorBatchElement::ApplyResampleSettingsToAllFilesClick);
    applyMenu(ResamplePanel, &TTrackProcessorBatchElement::ApplyResampleSettingsToAllFilesClick);
    applyMenu(edTargetDir, &TTrackProcessorBatchElement::ApplyTargetDirToAllFilesClick);
    applyMenu(BtnTargetDir, &TTrackProcessorBatchElement::ApplyTargetDirToAllFilesClick);
    applyMenu(coboxAudioFormat, &TTrackProcessorBatchElement::ApplyOutputFormatToAllFilesClick);
    applyMenu(coboxFilterTemplate, &TTrackProcessorBatchElement::ApplyFiltersToAllFilesClick);
    applyMenu(BtnFilterTemplate, &TTrackProcessorBatchElement::ApplyFiltersToAllFilesClick);

    // Default dialogs; another handler can be put in their place. No is the default button, so a
    // hasty Enter changes nothing.
    OnQuestion = [this](const QString &Caption, const QString &Text) {
        return QMessageBox::warning(this, Caption, Text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes;
    };
    OnError = [this](const QString &Caption, const QString &Text) { QMessageBox::critical(this, Caption, Text); };
    // Brings the dependent widgets in line with the start values. The speed list is still empty,
    // index -1, so the rate widgets are hidden, and without a loaded file the handler stops there.
    coboxSpeedChange();
    cbResampleClick();
}

TTrackProcessorBatchElement::~TTrackProcessorBatchElement()
{
    // Every thread that reads the loader ends before it goes: the
    // overview's here, the editor's play and scan threads with the editor.
    StopOverview();
    WaveFormCursorTimer->stop();
    delete FEditor;
    FEditor = nullptr;
    // The guard ends with this body, before the members are destroyed, so FData is still there
    // when the lock is released.
    std::lock_guard<std::mutex> lock(FData->LoaderMutex());
    delete FData->Loader;
    FData->Loader = nullptr;
    // The track panels go before the song information they show.
    for (TTrackProcessorBatchTrack *t : d->Tracks)
        delete t;
    d->Tracks.clear();
}

// Before Bind the key itself is the text. A looked-up text that starts with a question mark also
// gives way to the key, so a real text must not begin with one.
QString TTrackProcessorBatchElement::Text(const char *Key) const
{
    const QString key = QLatin1String(Key);
    if (!d->Texts)
        return key;
    const QString t = d->Texts->GetText(key);
    return t.startsWith(QLatin1Char('?')) ? key : t;
}

// ---------------------------------------------------------------- binding

void TTrackProcessorBatchElement::Bind(QWidget *WizardWindow, const TTxtRscAbstract *Texts, const QString &FileName,
                                       int SessionID, TTrackProcessorBatchCfg *Cfg)
{
    // Stored first, because Text and FillTemplateList below read the texts and the configuration
    // from d.
    d->WizardWindow = WizardWindow;
    d->Texts = Texts;
    d->Cfg = Cfg;
    FSessionID = SessionID;
    LocalizeComponent(Texts, this, true);
    // Kept as strings because later code compares the combo box's text with them to tell the
    // built-in entries from stored templates.
    d->FitNoFilter = Text("fitNoFilter");
    d->FitDefault = Text("fitDefault");
    d->FitUser = Text("fitUser");
    d->FitNew = Text("fitNew");
    d->NoName = Text("noname");
    d->Filling = true;
    // At the first Bind the list is empty and -1 becomes 0, the entry without correction. A later
    // Bind keeps the choice across the new texts.
    const int speed = std::max(0, coboxSpeed->currentIndex());
    coboxSpeed->clear();
    coboxSpeed->addItem(Text("SpeedNone"));
    coboxSpeed->addItem(Text("SpeedUser"));
    coboxSpeed->addItems(BatchElement::FixedSpeedChoices());
    coboxSpeed->setCurrentIndex(speed);
    if (Cfg && Cfg->OutputFormats && !Cfg->OutputFormats->isEmpty()) {
        coboxAudioFormat->clear();
        coboxAudioFormat->addItems(*Cfg->OutputFormats);
        coboxAudioFormat->setCurrentIndex(0);
    }
    d->Filling = false;
    if (Cfg) {
        QPalette pal = WaveFormPanel->palette();
        pal.setColor(QPalette::Window, Cfg->EditorColors.LeftBkColor);
        WaveFormPanel->setPalette(pal);
        edTargetDir->setText(Cfg->SavePath);
    }
    // Only a page without entries gets the default filter, entry 1, so a later Bind doesn't
    // override the user's choice.
    if (coboxFilterTemplate->count() == 0) {
        FillTemplateList();
        coboxFilterTemplate->setCurrentIndex(1);
        coboxFilterTemplateChange();
    }
    coboxSpeedChange();
    // Reads the facts for header and settings only: the loader is freed again and no overview
    // starts, so a page that isn't shown holds no file open.
    OpenFile(FileName, false, false);
}

// An unreadable file disables settings and picture but leaves the header, where the error text
// stands.
void TTrackProcessorBatchElement::SetFileLoadOk(bool Ok)
{
    FFile.LoadOk = Ok;
    MainPanel->setEnabled(Ok);
    WaveFormPanel->setEnabled(Ok);
}

// Opens the file unless a loader is already there; in that case only the overview part applies.
// KeepLoader leaves the file open after its facts are read, RestartOverview drops the old peaks
// and draws the picture anew. The result is LoadOk, which may come from an earlier opening.
bool TTrackProcessorBatchElement::OpenFile(const QString &FileName, bool KeepLoader, bool RestartOverview)
{
    if (RestartOverview) {
        // The old thread ends before the peaks are cleared, so it can't add to the emptied list.
        // The lock covers just the clearing and is released before the file is opened.
        StopOverview();
        std::lock_guard<std::mutex> lock(FData->PeaksMutex());
        FData->Peaks.clear();
    }
    if (!FData->Loader) {
        // Set to false first, so that an empty name, for which Open isn't called, counts as a
        // failure.
        FFile.LoadOk = false;
        FFile.FileName = FileName;
        FileNameLabel->setText(FileName);
        // The new loader stays local until it is complete or rejected. Threads therefore see
        // either none or a usable one.
        TWavLoad *loader = nullptr;
        if (!FileName.isEmpty()) {
            const int result = FFile.Open(this, loader);
            if (FFile.LoadOk) {
                ShowFileInfo();
                SpeedUserSourcePanel->setText(QString::number(FFile.SampleRate));
                // Blocked because this value comes from the file, not from the user. The division
                // gives back the target rate: 48000 Hz with a ratio of 1.5 shows 32000.
                sedSpeedUserDestination->blockSignals(true);
                sedSpeedUserDestination->setValue(int(std::lround(FFile.SampleRate / FFile.SpeedRatio)));
                sedSpeedUserDestination->blockSignals(false);
            } else if (result == oaNotFound) {
                FileInfoLabel->setText(Text("ErrFileNotFound"));
            } else if (result == oaCannotRead || result == oaUnsupportedWav) {
                FileInfoLabel->setText(Text("ErrFileRead"));
            }
        }
        SetFileLoadOk(FFile.LoadOk);
        if (!FFile.LoadOk)
            SetNumTracks(0);
        // Without KeepLoader the loader has done its work, as the facts are now in FFile. After a
        // failure it is dropped in either case.
        if (loader && (!KeepLoader || !FFile.LoadOk)) {
            delete loader;
            loader = nullptr;
        }
        {
            // The inner block ends the lock before RebindEditor runs, so the editor is not rebound
            // with the mutex held.
            std::lock_guard<std::mutex> lock(FData->LoaderMutex());
            FData->Loader = loader;
        }
        // Also called when no loader was kept, so that the editor doesn't go on using an earlier
        // one.
        FBar->RebindEditor();
    }
    if (RestartOverview && FFile.LoadOk)
        StartOverview();
    return FFile.LoadOk;
}

// Makes sure the loader is there for work on the samples. If one is held already, nothing is
// opened again.
bool TTrackProcessorBatchElement::ReopenFile()
{
    OpenFile(FFile.FileName, true, false);
    return FFile.LoadOk;
}

void TTrackProcessorBatchElement::ShowFileInfo()
{
    // Frames divided by the rate give seconds. 13230000 frames at 44100 Hz are 300 s; with a ratio
    // of 1.5 the rate counts as 66150 Hz and the corrected length is 200 s. A rate of 0 must not
    // get here, hence the tests below.
    const auto length = [this](double Rate) {
        return FormatMsMinSec(std::max<qint64>(0, std::llround(FFile.FrameCount / Rate * 1000.0)));
    };
    const int32_t rate = FFile.SampleRate;
    QString info = Text("AudioFormat") + QStringLiteral(" = ") + QString::number(rate) + QStringLiteral(" Hz; ")
        + QString::number(FFile.Bits) + QStringLiteral(" Bit; ")
        + (FFile.Channels > 1 ? QStringLiteral("Stereo") : QStringLiteral("Mono")) + QStringLiteral(";   ")
        + Text("Length") + QStringLiteral(" = ") + (rate > 0 ? length(rate) : QStringLiteral("00:00"));
    if (FFile.SpeedRatio != 1.0 && rate > 0)
        info += QStringLiteral(" (") + Text("corrected") + QStringLiteral(" = ") + length(rate * FFile.SpeedRatio)
            + QStringLiteral(")");
    FileInfoLabel->setText(info);
}

QString TTrackProcessorBatchElement::FileInfo() const
{
    return FileInfoLabel->text();
}

QString TTrackProcessorBatchElement::TargetPath() const
{
    return BatchElement::TargetFolder(edTargetDir->text());
}

int TTrackProcessorBatchElement::FirstTrack() const
{
    return sedFirstTrackNumber->value();
}

int TTrackProcessorBatchElement::NumTracks() const
{
    return FFile.NumTracks();
}

// Checks the index against the panels, not against NumTracks, because the two differ for a moment
// while tracks come and go. Outside the range the result is null.
TTrackProcessorBatchTrack *TTrackProcessorBatchElement::Track(int Index) const
{
    return Index >= 0 && Index < int(d->Tracks.size()) ? d->Tracks[size_t(Index)] : nullptr;
}

// A finished thread object can still exist, so its state is asked as well. FreeIdleLoader is
// stricter and waits until the object is gone.
bool TTrackProcessorBatchElement::WaveForming() const
{
    return d->OverviewThread && !d->OverviewThread->Done();
}

TApplySettingsForm *TTrackProcessorBatchElement::ApplySettingsBubble() const
{
    return d->Bubble.data();
}

// ---------------------------------------------------------------- showing

void TTrackProcessorBatchElement::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    // Reads the templates again, since the ini can have changed while the page was hidden. The
    // former choice is found by its name.
    FillTemplateList();
    // The refill leaves no choice when the former template is gone. On the first showing that
    // becomes entry 0, no filter; d->Shown is therefore set only afterwards.
    if (!d->Shown && coboxFilterTemplate->currentIndex() < 0)
        coboxFilterTemplate->setCurrentIndex(0);
    d->Shown = true;
    // Done by hand, because the refill keeps the combo box's handler silent.
    BtnFilterTemplate->setEnabled(coboxFilterTemplate->currentIndex() > 1);
    UpdateNoTracksForm();
    // Hiding may have freed the loader, so the file is opened again and kept. It comes before
    // EnsureEditor, which sets up the editor on the open file. A completed overview is not
    // computed a second time.
    OpenFile(FFile.FileName, true, !FOverviewComplete);
    EnsureEditor();
    d->CursorBlue = true;
    WaveFormCursorTimer->start();
}

void TTrackProcessorBatchElement::hideEvent(QHideEvent *Event)
{
    HideEditor();
    QWidget::hideEvent(Event);
}

void TTrackProcessorBatchElement::HideEditor()
{
    WaveFormCursorTimer->stop();
    // Playback stops before the loader may go.
    FBar->HideEditorWindows();
    FreeIdleLoader();
}

// ---------------------------------------------------------------- speed and output

int TTrackProcessorBatchElement::GetSpeedTargetRate() const
{
    return BatchElement::SpeedTargetRate(FEntry->Entry(), FFile.SampleRate);
}

// Index 0 is no correction and hides the rate widgets, 1 lets the user type a target rate, and a
// higher one shows a fixed rate in the locked box.
void TTrackProcessorBatchElement::coboxSpeedChange()
{
    const int index = coboxSpeed->currentIndex();
    for (QWidget *w : {static_cast<QWidget *>(SpeedUserSourcePanel), static_cast<QWidget *>(SpeedArrowLabel),
                       static_cast<QWidget *>(sedSpeedUserDestination), static_cast<QWidget *>(SpeedHzLabel)})
        w->setVisible(index > 0);
    sedSpeedUserDestination->setEnabled(index == 1);
    if (!FFile.LoadOk)
        return;
    // The ratio comes first, because the editor, the repaint and the length in the header use the
    // new value.
    FFile.SpeedRatio = BatchElement::SpeedRatio(FFile.SampleRate, GetSpeedTargetRate());
    FBar->EditorSpeed(FFile.SpeedRatio);
    WaveFormPaintBox->update();
    ShowFileInfo();
    // A fixed choice writes its rate into the box without a signal. With index 1 the box is left
    // alone, so the user starts from the rate shown last.
    if (index != 1) {
        sedSpeedUserDestination->blockSignals(true);
        sedSpeedUserDestination->setValue(GetSpeedTargetRate());
        sedSpeedUserDestination->blockSignals(false);
    }
}

void TTrackProcessorBatchElement::sedSpeedUserDestinationChange()
{
    // The box is enabled only for the user's own rate, so a value that code puts in for another
    // choice ends here.
    if (!sedSpeedUserDestination->isEnabled() || !FFile.LoadOk)
        return;
    FFile.SpeedRatio = BatchElement::SpeedRatio(FFile.SampleRate, GetSpeedTargetRate());
    FBar->EditorSpeed(FFile.SpeedRatio);
    WaveFormPaintBox->update();
    ShowFileInfo();
}

void TTrackProcessorBatchElement::cbResampleClick()
{
    ResamplePanel->setVisible(cbResample->isChecked());
}

void TTrackProcessorBatchElement::coBoxResampleFrequencyChange() {}

void TTrackProcessorBatchElement::coboxResampleBitsChange() {}

void TTrackProcessorBatchElement::coboxAudioFormatChange() {}

void TTrackProcessorBatchElement::BtnTargetDirClick()
{
    // A save dialog chooses the folder it is in when the user saves; the
    // name box holds only a marker.
    const QString title = Text("SelectTargetDirectory");
    TFileDialogEx dialog(this, true);
    dialog.SetTitle(title);
    dialog.ClearUserPaths();
    if (d->Cfg) {
        // The order here is the order in which the folders are added to the dialog; empty ones are
        // left out.
        const std::pair<QString, const char *> paths[] = {{d->Cfg->SavePath, "SynonymSavePath"},
                                                          {d->Cfg->LoadPath, "SynonymLoadPath"},
                                                          {d->Cfg->RecorderPath, "SynonymRecorderPath"},
                                                          {d->Cfg->SessionFolder, "SynonymLastPath"}};
        for (const auto &[path, key] : paths)
            if (!path.isEmpty())
                dialog.AddUserPath(path, Text(key));
    }
    QStringList history;
    ReadPathHistory(history);
    dialog.PathHistory() = history;
    dialog.SetPathHistoryAutoUpdate(true);
    dialog.SetPathHistorySize(10);
    const QString typed = edTargetDir->text().trimmed();
    // A typed folder that doesn't exist is not handed on as the starting folder.
    if (!typed.isEmpty() && QFileInfo(typed).isDir())
        dialog.SetInitialDir(typed);
    dialog.SetFileName(QStringLiteral("---") + title + QStringLiteral("---"));
    if (!dialog.Execute())
        return;
    // Cuts off the marker: "/music/out/---Title---" becomes "/music/out" and then gets its slash.
    // A root folder ends with a slash already, hence the test.
    QString folder = QFileInfo(dialog.FileName()).absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // The configuration is shared, so the next folder dialog offers this folder as the last one
    // used.
    if (d->Cfg)
        d->Cfg->SessionFolder = folder;
    edTargetDir->setText(folder);
    // Reached only after a confirmed dialog; Cancel leaves the stored history as it was.
    WritePathHistory(dialog.PathHistory());
}

// ---------------------------------------------------------------- filter templates

void TTrackProcessorBatchElement::FillTemplateList()
{
    // The choice is remembered by name, because positions shift when templates are added or
    // deleted.
    const QString previous = coboxFilterTemplate->currentText();
    const bool hadItems = coboxFilterTemplate->count() > 0;
    d->Templates.clear();
    if (d->Cfg && d->Cfg->Ini)
        d->Templates = BatchTemplates::List(*d->Cfg->Ini);
    d->Filling = true;
    coboxFilterTemplate->clear();
    // Other code relies on these positions: Bind picks 1 as the default, and an index above 1
    // enables the edit button. Stored templates start at 4.
    coboxFilterTemplate->addItems({d->FitNoFilter, d->FitDefault, d->FitUser, d->FitNew});
    for (const auto &t : d->Templates)
        coboxFilterTemplate->addItem(t.Name);
    // findText gives -1 for a deleted template, which leaves the box without a choice. On the
    // first fill there is no earlier choice to restore.
    if (hadItems)
        coboxFilterTemplate->setCurrentIndex(coboxFilterTemplate->findText(previous));
    d->Filling = false;
}

// Hands the localised names of the built-in entries along, so that TemplateValue can tell them
// from a stored template. Without a current entry the result is empty.
QString TTrackProcessorBatchElement::TemplateChoice() const
{
    const QString text = coboxFilterTemplate->currentText();
    if (text.isEmpty())
        return QString();
    return BatchElement::TemplateValue(text, d->FitNoFilter, d->FitDefault, d->FitUser, d->FitNew);
}

// Entries 0 and 1, no filter and the default one, have nothing to edit. For the entry that makes a
// new template the button's text changes to creating.
void TTrackProcessorBatchElement::coboxFilterTemplateChange()
{
    const int index = coboxFilterTemplate->currentIndex();
    BtnFilterTemplate->setEnabled(index > 1);
    BtnFilterTemplate->setText(coboxFilterTemplate->currentText() == d->FitNew ? Text("CreateTemplate")
                                                                                : Text("EditTemplate"));
}

// Edits the chosen template in a modal form. The user entry lives in FPrivateTemplate and belongs
// to this page alone, named templates have numbered sections in the program ini, and a new one
// gets its number only when it is stored.
void TTrackProcessorBatchElement::BtnFilterTemplateClick()
{
    if (!d->Cfg || !d->Cfg->Ini)
        return;
    TCustomIniFile &ini = *d->Cfg->Ini;
    const QString chosen = coboxFilterTemplate->currentText();
    const bool isNew = chosen == d->FitNew;
    // Gives -1 for a name without a stored template, which includes the built-in entries.
    const auto numberOf = [this](const QString &Name) {
        for (const auto &t : d->Templates)
            if (t.Name == Name)
                return t.Number;
        return -1;
    };
    // Each branch either loads or clears, so nothing of the template shown before is left in the
    // form.
    const auto load = [&](const QString &Name, TTrackProcessorBatchTemplate &Template) {
        if (Name == d->FitUser) {
            if (FPrivateTemplate)
                Template.LoadFromIni(*FPrivateTemplate, BatchTemplates::UserSection);
            else
                Template.Clear();
        } else if (const int n = numberOf(Name); n >= 0) {
            Template.LoadFromIni(ini, BatchTemplates::SectionOf(n));
        } else {
            Template.Clear();
        }
    };
    TTrackProcessorBatchTemplateForm form(this);
    QStringList names;
    for (const auto &t : d->Templates)
        names += t.Name;
    // The form gets the address of names, and the delete handler below takes a deleted name out of
    // the same list.
    form.Bind(d->Texts, isNew ? d->NoName : chosen, &names);
    form.OnLoadTemplate = [&](QObject *, const QString &Name, TTrackProcessorBatchTemplate &Template) {
        load(Name, Template);
    };
    form.OnDeleteTemplate = [&](QObject *, const QString &Name) {
        // Built-in entries have no number and are passed over. Deleting changes the ini object,
        // d->Templates, names and the combo box at once, so it stands even if the form is then
        // cancelled. The number is looked up first, because the entry that holds it is erased.
        const int n = numberOf(Name);
        if (n < 0)
            return;
        BatchTemplates::Delete(ini, n);
        std::erase_if(d->Templates, [&](const BatchTemplates::TEntry &t) { return t.Number == n; });
        names.removeAll(Name);
        const int at = coboxFilterTemplate->findText(Name);
        if (at >= 0)
            coboxFilterTemplate->removeItem(at);
        if (coboxFilterTemplate->currentIndex() < 0)
            coboxFilterTemplate->setCurrentIndex(0);
    };
    if (isNew)
        form.NewMode();
    else
        load(chosen, form.Template());
    // Centred on the work area, its bottom 10 pixels above the button.
    form.adjustSize();
    const QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const QPoint button = BtnFilterTemplate->mapToGlobal(QPoint(0, 0));
    // With the button at y = 700, a form 500 high starts at 190. One 720 high would start at -30
    // and is put at 0, so its top stays reachable.
    form.move(area.left() + (area.width() - form.width()) / 2, std::max(0, button.y() - 10 - form.height()));
    if (form.exec() != QDialog::Accepted)
        return;
    // The name can differ from the one the form was opened with, so it alone decides where the
    // template goes. The built-in names below are refused, since a stored template of that name
    // could not be told from the entry.
    const QString name = form.GetTemplateName();
    if (name.isEmpty() || name == d->FitNew || name == d->FitNoFilter || name == d->FitDefault)
        return;
    if (name == d->FitUser) {
        // Created at the first save. Until then the load function above gives an empty template
        // for this entry.
        if (!FPrivateTemplate)
            FPrivateTemplate = std::make_unique<TMemIniFile>(QStringLiteral("FilterTemplate"));
        form.SaveTemplate(*FPrivateTemplate, BatchTemplates::UserSection);
    } else if (const int n = numberOf(name); n >= 0) {
        form.SaveTemplate(ini, BatchTemplates::SectionOf(n));
    } else if (BatchTemplates::Store(ini, name, form.ChainTemplate()) >= 0) {
        // Read again because the later lookups by numberOf need the number of the new template.
        if (d->Cfg->Ini)
            d->Templates = BatchTemplates::List(ini);
    }
    if (coboxFilterTemplate->findText(name) < 0)
        coboxFilterTemplate->addItem(name);
    coboxFilterTemplate->setCurrentIndex(coboxFilterTemplate->findText(name));
}

// ---------------------------------------------------------------- tracks

TTrackProcessorBatchTrack *TTrackProcessorBatchElement::NewTrackPage(int Index)
{
    // The page shows the song information at Index, which must therefore exist before the page. It
    // stays hidden until SelectTrack picks it.
    auto *page = new TTrackProcessorBatchTrack(TrackDetailsPanel, FFile.Track(Index));
    static_cast<QGridLayout *>(TrackDetailsPanel->layout())->addWidget(page, 0, 0);
    page->Bind(d->Texts, FSessionID);
    page->hide();
    return page;
}

bool TTrackProcessorBatchElement::ConfirmTrackCountChange(int N)
{
    TBatchScanState state{FFile.Scan.ScanMode, FFile.Scan.ScanFailMode, FFile.Scan.FixedNumTracks};
    if (!state.CountChangeNeedsQuestion(N))
        return true;
    QString text = Text("MsgBoxQueryChangeNumTracks");
    // Replaces the first occurrence only; a text without the placeholder stays as it is.
    const auto fill = [&text](const QString &Placeholder, int Value) {
        const int at = text.indexOf(Placeholder);
        if (at >= 0)
            text.replace(at, Placeholder.size(), QString::number(Value));
    };
    fill(QStringLiteral("<numtracks>"), FFile.Scan.FixedNumTracks);
    fill(QStringLiteral("<newnumtracks>"), N);
    // Without a question handler the change is refused.
    return OnQuestion && OnQuestion(Text("MsgBoxCaptionChangeNumTracks"), text);
}

// Brings rows, panels, song information and editor marks to N tracks. A negative N counts as 0. If
// the user declines the question, nothing changes, so a caller can't take the new count for
// granted.
void TTrackProcessorBatchElement::SetNumTracks(int N)
{
    N = std::max(0, N);
    if (N == NumTracks())
        return;
    if (!ConfirmTrackCountChange(N))
        return;
    // Modes above 1 work with a fixed number, which has to follow the new count. TrackCountChosen
    // keeps it at 0 for the lower ones.
    if (FFile.Scan.ScanMode > 1)
        FFile.Scan.FixedNumTracks = N;
    // A panel goes before the song information it shows.
    while (int(d->Tracks.size()) > N) {
        // Works from the end, so the remaining rows and panels keep their indexes. takeItem hands
        // the row over to the caller, which has to delete it.
        delete TrackListBox->takeItem(int(d->Tracks.size()) - 1);
        delete d->Tracks.back();
        d->Tracks.pop_back();
    }
    // Stands between the two loops for a reason. From 5 to 3 tracks, the panels go first and then
    // their song information; from 3 to 5, the song information must be there before NewTrackPage
    // reads it.
    FFile.SetNumTracks(N, FSessionID, FirstTrack());
    while (int(d->Tracks.size()) < N) {
        const int i = int(d->Tracks.size());
        TrackListBox->addItem(TrackCaption(FirstTrack() + i));
        d->Tracks.push_back(NewTrackPage(i));
    }
    NumTracksLabel->setText(TrackCountText());
    // The editor needs its marks before CopyMarksToTracks, which reads as many as both sides have.
    FBar->SetEditorMarkCount(N);
    // With nothing selected the last track is chosen, for example the one just added.
    if (TrackListBox->currentRow() < 0 && N > 0)
        SelectTrack(N - 1);
    BtnCopySongInfo->setEnabled(N > 1);
    UpdateNoTracksForm();
    // An empty page starts over: the scan modes go back to their start and the choice of a track
    // count appears again.
    if (N == 0) {
        FFile.Scan.ScanMode = smNone;
        FFile.Scan.ScanFailMode = 1;
        FBar->RebindEditor();
        SelectTrack(-1);
    }
    CopyMarksToTracks();
    FBar->RefreshZoom();
    WaveFormPaintBox->update();
}

void TTrackProcessorBatchElement::UpdateNoTracksForm()
{
    // The form that asks for the track count and the settings panel exclude each other. MainPanel
    // stays in the layout while hidden, so showing it is enough to bring it back.
    if (NumTracks() > 0) {
        delete FNoTracksForm;
        FNoTracksForm = nullptr;
        MainPanel->show();
        return;
    }
    // A form that is already open stays, together with what the user has set in it.
    if (FNoTracksForm)
        return;
    FNoTracksForm = new TTrackProcessorBatchNoTracksForm(this);
    // Plain widget flags put it inside this page instead of in a window of its own.
    FNoTracksForm->setWindowFlags(Qt::Widget);
    FNoTracksForm->Bind(d->Texts, d->Cfg);
    FNoTracksForm->OnContinue = [this](QObject *) { NoTracksChosen(); };
    // The panel takes the settings' place; the layout keeps its bounds.
    auto *column = static_cast<QVBoxLayout *>(layout());
    // Replacing takes MainPanel out of the layout. It is added again behind the form, where it
    // takes no room while hidden.
    column->replaceWidget(MainPanel, FNoTracksForm);
    column->addWidget(MainPanel);
    MainPanel->hide();
    FNoTracksForm->show();
}

void TTrackProcessorBatchElement::NoTracksChosen()
{
    if (!FNoTracksForm)
        return;
    // From the message loop: the panel may go away inside, and Continue is
    // the panel's own button.
    QMetaObject::invokeMethod(this, [this] { TakeNoTracksChoice(); }, Qt::QueuedConnection);
}

void TTrackProcessorBatchElement::TakeNoTracksChoice()
{
    // Tested again, because the form can go between the click and this queued call.
    if (!FNoTracksForm)
        return;
    // No mode chosen yet: the form stays open and nothing changes.
    const int mode = FNoTracksForm->GetScanMode();
    if (mode == smNone)
        return;
    // The form's answers are read before anything is changed, because TrackCountChosen creates
    // tracks and UpdateNoTracksForm then deletes the form.
    const int fail = FNoTracksForm->GetScanFailMode();
    // The choices without a number of their own count one track: an unknown
    // count starts as the whole file until a scan finds the tracks.
    const int count = FNoTracksForm->GetNumTracks();
    FFile.Scan.ScanMode = mode;
    FFile.Scan.ScanFailMode = fail;
    TrackCountChosen(count);
}

void TTrackProcessorBatchElement::TrackCountChosen(int N)
{
    // Modes below 2 have no fixed number, so mode 1 with one track stores 0, while mode 2 with
    // twelve tracks stores 12. It is set before SetNumTracks, whose question depends on it.
    FFile.Scan.FixedNumTracks = FFile.Scan.ScanMode < 2 ? 0 : N;
    FBar->RebindEditor();
    if (N > 0)
        ResetEditor();
    SetNumTracks(N);
    SelectTrack(N > 0 ? 0 : -1);
    // Comes last, because the tracks must exist before their marks can be spread.
    if (N > 0)
        SpreadMarks(N);
}

void TTrackProcessorBatchElement::SpreadMarks(int N)
{
    // Divides the file evenly; Stop is the last frame that belongs to a track. 1000 frames and 3
    // tracks give 0 to 332, 333 to 666 and 667 to 999. A stop is the rounded start of the next
    // track less one, so there is neither gap nor overlap.
    for (int i = 0; i < N; ++i)
        SetMark(i, int32_t(std::lround(double(i) / N * FFile.FrameCount)),
                int32_t(std::lround(double(i + 1) / N * FFile.FrameCount)) - 1);
    FBar->RefreshZoom();
    // The -1 remains if the editor has no mark for the first track, and then the cursor isn't
    // moved.
    int32_t start = -1, stop = -1;
    if (FBar->EditorMark(0, start, stop) && start >= 0)
        FBar->EditorCursor(start);
    WaveFormPaintBox->update();
}

void TTrackProcessorBatchElement::SetMark(int Index, int32_t Start, int32_t Stop)
{
    // A mark is kept twice, in the track data and in the editor, and is written to both here. An
    // index without song information still reaches the editor.
    if (TTrackProcessorBatchSongInfo *t = FFile.Track(Index)) {
        t->TrackData().Start = Start;
        t->TrackData().Stop = Stop;
    }
    FBar->SetEditorMark(Index, Start, Stop);
}

void TTrackProcessorBatchElement::SetWholeFileTrack()
{
    // SetNumTracks judges the change by mode and fixed number, so both are reset before the call
    // and get their final values after it.
    FFile.Scan.FixedNumTracks = 0;
    FFile.Scan.ScanMode = smNone;
    SetNumTracks(1);
    FFile.Scan.FixedNumTracks = 1;
    FFile.Scan.ScanMode = smFixHand;
    // The last frame is FrameCount - 1; an empty file gives 0 instead of -1.
    SetMark(0, 0, std::max(0, FFile.FrameCount - 1));
    CopyMarksToTracks();
    WaveFormPaintBox->update();
}

void TTrackProcessorBatchElement::SelectTrack(int Index)
{
    // The panels count: while tracks come and go, they and the song
    // information are a step apart.
    if (Index >= int(d->Tracks.size()))
        Index = -1;
    // The pages share one cell, so the old one is hidden before another is shown.
    for (TTrackProcessorBatchTrack *t : d->Tracks)
        t->hide();
    if (Index < 0) {
        TrackListBox->setCurrentRow(-1);
        // The hint is made when it is first needed and only while there are tracks. Without tracks
        // the form for the track count stands there instead.
        if (!d->InfoPanel && NumTracks() > 0) {
            auto *info = new QLabel(Text("NoTrackSelectedInfoText"), TrackDetailsPanel);
            info->setWordWrap(true);
            info->setMargin(8);
            info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            info->setAutoFillBackground(true);
            info->setBackgroundRole(QPalette::ToolTipBase);
            info->setForegroundRole(QPalette::ToolTipText);
            static_cast<QGridLayout *>(TrackDetailsPanel->layout())->addWidget(info, 0, 0);
            d->InfoPanel = info;
        }
        if (d->InfoPanel)
            d->InfoPanel->setVisible(NumTracks() > 0);
        TrackDetailsExLabel->clear();
        TrackDetailsLabel->hide();
        return;
    }
    // Deleted, not hidden, as soon as a track is selected; the branch above makes a new one when
    // needed.
    delete d->InfoPanel;
    d->InfoPanel = nullptr;
    TrackListBox->setCurrentRow(Index);
    d->Tracks[size_t(Index)]->show();
    ShowTrackHeader();
    TrackDetailsLabel->show();
}

void TTrackProcessorBatchElement::ShowTrackHeader()
{
    // The number the list shows (the first track number counts).
    const int index = TrackListBox->currentRow();
    if (index >= 0 && index < NumTracks())
        TrackDetailsExLabel->setText(Text("Track") + QLatin1Char(' ') + QString::number(index + 1));
}

QString TTrackProcessorBatchElement::TrackCountText() const
{
    return NumTracks() == 1 ? Text("OneTrack") : QString::number(NumTracks()) + QLatin1Char(' ') + Text("Tracks");
}

void TTrackProcessorBatchElement::TrackListBoxClick()
{
    SelectTrack(TrackListBox->currentRow());
    // Passes the selection on to the editor. SelectTrack doesn't do this itself, so other callers
    // have to see to the editor on their own.
    FBar->EditorSelect(TrackListBox->currentRow());
}

// Expects rows, panels and song information to have the same count, since one index serves them
// together. The song information gets its numbers first, then each panel shows its file name anew.
void TTrackProcessorBatchElement::RenumberTracks()
{
    FFile.RenumberTracks(FirstTrack());
    for (int i = 0; i < NumTracks(); ++i) {
        TrackListBox->item(i)->setText(TrackCaption(FirstTrack() + i));
        d->Tracks[size_t(i)]->ShowFileName();
    }
    ShowTrackHeader();
}

void TTrackProcessorBatchElement::DeleteTrack(int Index)
{
    if (Index < 0 || Index >= NumTracks())
        return;
    // RemoveTrack doesn't touch the editor's marks, so the editor is told here, while the index
    // still means the same track on both sides.
    FBar->EditorDelete(Index);
    RemoveTrack(Index);
}

void TTrackProcessorBatchElement::RemoveTrack(int Index)
{
    // Relies on a valid index, which DeleteTrack has checked. Row, panel and song information go
    // before TracksRemoved renumbers the rest.
    delete TrackListBox->takeItem(Index);
    delete d->Tracks[size_t(Index)];
    d->Tracks.erase(d->Tracks.begin() + Index);
    FFile.DeleteTrack(Index);
    TracksRemoved(Index);
}

void TTrackProcessorBatchElement::TracksRemoved(int Index)
{
    RenumberTracks();
    NumTracksLabel->setText(TrackCountText());
    BtnCopySongInfo->setEnabled(NumTracks() > 1);
    // The fixed number follows without the question that SetNumTracks may ask.
    if (FFile.Scan.ScanMode > 1)
        FFile.Scan.FixedNumTracks = NumTracks();
    if (NumTracks() == 0) {
        FFile.Scan.ScanMode = smNone;
        FFile.Scan.ScanFailMode = 1;
    }
    // Selects the track that moved up into the gap, or the last one. With 5 tracks, removing index
    // 1 selects 1 and removing index 4 selects 3; removing the only track gives -1, no selection.
    SelectTrack(std::min(Index, NumTracks() - 1));
    FBar->AssistantSelect(std::min(Index, NumTracks() - 1));
    UpdateNoTracksForm();
    WaveFormPaintBox->update();
}

void TTrackProcessorBatchElement::MnuDeleteTrackClick()
{
    // Without a selected row this passes -1, which DeleteTrack ignores.
    DeleteTrack(TrackListBox->currentRow());
}

void TTrackProcessorBatchElement::MnuDeleteAllTracksClick()
{
    // Goes through SetNumTracks, so the user may be asked first and can keep the tracks.
    SetNumTracks(0);
}

void TTrackProcessorBatchElement::sedFirstTrackNumberChange()
{
    // Only the numbers shift here; the marks and the order of the tracks stay. List, panels,
    // editor and picture each show the number and are brought up to date in turn.
    FFile.NextLookupTrack = FirstTrack();
    RenumberTracks();
    FBar->EditorFirstTrack(FirstTrack());
    WaveFormPaintBox->update();
}

void TTrackProcessorBatchElement::CopyMarksToTracks()
{
    // The smaller count limits the loop, since editor and page can differ while tracks are added
    // or removed. A mark the editor can't give leaves the track's own values alone.
    const int n = std::min(NumTracks(), FBar->EditorMarkCount());
    for (int i = 0; i < n; ++i) {
        int32_t start = -1, stop = -1;
        if (FBar->EditorMark(i, start, stop)) {
            FFile.Tracks[size_t(i)]->TrackData().Start = start;
            FFile.Tracks[size_t(i)]->TrackData().Stop = stop;
        }
    }
}

// ---------------------------------------------------------------- the editor bar

bool TTrackProcessorBatchElement::Scanning() const
{
    return FEditor && FEditor->IsScanning();
}

int TTrackProcessorBatchElement::ScanProgress() const
{
    return FEditor && FEditor->ScanWindow() ? FEditor->ScanWindow()->Progress() : 0;
}

QWidget *TTrackProcessorBatchElement::ZoomWindow() const
{
    return FEditor ? FEditor->Zoom() : nullptr;
}

QWidget *TTrackProcessorBatchElement::ScanWindow() const
{
    return FEditor ? FEditor->ScanWindow() : nullptr;
}

QWidget *TTrackProcessorBatchElement::TrackAssistantWindow() const
{
    return FEditor && FEditor->Zoom() ? FEditor->Zoom()->Assistant : nullptr;
}

void TTrackProcessorBatchElement::MoveFloatingWindows(int Dx, int Dy)
{
    // Moves that arrive before the time set in FIgnoreMovesUntil are dropped; later ones shift the
    // editor's windows by the same distance.
    if (FEditor && FIgnoreMovesUntil.hasExpired())
        FEditor->MoveBy(Dx, Dy);
}

void TTrackProcessorBatchElement::PlaceFloatingWindows()
{
    if (FEditor)
        FEditor->PlaceWindows();
}

void TTrackProcessorBatchElement::MnuTrackScanZoomClick()
{
    // The context menu and a double click on the picture both end here. While a scan runs, or
    // without a visible scan button, nothing happens.
    if (FEditor && FEditor->ScanButtonVisible() && !FEditor->IsScanning())
        FEditor->BtnScanClick();
}

// ---------------------------------------------------------------- overview

void TTrackProcessorBatchElement::StopActivity(bool StopWaveForm)
{
    // The users of the loader are stopped first, because FreeIdleLoader keeps it as long as one of
    // them is left. If the overview is to go on, the loader stays for its thread.
    FBar->StopEditor();
    if (StopWaveForm)
        StopOverview();
    WaveFormCursorTimer->stop();
    FreeIdleLoader();
}

void TTrackProcessorBatchElement::FreeIdleLoader()
{
    // Each of these may still read through the loader: the overview thread, a scan, the batch's
    // own scan and playback. One of them is enough to keep it.
    if (d->OverviewThread || Scanning() || FFile.BatchScan || (FEditor && FEditor->IsPlaying()))
        return;
    {
        std::lock_guard<std::mutex> lock(FData->LoaderMutex());
        if (!FData->Loader)
            return;
        // Only the loader goes. FFile keeps name, rate and length, so the page still shows them,
        // and the next OpenFile sees the null pointer and opens the file again.
        delete FData->Loader;
        FData->Loader = nullptr;
    }
    // The zoom view's store reads through the loader: it lets go of the
    // file too (opening the file binds it again).
    FBar->RebindEditor();
}

bool TTrackProcessorBatchElement::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == WaveFormPaintBox) {
        switch (Event->type()) {
        case QEvent::Paint:
            // The blink's own repaints cover the cursor's column only; a
            // whole picture starts the blink again with blue.
            if (static_cast<QPaintEvent *>(Event)->rect().contains(WaveFormPaintBox->rect()))
                d->CursorBlue = true;
            // Returning true ends the event here, so the box's own painting doesn't run.
            FOverview->PaintWaveForm();
            return true;
        case QEvent::MouseButtonPress: {
            auto *e = static_cast<QMouseEvent *>(Event);
            // The position in the box becomes a frame: x = 200 in a box 800 wide with 1000000
            // frames gives 250000. The width test prevents a division by zero.
            if (e->button() == Qt::LeftButton && WaveFormPaintBox->width() > 0)
                FBar->EditorCursor(int32_t(std::lround(e->position().x() / WaveFormPaintBox->width()
                                                          * FFile.FrameCount)));
            break;
        }
        case QEvent::MouseButtonDblClick:
            // The first press of the double click has already moved the cursor, so the zoom is
            // called with the cursor at that place.
            MnuTrackScanZoomClick();
            return true;
        default:
            break;
        }
    } else if (Watched == TrackListBox && Event->type() == QEvent::KeyRelease) {
        // Does the same as the menu entry. The event then goes on to the list as usual.
        if (static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Delete)
            MnuDeleteTrackClick();
    }
    return QWidget::eventFilter(Watched, Event);
}
