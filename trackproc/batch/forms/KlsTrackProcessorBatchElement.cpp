#include "trackproc/batch/forms/KlsTrackProcessorBatchElement.h"

#include "foundation/config/CacheIniFile.h"
#include "foundation/config/KlsStrLib.h"
#include "foundation/text/TxtRscAbstract.h"
#include "foundation/ui/TxtRscAdapt.h"
#include "platform/core/MemIniFile.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchApplySettings.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchCfg.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchCopySongInfo.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchNoTracksForm.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchTemplateForm.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchScanForm.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchTrack.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWaveFormEdit.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWaveFormZoom.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTrackMarks.h"
#include "editor/forms/KlsEditorTrackAssistent.h"
#include "foundation/config/KlsCfg.h"
#include "foundation/text/Txtrsc.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWaveFormPaint.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchElementEntry.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchLookup.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchScanState.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchSongInfo.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTemplate.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTrackData.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormData.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormThread.h"
#include "wavedata/formats/WavFile.h"
#include "wavedata/formats/WavFileTypes.h"
#include "wavedata/store/WavTmp.h"
#include "wavedata/store/WavTmpStream.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchFileJob.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchProcessParams.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchSpeed.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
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
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

struct TTrackProcessorBatchElement::TPrivate {
    QWidget *WizardWindow = nullptr;
    const TTxtRscAbstract *Texts = nullptr;
    TTrackProcessorBatchCfg *Cfg = nullptr;
    std::unique_ptr<TTrackProcessorBatchWaveFormThread> OverviewThread;
    std::vector<TTrackProcessorBatchTrack *> Tracks;
    QWidget *InfoPanel = nullptr;
    QPointer<TApplySettingsForm> Bubble;
    std::vector<BatchTemplates::TEntry> Templates;
    QString FitNoFilter, FitDefault, FitUser, FitNew, NoName;
    QMenu *TrackMenu = nullptr;
    QStringList *LogLines = nullptr;
    // The file's job while it runs.
    TTrackProcessorBatchFileJob *Job = nullptr;
    bool Shown = false;
    bool CursorBlue = true;
    bool Filling = false;

    // The editor bar's part (nothing while the page has none).
    void RebindEditor(TTrackProcessorBatchElement *Page);
    void HideEditorWindows(TTrackProcessorBatchElement *Page);
    void EditorSpeed(TTrackProcessorBatchElement *Page, double Ratio);
    // The marks as the editor holds them (the tracks' own without one).
    int EditorMarkCount(const TTrackProcessorBatchElement *Page) const;
    bool EditorMark(const TTrackProcessorBatchElement *Page, int Index, int32_t &Start, int32_t &Stop) const;
    void SetEditorMark(TTrackProcessorBatchElement *Page, int Index, int32_t Start, int32_t Stop);
    void SetEditorMarkCount(TTrackProcessorBatchElement *Page, int N);
    void RefreshZoom(TTrackProcessorBatchElement *Page);
    void EditorSelect(TTrackProcessorBatchElement *Page, int Index);
    void EditorDelete(TTrackProcessorBatchElement *Page, int Index);
    void EditorFirstTrack(TTrackProcessorBatchElement *Page, int First);
    const TTxtRscAbstract *SubTexts();
    std::unique_ptr<TTxtRsc> BatchTexts;
    void StopEditor(TTrackProcessorBatchElement *Page);
    void EditorCursor(TTrackProcessorBatchElement *Page, int32_t Frame);
    void ScanResultRead(TTrackProcessorBatchElement *Page);
};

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

TTrackProcessorBatchElement::TTrackProcessorBatchElement(QWidget *Owner)
    : QWidget(Owner), d(std::make_unique<TPrivate>()), FData(std::make_unique<TTrackProcessorBatchWaveFormData>())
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
    sedSpeedUserDestination->setRange(1000, 200000);
    sedSpeedUserDestination->setValue(44100);
    SpeedHzLabel = NewLabel(MainPanel, QStringLiteral("Hz"));
    TrackListBox = new QListWidget(MainPanel);
    TrackListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    TrackListBox->installEventFilter(this);
    TrackDetailsPanel = new QWidget(MainPanel);
    new QGridLayout(TrackDetailsPanel);
    TrackDetailsPanel->layout()->setContentsMargins(0, 0, 0, 0);
    TrackDetailsLabel = NewLabel(MainPanel, QStringLiteral("#TrackDetails"));
    TrackDetailsExLabel = NewLabel(MainPanel, QString());
    BtnCopySongInfo = new QPushButton(QStringLiteral("#CopySongInfo"), MainPanel);
    BtnCopySongInfo->setToolTip(QStringLiteral("#HintCopySongInfo"));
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
    connect(TrackListBox, &QListWidget::itemClicked, this, [this] { TrackListBoxClick(); });
    connect(TrackListBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &P) { d->TrackMenu->popup(TrackListBox->mapToGlobal(P)); });
    connect(deleteTrack, &QAction::triggered, this, [this] { MnuDeleteTrackClick(); });
    connect(deleteAll, &QAction::triggered, this, [this] { MnuDeleteAllTracksClick(); });
    connect(BtnCopySongInfo, &QPushButton::clicked, this, [this] { BtnCopySongInfoClick(); });
    connect(BtnSongInfoCDDB, &QPushButton::clicked, this, [this] { BtnSongInfoCDDBClick(); });
    connect(WaveFormPaintBox, &QWidget::customContextMenuRequested, this, [this](const QPoint &P) {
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

    OnQuestion = [this](const QString &Caption, const QString &Text) {
        return QMessageBox::warning(this, Caption, Text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes;
    };
    OnError = [this](const QString &Caption, const QString &Text) { QMessageBox::critical(this, Caption, Text); };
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
    std::lock_guard<std::mutex> lock(FData->LoaderMutex());
    delete FData->Loader;
    FData->Loader = nullptr;
}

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
    d->WizardWindow = WizardWindow;
    d->Texts = Texts;
    d->Cfg = Cfg;
    FSessionID = SessionID;
    LocalizeComponent(Texts, this, true);
    d->FitNoFilter = Text("fitNoFilter");
    d->FitDefault = Text("fitDefault");
    d->FitUser = Text("fitUser");
    d->FitNew = Text("fitNew");
    d->NoName = Text("noname");
    d->Filling = true;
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
    if (coboxFilterTemplate->count() == 0) {
        FillTemplateList();
        coboxFilterTemplate->setCurrentIndex(1);
        coboxFilterTemplateChange();
    }
    coboxSpeedChange();
    OpenFile(FileName, false, false);
}

void TTrackProcessorBatchElement::SetFileLoadOk(bool Ok)
{
    FFileLoadOk = Ok;
    MainPanel->setEnabled(Ok);
    WaveFormPanel->setEnabled(Ok);
}

bool TTrackProcessorBatchElement::OpenFile(const QString &FileName, bool KeepLoader, bool RestartOverview)
{
    if (RestartOverview) {
        StopOverview();
        std::lock_guard<std::mutex> lock(FData->PeaksMutex());
        FData->Peaks.clear();
    }
    if (!FData->Loader) {
        FFileLoadOk = false;
        FFileName = FileName;
        FileNameLabel->setText(FileName);
        TWavLoad *loader = nullptr;
        if (!FileName.isEmpty()) {
            FSampleRate = 44100;
            FFrameCount = 0;
            TWav wav;
            const int result = OpenAudioFileByExtension(this, FileName, wav, loader);
            if (result == oaOpened && loader) {
                FFileLoadOk = true;
                FFrameCount = int32_t(std::min<int64_t>(loader->NumSamples(), INT32_MAX));
                FSampleRate = loader->Frequency();
                FBits = loader->BitsPerSample();
                FChannels = loader->Stereo() ? 2 : 1;
                ShowFileInfo();
                SpeedUserSourcePanel->setText(QString::number(FSampleRate));
                sedSpeedUserDestination->blockSignals(true);
                sedSpeedUserDestination->setValue(int(std::lround(FSampleRate / FSpeedRatio)));
                sedSpeedUserDestination->blockSignals(false);
            } else if (result == oaNotFound) {
                FileInfoLabel->setText(Text("ErrFileNotFound"));
            } else if (result == oaCannotRead || result == oaUnsupportedWav) {
                FileInfoLabel->setText(Text("ErrFileRead"));
            }
        }
        SetFileLoadOk(FFileLoadOk);
        if (!FFileLoadOk)
            SetNumTracks(0);
        if (loader && (!KeepLoader || !FFileLoadOk)) {
            delete loader;
            loader = nullptr;
        }
        {
            std::lock_guard<std::mutex> lock(FData->LoaderMutex());
            FData->Loader = loader;
        }
        d->RebindEditor(this);
    }
    if (RestartOverview && FFileLoadOk)
        StartOverview();
    return FFileLoadOk;
}

bool TTrackProcessorBatchElement::ReopenFile()
{
    OpenFile(FFileName, true, false);
    return FFileLoadOk;
}

void TTrackProcessorBatchElement::ShowFileInfo()
{
    const auto length = [this](double Rate) {
        return FormatMsMinSec(std::max<qint64>(0, std::llround(FFrameCount / Rate * 1000.0)));
    };
    QString info = Text("AudioFormat") + QStringLiteral(" = ") + QString::number(FSampleRate) + QStringLiteral(" Hz; ")
        + QString::number(FBits) + QStringLiteral(" Bit; ")
        + (FChannels > 1 ? QStringLiteral("Stereo") : QStringLiteral("Mono")) + QStringLiteral(";   ")
        + Text("Length") + QStringLiteral(" = ") + (FSampleRate > 0 ? length(FSampleRate) : QStringLiteral("00:00"));
    if (FSpeedRatio != 1.0 && FSampleRate > 0)
        info += QStringLiteral(" (") + Text("corrected") + QStringLiteral(" = ") + length(FSampleRate * FSpeedRatio)
            + QStringLiteral(")");
    FileInfoLabel->setText(info);
}

QString TTrackProcessorBatchElement::FileInfo() const
{
    return FileInfoLabel->text();
}

QString TTrackProcessorBatchElement::TargetPath() const
{
    QString path = edTargetDir->text().trimmed();
    if (path.isEmpty())
        return path;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    const QFileInfo info(path);
    if (info.isDir()) {
        path = QDir::cleanPath(info.absoluteFilePath());
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
    }
    return path;
}

int TTrackProcessorBatchElement::FirstTrack() const
{
    return sedFirstTrackNumber->value();
}

int TTrackProcessorBatchElement::NumTracks() const
{
    return int(d->Tracks.size());
}

TTrackProcessorBatchTrack *TTrackProcessorBatchElement::Track(int Index) const
{
    return Index >= 0 && Index < NumTracks() ? d->Tracks[size_t(Index)] : nullptr;
}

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
    FillTemplateList();
    if (!d->Shown && coboxFilterTemplate->currentIndex() < 0)
        coboxFilterTemplate->setCurrentIndex(0);
    d->Shown = true;
    BtnFilterTemplate->setEnabled(coboxFilterTemplate->currentIndex() > 1);
    UpdateNoTracksForm();
    OpenFile(FFileName, true, !FOverviewComplete);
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
    d->HideEditorWindows(this);
    FreeIdleLoader();
}

// ---------------------------------------------------------------- speed and output

int TTrackProcessorBatchElement::GetSpeedTargetRate() const
{
    const int choice = coboxSpeed->currentIndex();
    return BatchSpeed::SpeedTargetRate(choice, coboxSpeed->currentText(), sedSpeedUserDestination->value(),
                                       FSampleRate);
}

void TTrackProcessorBatchElement::coboxSpeedChange()
{
    const int index = coboxSpeed->currentIndex();
    for (QWidget *w : {static_cast<QWidget *>(SpeedUserSourcePanel), static_cast<QWidget *>(SpeedArrowLabel),
                       static_cast<QWidget *>(sedSpeedUserDestination), static_cast<QWidget *>(SpeedHzLabel)})
        w->setVisible(index > 0);
    sedSpeedUserDestination->setEnabled(index == 1);
    if (!FFileLoadOk)
        return;
    FSpeedRatio = BatchElement::SpeedRatio(FSampleRate, GetSpeedTargetRate());
    d->EditorSpeed(this, FSpeedRatio);
    WaveFormPaintBox->update();
    ShowFileInfo();
    if (index != 1) {
        sedSpeedUserDestination->blockSignals(true);
        sedSpeedUserDestination->setValue(GetSpeedTargetRate());
        sedSpeedUserDestination->blockSignals(false);
    }
}

void TTrackProcessorBatchElement::sedSpeedUserDestinationChange()
{
    if (!sedSpeedUserDestination->isEnabled() || !FFileLoadOk)
        return;
    FSpeedRatio = BatchElement::SpeedRatio(FSampleRate, GetSpeedTargetRate());
    d->EditorSpeed(this, FSpeedRatio);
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
    QFileDialog dialog(this, Text("SelectTargetDirectory"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    QList<QUrl> places;
    if (d->Cfg)
        for (const QString &p : {d->Cfg->SavePath, d->Cfg->LoadPath, d->Cfg->RecorderPath, d->Cfg->SessionFolder})
            if (!p.isEmpty())
                places.append(QUrl::fromLocalFile(p));
    dialog.setSidebarUrls(places);
    const QString typed = edTargetDir->text().trimmed();
    if (!typed.isEmpty() && QFileInfo(typed).isDir())
        dialog.setDirectory(typed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString folder = dialog.selectedFiles().constFirst();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (d->Cfg)
        d->Cfg->SessionFolder = folder;
    edTargetDir->setText(folder);
}

// ---------------------------------------------------------------- filter templates

void TTrackProcessorBatchElement::FillTemplateList()
{
    const QString previous = coboxFilterTemplate->currentText();
    const bool hadItems = coboxFilterTemplate->count() > 0;
    d->Templates.clear();
    if (d->Cfg && d->Cfg->Ini)
        d->Templates = BatchTemplates::List(*d->Cfg->Ini);
    d->Filling = true;
    coboxFilterTemplate->clear();
    coboxFilterTemplate->addItems({d->FitNoFilter, d->FitDefault, d->FitUser, d->FitNew});
    for (const auto &t : d->Templates)
        coboxFilterTemplate->addItem(t.Name);
    if (hadItems)
        coboxFilterTemplate->setCurrentIndex(coboxFilterTemplate->findText(previous));
    d->Filling = false;
}

QString TTrackProcessorBatchElement::TemplateChoice() const
{
    const QString text = coboxFilterTemplate->currentText();
    if (text.isEmpty())
        return QString();
    return BatchElement::TemplateValue(text, d->FitNoFilter, d->FitDefault, d->FitUser, d->FitNew);
}

void TTrackProcessorBatchElement::coboxFilterTemplateChange()
{
    const int index = coboxFilterTemplate->currentIndex();
    BtnFilterTemplate->setEnabled(index > 1);
    BtnFilterTemplate->setText(coboxFilterTemplate->currentText() == d->FitNew ? Text("CreateTemplate")
                                                                                : Text("EditTemplate"));
}

void TTrackProcessorBatchElement::BtnFilterTemplateClick()
{
    if (!d->Cfg || !d->Cfg->Ini)
        return;
    TCustomIniFile &ini = *d->Cfg->Ini;
    const QString chosen = coboxFilterTemplate->currentText();
    const bool isNew = chosen == d->FitNew;
    const auto numberOf = [this](const QString &Name) {
        for (const auto &t : d->Templates)
            if (t.Name == Name)
                return t.Number;
        return -1;
    };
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
    form.Bind(d->SubTexts(), isNew ? d->NoName : chosen, &names);
    form.OnLoadTemplate = [&](QObject *, const QString &Name, TTrackProcessorBatchTemplate &Template) {
        load(Name, Template);
    };
    form.OnDeleteTemplate = [&](QObject *, const QString &Name) {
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
    form.move(area.left() + (area.width() - form.width()) / 2, std::max(0, button.y() - 10 - form.height()));
    if (form.exec() != QDialog::Accepted)
        return;
    const QString name = form.GetTemplateName();
    if (name.isEmpty() || name == d->FitNew || name == d->FitNoFilter || name == d->FitDefault)
        return;
    if (name == d->FitUser) {
        if (!FPrivateTemplate)
            FPrivateTemplate = std::make_unique<TMemIniFile>(QStringLiteral("FilterTemplate"));
        form.SaveTemplate(*FPrivateTemplate, BatchTemplates::UserSection);
    } else if (const int n = numberOf(name); n >= 0) {
        form.SaveTemplate(ini, BatchTemplates::SectionOf(n));
    } else if (BatchTemplates::Store(ini, name, form.Template()) >= 0) {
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
    auto *page = new TTrackProcessorBatchTrack(TrackDetailsPanel);
    static_cast<QGridLayout *>(TrackDetailsPanel->layout())->addWidget(page, 0, 0);
    page->Bind(d->SubTexts(), FSessionID);
    page->SetSourceName(QFileInfo(FFileName).completeBaseName());
    page->SetTrackNumber(FirstTrack() + Index);
    page->hide();
    return page;
}

bool TTrackProcessorBatchElement::ConfirmTrackCountChange(int N)
{
    TBatchScanState state{FScanMode, FScanFailMode, FFixedNumTracks};
    if (!state.CountChangeNeedsQuestion(N))
        return true;
    QString text = Text("MsgBoxQueryChangeNumTracks");
    const auto fill = [&text](const QString &Placeholder, int Value) {
        const int at = text.indexOf(Placeholder);
        if (at >= 0)
            text.replace(at, Placeholder.size(), QString::number(Value));
    };
    fill(QStringLiteral("<numtracks>"), FFixedNumTracks);
    fill(QStringLiteral("<newnumtracks>"), N);
    return OnQuestion && OnQuestion(Text("MsgBoxCaptionChangeNumTracks"), text);
}

void TTrackProcessorBatchElement::SetNumTracks(int N)
{
    N = std::max(0, N);
    if (N == NumTracks())
        return;
    if (!ConfirmTrackCountChange(N))
        return;
    if (FScanMode > 1)
        FFixedNumTracks = N;
    while (NumTracks() > N) {
        delete TrackListBox->takeItem(NumTracks() - 1);
        delete d->Tracks.back();
        d->Tracks.pop_back();
    }
    while (NumTracks() < N) {
        const int i = NumTracks();
        TrackListBox->addItem(TrackCaption(FirstTrack() + i));
        d->Tracks.push_back(NewTrackPage(i));
        d->Tracks.back()->SetTrackFileNameReplaceChar(FNameReplaceChar);
    }
    NumTracksLabel->setText(TrackCountText());
    d->SetEditorMarkCount(this, N);
    if (TrackListBox->currentRow() < 0 && N > 0)
        SelectTrack(N - 1);
    BtnCopySongInfo->setEnabled(N > 1);
    UpdateNoTracksForm();
    if (N == 0) {
        FScanMode = smNone;
        FScanFailMode = 1;
        d->RebindEditor(this);
        SelectTrack(-1);
    }
    CopyMarksToTracks();
    d->RefreshZoom(this);
    WaveFormPaintBox->update();
}

void TTrackProcessorBatchElement::UpdateNoTracksForm()
{
    if (NumTracks() > 0) {
        delete FNoTracksForm;
        FNoTracksForm = nullptr;
        MainPanel->show();
        return;
    }
    if (FNoTracksForm)
        return;
    FNoTracksForm = new TTrackProcessorBatchNoTracksForm(this);
    FNoTracksForm->setWindowFlags(Qt::Widget);
    FNoTracksForm->Bind(d->SubTexts(), d->Cfg);
    FNoTracksForm->OnContinue = [this](QObject *) { NoTracksChosen(); };
    // The panel takes the settings' place; the layout keeps its bounds.
    auto *column = static_cast<QVBoxLayout *>(layout());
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
    QMetaObject::invokeMethod(this, [this] { TakeNoTracksChoice(true); }, Qt::QueuedConnection);
}

void TTrackProcessorBatchElement::TakeNoTracksChoice(bool Again)
{
    if (!FNoTracksForm || (FNoTracksForm->ChoiceTaken() && !Again))
        return;
    const int mode = FNoTracksForm->GetScanMode();
    if (mode == smNone)
        return;
    const int fail = FNoTracksForm->GetScanFailMode();
    const int count = mode == smScanned ? 1 : mode == smUnknown ? 0 : FNoTracksForm->GetNumTracks();
    FNoTracksForm->SetChoiceTaken(true);
    FScanMode = mode;
    FScanFailMode = fail;
    TrackCountChosen(count);
}

void TTrackProcessorBatchElement::TrackCountChosen(int N)
{
    FFixedNumTracks = FScanMode < 2 ? 0 : N;
    d->RebindEditor(this);
    if (N > 0)
        ResetEditor();
    SetNumTracks(N);
    SelectTrack(N > 0 ? 0 : -1);
    if (N > 0)
        SpreadMarks(N);
}

void TTrackProcessorBatchElement::SpreadMarks(int N)
{
    for (int i = 0; i < N; ++i)
        SetMark(i, int32_t(std::lround(double(i) / N * FFrameCount)),
                int32_t(std::lround(double(i + 1) / N * FFrameCount)) - 1);
    d->RefreshZoom(this);
    WaveFormPaintBox->update();
}

void TTrackProcessorBatchElement::SetMark(int Index, int32_t Start, int32_t Stop)
{
    if (TTrackProcessorBatchTrack *t = Track(Index)) {
        t->SongInfo().TrackData().Start = Start;
        t->SongInfo().TrackData().Stop = Stop;
    }
    d->SetEditorMark(this, Index, Start, Stop);
}

void TTrackProcessorBatchElement::SetWholeFileTrack()
{
    FFixedNumTracks = 0;
    FScanMode = smNone;
    SetNumTracks(1);
    FFixedNumTracks = 1;
    FScanMode = smFixHand;
    SetMark(0, 0, std::max(0, FFrameCount - 1));
    CopyMarksToTracks();
    WaveFormPaintBox->update();
}

void TTrackProcessorBatchElement::SelectTrack(int Index)
{
    if (Index >= NumTracks())
        Index = -1;
    for (TTrackProcessorBatchTrack *t : d->Tracks)
        t->hide();
    if (Index < 0) {
        TrackListBox->setCurrentRow(-1);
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
        TrackDetailsExLabel->setText(Text("Track") + QLatin1Char(' ') + QString::number(FirstTrack() + index));
}

QString TTrackProcessorBatchElement::TrackCountText() const
{
    return NumTracks() == 1 ? Text("OneTrack") : QString::number(NumTracks()) + QLatin1Char(' ') + Text("Tracks");
}

void TTrackProcessorBatchElement::TrackListBoxClick()
{
    SelectTrack(TrackListBox->currentRow());
    d->EditorSelect(this, TrackListBox->currentRow());
}

void TTrackProcessorBatchElement::RenumberTracks()
{
    for (int i = 0; i < NumTracks(); ++i) {
        TrackListBox->item(i)->setText(TrackCaption(FirstTrack() + i));
        d->Tracks[size_t(i)]->SetTrackNumber(FirstTrack() + i);
    }
    ShowTrackHeader();
}

void TTrackProcessorBatchElement::DeleteTrack(int Index)
{
    if (Index < 0 || Index >= NumTracks())
        return;
    d->EditorDelete(this, Index);
    delete TrackListBox->takeItem(Index);
    delete d->Tracks[size_t(Index)];
    d->Tracks.erase(d->Tracks.begin() + Index);
    TracksRemoved(Index);
}

void TTrackProcessorBatchElement::TracksRemoved(int Index)
{
    RenumberTracks();
    NumTracksLabel->setText(TrackCountText());
    BtnCopySongInfo->setEnabled(NumTracks() > 1);
    if (FScanMode > 1)
        FFixedNumTracks = NumTracks();
    if (NumTracks() == 0) {
        FScanMode = smNone;
        FScanFailMode = 1;
    }
    SelectTrack(std::min(Index, NumTracks() - 1));
    d->EditorSelect(this, std::min(Index, NumTracks() - 1));
    UpdateNoTracksForm();
    WaveFormPaintBox->update();
}

void TTrackProcessorBatchElement::MnuDeleteTrackClick()
{
    DeleteTrack(TrackListBox->currentRow());
}

void TTrackProcessorBatchElement::MnuDeleteAllTracksClick()
{
    SetNumTracks(0);
}

void TTrackProcessorBatchElement::sedFirstTrackNumberChange()
{
    FNextLookupTrack = FirstTrack();
    RenumberTracks();
    d->EditorFirstTrack(this, FirstTrack());
    WaveFormPaintBox->update();
}

void TTrackProcessorBatchElement::CopyMarksToTracks()
{
    const int n = std::min(NumTracks(), d->EditorMarkCount(this));
    for (int i = 0; i < n; ++i) {
        int32_t start = -1, stop = -1;
        if (d->EditorMark(this, i, start, stop)) {
            d->Tracks[size_t(i)]->SongInfo().TrackData().Start = start;
            d->Tracks[size_t(i)]->SongInfo().TrackData().Stop = stop;
        }
    }
}

// ---------------------------------------------------------------- the editor bar

void TTrackProcessorBatchElement::TPrivate::RebindEditor(TTrackProcessorBatchElement *Page)
{
    if (Page->FEditor) {
        Page->FEditor->Bind(SubTexts(), Cfg, Page->FData.get());
        Page->FEditor->SetScanButtonVisible(Page->FScanMode > 0);
    }
}

void TTrackProcessorBatchElement::TPrivate::HideEditorWindows(TTrackProcessorBatchElement *Page)
{
    if (!Page->FEditor)
        return;
    Page->FEditor->StopPlay(false);
    if (Page->FEditor->Zoom())
        Page->FEditor->Zoom()->hide();
    if (Page->FEditor->ScanWindow())
        Page->FEditor->ScanWindow()->hide();
}

void TTrackProcessorBatchElement::TPrivate::EditorSpeed(TTrackProcessorBatchElement *Page, double Ratio)
{
    if (Page->FEditor)
        Page->FEditor->SetSpeed(Ratio);
}

int TTrackProcessorBatchElement::TPrivate::EditorMarkCount(const TTrackProcessorBatchElement *Page) const
{
    const TTrackProcessorBatchTrackMarks *marks = Page->FEditor ? Page->FEditor->Marks() : nullptr;
    return marks ? int(marks->Marks.size()) : 0;
}

bool TTrackProcessorBatchElement::TPrivate::EditorMark(const TTrackProcessorBatchElement *Page, int Index,
                                                       int32_t &Start, int32_t &Stop) const
{
    const TTrackProcessorBatchTrackMarks *marks = Page->FEditor ? Page->FEditor->Marks() : nullptr;
    if (!marks || Index < 0 || Index >= int(marks->Marks.size()))
        return false;
    Start = marks->Marks[size_t(Index)].Start;
    Stop = marks->Marks[size_t(Index)].End;
    return true;
}

void TTrackProcessorBatchElement::TPrivate::SetEditorMark(TTrackProcessorBatchElement *Page, int Index,
                                                          int32_t Start, int32_t Stop)
{
    TTrackProcessorBatchTrackMarks *marks = Page->FEditor ? Page->FEditor->Marks() : nullptr;
    if (!marks || Index < 0)
        return;
    if (Index >= int(marks->Marks.size()))
        marks->Marks.resize(size_t(Index) + 1);
    marks->Marks[size_t(Index)] = {Start, Stop};
}

void TTrackProcessorBatchElement::TPrivate::SetEditorMarkCount(TTrackProcessorBatchElement *Page, int N)
{
    if (Page->FEditor && N > 0)
        Page->FEditor->CreateZoom();
    TTrackProcessorBatchTrackMarks *marks = Page->FEditor ? Page->FEditor->Marks() : nullptr;
    if (!marks)
        return;
    // New marks take the track's own range (a track read or set before).
    const int old = int(marks->Marks.size());
    marks->Marks.resize(size_t(N));
    for (int i = old; i < N; ++i)
        if (TTrackProcessorBatchTrack *t = Page->Track(i))
            marks->Marks[size_t(i)] = {t->SongInfo().TrackData().Start, t->SongInfo().TrackData().Stop};
}

void TTrackProcessorBatchElement::TPrivate::RefreshZoom(TTrackProcessorBatchElement *Page)
{
    if (Page->FEditor && Page->FEditor->Marks())
        Page->FEditor->RefreshMarks();
}

void TTrackProcessorBatchElement::TPrivate::EditorSelect(TTrackProcessorBatchElement *Page, int Index)
{
    if (Page->FEditor)
        Page->FEditor->SelectTrack(Index);
}

void TTrackProcessorBatchElement::TPrivate::EditorDelete(TTrackProcessorBatchElement *Page, int Index)
{
    if (Page->FEditor && Index < Page->FEditor->TrackCount())
        Page->FEditor->DeleteTrack(Index);
}

void TTrackProcessorBatchElement::TPrivate::EditorFirstTrack(TTrackProcessorBatchElement *Page, int First)
{
    if (Page->FEditor)
        Page->FEditor->SetFirstTrackNumber(First);
}

void TTrackProcessorBatchElement::TPrivate::StopEditor(TTrackProcessorBatchElement *Page)
{
    if (Page->FEditor)
        Page->FEditor->StopAll();
}

void TTrackProcessorBatchElement::TPrivate::EditorCursor(TTrackProcessorBatchElement *Page, int32_t Frame)
{
    if (Page->FEditor)
        Page->FEditor->MoveCursor(Frame, true);
}

void TTrackProcessorBatchElement::TPrivate::ScanResultRead(TTrackProcessorBatchElement *Page)
{
    if (!Page->FEditor)
        return;
    // The marks read count as the scan window's result (when it exists yet).
    if (Page->FEditor->ScanWindow())
        Page->FEditor->ScanWindow()->SetHasResult(true);
    int32_t start = -1, stop = -1;
    if (EditorMark(Page, 0, start, stop) && start >= 0)
        Page->FEditor->MoveCursor(start, false);
}

const TTxtRscAbstract *TTrackProcessorBatchElement::TPrivate::SubTexts()
{
    // The panels, windows and the editor bar of a page have their texts in
    // the batch table; the page's own are in the table it was given.
    if (!Texts)
        return nullptr;
    if (!BatchTexts || BatchTexts->Language() != Texts->Language()) {
        BatchTexts = std::make_unique<TTxtRsc>();
        BatchTexts->SetLanguage(Texts->Language());
        BatchTexts->SetFileName(ProgramFolder() + QStringLiteral("klstrackprocessorbatch.txr"));
        BatchTexts->Load();
        if (BatchTexts->GetCount() == 0)
            BatchTexts.reset();
    }
    return BatchTexts ? static_cast<const TTxtRscAbstract *>(BatchTexts.get()) : Texts;
}

void TTrackProcessorBatchElement::EnsureEditor()
{
    if (!FEditor) {
        bool loader;
        {
            std::lock_guard<std::mutex> lock(FData->LoaderMutex());
            loader = FData->Loader != nullptr;
        }
        if (!loader)
            return;
        FEditor = new TTrackProcessorBatchWaveFormEditor(this);
        auto *column = static_cast<QVBoxLayout *>(layout());
        column->insertWidget(column->indexOf(WaveFormPanel) + 1, FEditor);
        d->RebindEditor(this);
        FEditor->SetFirstTrackNumber(FirstTrack());
        FEditor->SetSpeed(FSpeedRatio);
        WireEditor();
        // The marks the tracks hold go into the editor, which keeps them from now on.
        if (NumTracks() > 0) {
            FEditor->CreateZoom();
            d->SetEditorMarkCount(this, NumTracks());
            for (int i = 0; i < NumTracks(); ++i)
                d->SetEditorMark(this, i, d->Tracks[size_t(i)]->SongInfo().TrackData().Start,
                                 d->Tracks[size_t(i)]->SongInfo().TrackData().Stop);
            FEditor->RefreshMarks();
        }
    }
    FEditor->SetScanButtonVisible(FScanMode > 0);
    FEditor->setVisible(isVisible() || !testAttribute(Qt::WA_WState_Hidden));
}

void TTrackProcessorBatchElement::ResetEditor()
{
    EnsureEditor();
    if (FEditor)
        FEditor->CreateZoom();
}

void TTrackProcessorBatchElement::WireEditor()
{
    TTrackProcessorBatchWaveFormEditor *e = FEditor;
    e->OnPositionChange = [this](QObject *) {
        if (FFrameCount <= 0 || !FEditor)
            return;
        const int old = FCursorX;
        FCursorX = int(std::lround(double(WaveFormPaintBox->width()) * FEditor->Cursor() / FFrameCount));
        d->CursorBlue = true;
        WaveFormPaintBox->update(QRect(std::min(old, FCursorX), 0, std::abs(FCursorX - old) + 2,
                                       WaveFormPaintBox->height()));
    };
    e->OnMarksChanged = [this](QObject *) {
        if (isVisible())
            WaveFormPaintBox->update();
    };
    e->OnQueryEditMarks = [this](QObject *, bool &Allow) {
        if (FScanMode >= smFixHand)
            return;
        FEditor->StopAll();
        Allow = OnQuestion && OnQuestion(Text("MsgBoxCaptionQueryGotoManualMode"), Text("MsgBoxQueryGotoManualMode"));
        if (Allow)
            FScanMode = smFixHand;
    };
    e->OnMarksModified = [this](QObject *) { CopyMarksToTracks(); };
    e->OnQueryScan = [this](QObject *, bool &Allow) {
        if (NumTracks() > 0 && FScanMode > 1 && !FBatchScan)
            Allow = OnQuestion && OnQuestion(Text("StartTrackScan"), Text("MsgBoxQueryTrackStart"));
    };
    e->OnScanBegin = [this](QObject *) { TrackScanProgressPanel->show(); };
    e->OnScanProgress = [this](QObject *, int Percent) {
        TrackScanGauge->setValue(Percent);
        if (OnProgress)
            OnProgress(this, Percent);
    };
    e->OnScanDone = [this](QObject *) { ScanFinished(); };
    e->OnQueryTrackCount = [this](QObject *, int Count, bool &Accept) {
        Accept = FBatchScan || ConfirmTrackCountChange(Count);
        if (Accept && FScanMode > 1)
            FFixedNumTracks = Count;
    };
    e->OnTrackCountChanged = [this](QObject *) {
        // The marks are the editor's: the list follows without a question.
        const int fixed = FFixedNumTracks;
        FFixedNumTracks = 0;
        SetNumTracks(FEditor->TrackCount());
        if (FScanMode > 1)
            FFixedNumTracks = NumTracks();
        else
            FFixedNumTracks = fixed;
    };
    e->OnSelectTrack = [this](QObject *, int Index) { SelectTrack(Index); };
    e->OnDeleteTrack = [this](QObject *, int Index) {
        // The editor has removed the mark already.
        if (Index < 0 || Index >= NumTracks())
            return;
        delete TrackListBox->takeItem(Index);
        delete d->Tracks[size_t(Index)];
        d->Tracks.erase(d->Tracks.begin() + Index);
        TracksRemoved(Index);
    };
    e->OnClearTracks = [this](QObject *) {
        FEditor->ClearTracks();
        SetNumTracks(0);
    };
    e->OnDefaultLayout = [this](QObject *) {
        if (!OnQuestion || !OnQuestion(Text("MsgBoxCaptionStandardLayout"), Text("MsgBoxQueryDefaultLayout")))
            return;
        FIgnoreMovesUntil = QDeadlineTimer(200);
        if (OnDefaultLayout)
            OnDefaultLayout(this);
        FEditor->PlaceWindows();
    };
}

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
    if (FEditor && FEditor->ScanButtonVisible() && !FEditor->IsScanning())
        FEditor->BtnScanClick();
}

void TTrackProcessorBatchElement::StartBatchScan()
{
    if (!FData->Loader)
        OpenFile(FFileName, true, false);
    if (!FFileLoadOk) {
        if (OnLog)
            OnLog(this, Text("LogTxtErrLoadFile"));
        if (OnScanDone)
            OnScanDone(this);
        return;
    }
    EnsureEditor();
    if (!FEditor)
        return;
    FBatchScan = true;
    FEditor->SetScanButtonVisible(true);
    FEditor->RunScan();
}

void TTrackProcessorBatchElement::ScanFinished()
{
    TrackScanProgressPanel->hide();
    const TTrackProcessorBatchScanForm *scan = FEditor ? FEditor->ScanWindow() : nullptr;
    if (scan && scan->HasResult()) {
        TBatchScanState state{FScanMode, FScanFailMode, FFixedNumTracks};
        const int found = FEditor->TrackCount();
        const auto end = state.ScanEnded(true, found, NumTracks(), FBatchScan);
        FScanMode = state.ScanMode;
        FFixedNumTracks = state.FixedNumTracks;
        if (end.Action == TBatchScanState::TScanEnd::WholeFile) {
            SetWholeFileTrack();
        } else {
            // The count was asked for (or the run allows it): no second question.
            FFixedNumTracks = 0;
            SetNumTracks(end.Count);
            // A scan that found nothing leaves no tracks and no scan state,
            // also when the list was empty before (the count did not change).
            if (end.Count == 0) {
                FScanMode = smNone;
                FScanFailMode = 1;
            }
        }
        if (end.Corrected && OnNumTracksCorrected)
            OnNumTracksCorrected(this);
    }
    CopyMarksToTracks();
    FBatchScan = false;
    WaveFormPaintBox->update();
    if (OnScanDone)
        OnScanDone(this);
}

// ---------------------------------------------------------------- overview

void TTrackProcessorBatchElement::StartOverview()
{
    if (d->OverviewThread || !FData->Loader)
        return;
    WaveFormGauge->setValue(0);
    WaveFormGauge->show();
    d->OverviewThread = std::make_unique<TTrackProcessorBatchWaveFormThread>(FData.get(),
                                                                            std::max(1, WaveFormPaintBox->width()));
    d->OverviewThread->Begin();
    RepaintWaveFormTimer->start();
}

void TTrackProcessorBatchElement::StopOverview()
{
    RepaintWaveFormTimer->stop();
    if (d->OverviewThread) {
        d->OverviewThread->Terminate();
        d->OverviewThread.reset();
    }
    if (isVisible())
        WaveFormPaintBox->update();
    else
        FreeIdleLoader();
    WaveFormGauge->hide();
    WaveFormGauge->setValue(0);
}

void TTrackProcessorBatchElement::RepaintWaveFormTimerTimer()
{
    if (!d->OverviewThread)
        return;
    if (isVisible()) {
        WaveFormGauge->setValue(d->OverviewThread->Progress());
        WaveFormPaintBox->update();
    }
    if (d->OverviewThread->Done()) {
        FOverviewComplete = true;
        StopOverview();
    }
}

void TTrackProcessorBatchElement::StopActivity(bool StopWaveForm)
{
    d->StopEditor(this);
    if (StopWaveForm)
        StopOverview();
    WaveFormCursorTimer->stop();
    FreeIdleLoader();
}

void TTrackProcessorBatchElement::FreeIdleLoader()
{
    if (d->OverviewThread || Scanning() || FBatchScan || (FEditor && FEditor->IsPlaying()))
        return;
    {
        std::lock_guard<std::mutex> lock(FData->LoaderMutex());
        if (!FData->Loader)
            return;
        delete FData->Loader;
        FData->Loader = nullptr;
    }
    // The zoom view's store reads through the loader: it lets go of the
    // file too (opening the file binds it again).
    d->RebindEditor(this);
}

void TTrackProcessorBatchElement::WaveFormCursorTimerTimer()
{
    d->CursorBlue = !d->CursorBlue;
    WaveFormPaintBox->update(QRect(FCursorX, 0, 1, WaveFormPaintBox->height()));
}

bool TTrackProcessorBatchElement::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == WaveFormPaintBox) {
        switch (Event->type()) {
        case QEvent::Paint:
            PaintWaveForm();
            return true;
        case QEvent::MouseButtonPress: {
            auto *e = static_cast<QMouseEvent *>(Event);
            if (e->button() == Qt::LeftButton && WaveFormPaintBox->width() > 0)
                d->EditorCursor(this, int32_t(std::lround(e->position().x() / WaveFormPaintBox->width()
                                                          * FFrameCount)));
            break;
        }
        case QEvent::MouseButtonDblClick:
            MnuTrackScanZoomClick();
            return true;
        default:
            break;
        }
    } else if (Watched == TrackListBox && Event->type() == QEvent::KeyRelease) {
        if (static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Delete)
            MnuDeleteTrackClick();
    }
    return QWidget::eventFilter(Watched, Event);
}

void TTrackProcessorBatchElement::PaintWaveForm()
{
    const int w = WaveFormPaintBox->width(), h = WaveFormPaintBox->height();
    QPixmap bitmap(std::max(1, w), std::max(1, h));
    QPainter p(&bitmap);
    const TWavEditorColors *colors = d->Cfg ? &d->Cfg->EditorColors : nullptr;
    const QColor back = colors ? colors->LeftBkColor : QColor(Qt::white);
    const QColor fill = colors ? colors->LeftFillColor : QColor(Qt::red);
    const QColor line = colors ? colors->LeftFrameColor : QColor(Qt::darkRed);
    const bool loader = FData->Loader != nullptr || FOverviewComplete;
    const int marks = d->EditorMarkCount(this) > 0 ? d->EditorMarkCount(this) : NumTracks();
    const auto column = [&](int32_t Frame) { return int(std::lround(double(Frame) / FFrameCount * w)); };
    const auto markAt = [&](int i, int32_t &Start, int32_t &Stop) {
        if (d->EditorMark(this, i, Start, Stop))
            return true;
        if (TTrackProcessorBatchTrack *t = Track(i)) {
            Start = t->SongInfo().TrackData().Start;
            Stop = t->SongInfo().TrackData().Stop;
            return Start >= 0 && Stop >= Start;
        }
        return false;
    };
    const bool bands = loader && FFrameCount > 0 && marks > 0;
    p.fillRect(0, 0, w, h, back);
    if (bands) {
        const QColor even = colors ? colors->TrackEvenColor : QColor(230, 230, 255);
        const QColor odd = colors ? colors->TrackOddColor : QColor(255, 230, 230);
        for (int i = 0; i < marks; ++i) {
            int32_t s = 0, e = 0;
            if (markAt(i, s, e))
                p.fillRect(QRect(QPoint(column(s), 0), QPoint(column(e), h - 1)), i % 2 ? even : odd);
        }
    }
    if (loader)
        PaintWaveFormOverview(p, w, h, *FData, fill, line, std::nullopt);
    if (bands) {
        const QColor marker(Qt::black);
        const QColor labelBack = colors ? colors->TrackLabelColor : QColor(Qt::yellow);
        QFont font = p.font();
        font.setPointSize(7);
        p.setFont(font);
        const QFontMetrics fm(font);
        const double rate = FSampleRate * FSpeedRatio;
        for (int i = 0; i < marks; ++i) {
            int32_t s = 0, e = 0;
            if (!markAt(i, s, e))
                continue;
            const int x0 = column(s), x1 = column(e);
            p.setPen(marker);
            p.drawLine(x0, 0, x0, h);
            p.drawLine(x1, 0, x1, h);
            const QString number = QString::number(FirstTrack() + i);
            const QRect label(x0 + 1, 0, fm.horizontalAdvance(number) + 4, fm.height());
            p.fillRect(label, labelBack);
            p.setPen(Qt::black);
            p.drawText(label, Qt::AlignCenter, number);
            const qint64 ms = rate > 0 ? std::llround(s / rate * 1000.0) : 0;
            QString time = FormatMsMinSecMs(ms);
            if (fm.horizontalAdvance(time) + 6 > x1 - x0)
                time = FormatMsMinSec(ms);
            if (fm.horizontalAdvance(time) + 6 <= x1 - x0)
                p.drawText(x0 + 3, h - fm.descent() - 1, time);
        }
    }
    p.setPen(d->CursorBlue ? QColor(Qt::blue) : back);
    p.drawLine(FCursorX, 0, FCursorX, h);
    p.end();
    QPainter box(WaveFormPaintBox);
    box.drawPixmap(0, 0, bitmap);
}

// ---------------------------------------------------------------- apply to all files

void TTrackProcessorBatchElement::ApplyToAllFiles(QWidget *At,
                                                  const std::function<void(TTrackProcessorBatchElement &)> &Apply)
{
    const QPoint point = At->mapToGlobal(QPoint(0, At->height()));
    QPointer<TTrackProcessorBatchElement> self(this);
    d->Bubble = ShowApplySettings(this, d->Texts, point, QString(), [self, Apply](QObject *) {
        if (!self || !self->FPages)
            return;
        for (TTrackProcessorBatchElement *page : self->FPages())
            if (page && page != self)
                Apply(*page);
    });
}

void TTrackProcessorBatchElement::ApplyResampleSettingsToAllFilesClick()
{
    ApplyToAllFiles(cbResample, [this](TTrackProcessorBatchElement &Other) { Other.TakeResampleSettings(*this); });
}

void TTrackProcessorBatchElement::ApplyTargetDirToAllFilesClick()
{
    ApplyToAllFiles(edTargetDir, [this](TTrackProcessorBatchElement &Other) { Other.TakeTargetDir(*this); });
}

void TTrackProcessorBatchElement::ApplyOutputFormatToAllFilesClick()
{
    ApplyToAllFiles(coboxAudioFormat, [this](TTrackProcessorBatchElement &Other) { Other.TakeOutputFormat(*this); });
}

void TTrackProcessorBatchElement::ApplyFiltersToAllFilesClick()
{
    ApplyToAllFiles(coboxFilterTemplate,
                    [this](TTrackProcessorBatchElement &Other) { Other.TakeFilterTemplate(*this); });
}

void TTrackProcessorBatchElement::TakeResampleSettings(const TTrackProcessorBatchElement &From)
{
    cbResample->setChecked(From.cbResample->isChecked());
    coBoxResampleFrequency->setCurrentIndex(From.coBoxResampleFrequency->currentIndex());
    coboxResampleBits->setCurrentIndex(From.coboxResampleBits->currentIndex());
    cbResampleStereo->setChecked(From.cbResampleStereo->isChecked());
}

void TTrackProcessorBatchElement::TakeTargetDir(const TTrackProcessorBatchElement &From)
{
    edTargetDir->setText(From.edTargetDir->text());
}

void TTrackProcessorBatchElement::TakeOutputFormat(const TTrackProcessorBatchElement &From)
{
    // The pages share the configuration's list: the same index is the same format.
    coboxAudioFormat->setCurrentIndex(From.coboxAudioFormat->currentIndex());
}

void TTrackProcessorBatchElement::TakeFilterTemplate(const TTrackProcessorBatchElement &From)
{
    const QString text = From.coboxFilterTemplate->currentText();
    if (coboxFilterTemplate->findText(text) < 0)
        FillTemplateList();
    const int at = coboxFilterTemplate->findText(text);
    if (at < 0)
        return;
    if (text == d->FitUser) {
        if (From.FPrivateTemplate) {
            if (!FPrivateTemplate)
                FPrivateTemplate = std::make_unique<TMemIniFile>(QStringLiteral("FilterTemplate"));
            BatchElement::CopySection(*From.FPrivateTemplate, BatchTemplates::UserSection, *FPrivateTemplate,
                                      BatchTemplates::UserSection);
        } else {
            FPrivateTemplate.reset();
        }
    }
    coboxFilterTemplate->setCurrentIndex(at);
    coboxFilterTemplateChange();
}

// ---------------------------------------------------------------- session entry

void TTrackProcessorBatchElement::WriteEntry(TCustomIniFile &Ini)
{
    TakeNoTracksChoice();
    TBatchElementEntry e;
    e.FileName = FFileName;
    e.NumTracks = NumTracks();
    e.FirstTrack = FirstTrack();
    e.ScanMode = FScanMode;
    e.ScanFailMode = FScanFailMode;
    e.SpeedCorrection = std::max(0, coboxSpeed->currentIndex());
    e.SpeedFrequency = sedSpeedUserDestination->value();
    e.Resample = cbResample->isChecked();
    e.ResampleFrequency = coBoxResampleFrequency->currentText().toInt();
    e.ResampleBits = coboxResampleBits->currentText().toInt();
    e.ResampleStereo = cbResampleStereo->isChecked();
    e.AudioFormat = coboxAudioFormat->currentIndex();
    e.Path = edTargetDir->text().trimmed();
    e.FilterTemplate = TemplateChoice();
    BatchElement::WriteEntry(Ini, FSessionID, e);
    const QString privateSection = QString::number(FSessionID) + QStringLiteral(".FilterTemplate");
    Ini.EraseSection(privateSection);
    if (e.FilterTemplate == BatchTemplates::User && FPrivateTemplate)
        BatchElement::CopySection(*FPrivateTemplate, BatchTemplates::UserSection, Ini, privateSection);
    CopyMarksToTracks();
    for (TTrackProcessorBatchTrack *t : d->Tracks)
        t->SongInfo().SaveToIni(Ini);
}

void TTrackProcessorBatchElement::ReadEntry(TCustomIniFile &Ini, int SessionID)
{
    FSessionID = SessionID;
    const TBatchElementEntry e =
        BatchElement::ReadEntry(Ini, SessionID, d->Cfg ? d->Cfg->SavePath : edTargetDir->text());
    sedFirstTrackNumber->setValue(e.FirstTrack);
    FScanMode = e.ScanMode;
    FScanFailMode = e.ScanFailMode;
    FFixedNumTracks = e.ScanMode > 1 && e.NumTracks > 0 ? e.NumTracks : 0;
    FFileName = e.FileName;
    FileNameLabel->setText(FFileName);
    OpenFile(FFileName, true, false);
    EnsureEditor();
    // The stored count is the page's own: no question about it.
    const int fixed = FFixedNumTracks, mode = FScanMode, fail = FScanFailMode;
    FFixedNumTracks = 0;
    SetNumTracks(FFileLoadOk ? e.NumTracks : 0);
    if (FFileLoadOk) {
        FScanMode = mode;
        FScanFailMode = fail;
        FFixedNumTracks = fixed;
    }
    // Speed: as if chosen; the user rate first.
    if (e.SpeedCorrection == 1 && e.SpeedFrequency > 0) {
        sedSpeedUserDestination->blockSignals(true);
        sedSpeedUserDestination->setValue(e.SpeedFrequency);
        sedSpeedUserDestination->blockSignals(false);
    }
    coboxSpeed->setCurrentIndex(e.SpeedCorrection);
    coboxSpeedChange();
    cbResample->setChecked(e.Resample);
    if (e.Resample) {
        const auto &rates = BatchElement::ResampleRates();
        const auto &bits = BatchElement::ResampleBits();
        coBoxResampleFrequency->setCurrentIndex(
            int(std::find(rates.begin(), rates.end(), e.ResampleFrequency) - rates.begin()));
        coboxResampleBits->setCurrentIndex(
            std::max(0, int(std::find(bits.begin(), bits.end(), e.ResampleBits) - bits.begin()) % int(bits.size())));
        cbResampleStereo->setChecked(e.ResampleStereo);
    }
    cbResampleClick();
    coboxAudioFormat->setCurrentIndex(e.AudioFormat >= 0 && e.AudioFormat < coboxAudioFormat->count() ? e.AudioFormat
                                                                                                      : -1);
    edTargetDir->setText(e.Path);
    // The template: reserved names exactly, stored names in any case; an
    // unknown name selects "no filter".
    QString text = e.FilterTemplate;
    if (text == BatchTemplates::Default)
        text = d->FitDefault;
    else if (text == BatchTemplates::None)
        text = d->FitNoFilter;
    else if (text == BatchTemplates::User)
        text = d->FitUser;
    FillTemplateList();
    int at = coboxFilterTemplate->findText(text, Qt::MatchFixedString);
    if (at < 0)
        at = 0;
    d->Filling = true;
    coboxFilterTemplate->setCurrentIndex(at);
    d->Filling = false;
    coboxFilterTemplateChange();
    const QString privateSection = QString::number(SessionID) + QStringLiteral(".FilterTemplate");
    if (coboxFilterTemplate->currentText() == d->FitUser) {
        if (!FPrivateTemplate)
            FPrivateTemplate = std::make_unique<TMemIniFile>(QStringLiteral("FilterTemplate"));
        if (Ini.SectionExists(privateSection))
            BatchElement::CopySection(Ini, privateSection, *FPrivateTemplate, BatchTemplates::UserSection);
    } else {
        FPrivateTemplate.reset();
    }
    if (FFileLoadOk) {
        for (int i = 0; i < NumTracks(); ++i) {
            TTrackProcessorBatchTrack *t = d->Tracks[size_t(i)];
            t->SongInfo().LoadFromIni(Ini, SessionID, FirstTrack() + i);
            t->ShowSongInfo();
            d->SetEditorMark(this, i, t->SongInfo().TrackData().Start, t->SongInfo().TrackData().Stop);
        }
        d->RefreshZoom(this);
        if (NumTracks() > 0)
            d->ScanResultRead(this);
    }
    FreeIdleLoader();
    WaveFormPaintBox->update();
}

// ---------------------------------------------------------------- song information

void TTrackProcessorBatchElement::BtnCopySongInfoClick()
{
    if (!FCopyDialog)
        FCopyDialog = new TCopySongInfoDialog(this);
    FCopyDialog->Bind(d->SubTexts(), d->Cfg);
    FCopyDialog->adjustSize();
    // Below the button's left corner, kept on the work area (above the
    // button when it does not fit below).
    const QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const QPoint corner = BtnCopySongInfo->mapToGlobal(QPoint(0, BtnCopySongInfo->height()));
    QPoint at = corner;
    if (at.x() + FCopyDialog->width() > area.right())
        at.setX(area.right() - FCopyDialog->width());
    if (at.y() + FCopyDialog->height() > area.bottom())
        at.setY(corner.y() - BtnCopySongInfo->height() - FCopyDialog->height());
    FCopyDialog->move(at);
    if (FCopyDialog->exec() != QDialog::Accepted)
        return;
    const int selected = TrackListBox->currentRow();
    const TTrackProcessorBatchTrack *from = Track(selected);
    const uint32_t flags = FCopyDialog->Flags();
    if (!from || !flags)
        return;
    for (int i = 0; i < NumTracks(); ++i)
        if (i != selected)
            d->Tracks[size_t(i)]->CopyFrom(from, flags);
}

void TTrackProcessorBatchElement::BtnSongInfoCDDBClick()
{
    const TBatchLookupRunner &runner = BatchLookupRunner();
    if (!runner)
        return;
    TBatchLookupRequest request;
    request.TrackCount = std::min(NumTracks(), 99);
    request.FirstTrackNumber = FNextLookupTrack;
    request.UseLastResult = FLookupUsed;
    request.DefaultTemplate = TTrackProcessorBatchSongInfo::GetDefaultFileNamePattern();
    TBatchLookupResult result;
    if (runner(this, request, result))
        ImportLookupResult(result);
}

void TTrackProcessorBatchElement::ImportLookupResult(const TBatchLookupResult &Result)
{
    const int first = FirstTrack();
    const int before = NumTracks();
    const TBatchLookupPlan plan = PlanBatchLookupImport(first, before, Result);
    if (plan.Refused) {
        // The lookup names tracks this file does not have.
        QString text = Text("ErrLookupFirstTrackBelowFile");
        text.replace(QStringLiteral("<lookupfirst>"), QString::number(Result.FirstTrackNumber));
        text.replace(QStringLiteral("<first>"), QString::number(first));
        if (OnError)
            OnError(Text("InternetCDDBQuery"), text);
        return;
    }
    FNextLookupTrack = Result.FirstTrackNumber;
    FNameReplaceChar = QChar(Result.ReplaceChar);
    if (Result.GeneratorEnabled)
        for (TTrackProcessorBatchTrack *t : d->Tracks)
            t->SetTrackFileNameReplaceChar(FNameReplaceChar);
    if (Result.Entries.empty())
        return;
    if (before < plan.NewCount)
        SetNumTracks(plan.NewCount);
    const int count = NumTracks();
    FLookupUsed = true;
    const int s = plan.First;
    int last = s - 1;
    for (size_t i = 0; i < plan.EntryOfTrack.size() && s + int(i) < count; ++i) {
        const TBatchLookupEntry &e = Result.Entries[size_t(plan.EntryOfTrack[i])];
        const int index = s + int(i);
        TTrackProcessorBatchTrack *t = d->Tracks[size_t(index)];
        if (Result.GeneratorEnabled)
            t->edFileName->setText(e.FileName);
        const auto fill = [](QLineEdit *Edit, const QString &Value) {
            if (!Value.isEmpty())
                Edit->setText(Value);
        };
        fill(t->edLabel, Result.LabelText);
        fill(t->edAlbum, Result.Album);
        fill(t->edArtist, Result.Artist);
        fill(t->edYear, Result.Year);
        if (!Result.Genre.isEmpty())
            t->coboxGenre->setEditText(Result.Genre);
        t->edTitle->setText(e.Title);
        if (e.LengthMs > 0)
            t->edComment->setText(FormatMsMinSec(e.LengthMs));
        t->SetTrackNumber(first + index);
        FNextLookupTrack = std::max(FNextLookupTrack, first + index + 1);
        last = index;
    }
    if (last < s)
        return;

    std::vector<int32_t> lengths;
    bool allLengths = true;
    for (int e = s; e <= last && allLengths; ++e) {
        const int32_t ms = ParseMinSecText(d->Tracks[size_t(e)]->edComment->text().trimmed());
        allLengths = ms >= 0;
        lengths.push_back(ms);
    }
    const bool apply =
        allLengths && OnQuestion && OnQuestion(Text("InternetCDDBQuery"), Text("MsgBoxQueryApplyTrackLength"));
    ResetEditor();
    std::vector<TBatchLookupMark> marks(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        int32_t start = -1, stop = -1;
        if (!d->EditorMark(this, i, start, stop)) {
            start = d->Tracks[size_t(i)]->SongInfo().TrackData().Start;
            stop = d->Tracks[size_t(i)]->SongInfo().TrackData().Stop;
        }
        marks[size_t(i)] = {start, stop};
    }
    const auto errors =
        PlaceBatchLookupMarks(marks, s, last, before, apply ? &lengths : nullptr, FFrameCount, FSampleRate);
    d->SetEditorMarkCount(this, count);
    for (int i = 0; i < count; ++i)
        SetMark(i, marks[size_t(i)].Start, marks[size_t(i)].Stop);
    for (const TBatchLookupMarkError &e : errors) {
        QString caption = Text("Track") + QLatin1Char(' ') + QString::number(e.Track);
        if (e.WithCount)
            caption += QLatin1Char(' ') + Text("to") + QLatin1Char(' ') + QString::number(count);
        if (OnError)
            OnError(caption, Text("ErrorTrackMarkerOutOfRange") + QStringLiteral("\n\n")
                                 + Text("InfoTrackMarkerOutOfRangeCorrect"));
    }
    d->RefreshZoom(this);
    WaveFormPaintBox->update();
}

// ---------------------------------------------------------------- the run

void TTrackProcessorBatchElement::CancelRun()
{
    FCancelFlag = true;
    if (d->Job)
        d->Job->Cancel();
    d->StopEditor(this);
    if (d->Cfg && d->Cfg->OnCancel)
        d->Cfg->OnCancel(this);
}

void TTrackProcessorBatchElement::StartProcess(QStringList *LogLines)
{
    d->LogLines = LogLines;
    FCancelFlag = false;
    StartProcessTimer->start();
}

void TTrackProcessorBatchElement::StartProcessTimerTimer()
{
    StartProcessTimer->stop();
    ProcessStep();
}

void TTrackProcessorBatchElement::ProcessStep()
{
    FCancelFlag = false;
    const auto log = [this](const QString &Line) {
        if (d->LogLines)
            d->LogLines->append(Line);
        if (OnLog)
            OnLog(this, Line);
    };
    if (!FData->Loader)
        OpenFile(FFileName, true, false);
    if (!FFileLoadOk) {
        log(Text("LogTxtErrLoadFile"));
    } else {
        CopyMarksToTracks();
        TTrackProcessorBatchFileSettings settings;
        settings.FileName = FFileName;
        settings.SpeedCorrection = coboxSpeed->currentIndex() > 0;
        settings.SpeedTargetRate = GetSpeedTargetRate();
        settings.Resample = cbResample->isChecked();
        settings.ResampleFrequency = coBoxResampleFrequency->currentText().toInt();
        settings.ResampleBits = coboxResampleBits->currentText().toInt();
        settings.ResampleStereo = cbResampleStereo->isChecked();
        settings.AudioFormat = coboxAudioFormat->currentIndex();
        settings.TargetPath = TargetPath();
        if (d->Cfg && d->Cfg->Ini)
            BatchTemplates::Resolve(TemplateChoice(), *d->Cfg->Ini, FPrivateTemplate.get(), settings.Template);
        for (TTrackProcessorBatchTrack *t : d->Tracks)
            settings.Tracks.push_back(&t->SongInfo().TrackData());
        if (d->Cfg) {
            settings.TempPath = d->Cfg->TempPath;
            settings.TempMode = d->Cfg->TempMode;
            settings.TempLimit = d->Cfg->TempLimit;
        }
        TTrackProcessorBatchFileJob job(std::move(settings), d->Cfg ? d->Cfg->RunCfg : nullptr);
        job.Data = FData.get();
        job.Sender = this;
        if (d->Cfg && d->Cfg->OnProcessFile)
            job.OnProcessFile = d->Cfg->OnProcessFile;
        job.OnProgress = [this](int Percent) {
            if (OnProgress)
                OnProgress(this, Percent);
        };
        job.OnAction = [this](int Kind, int Track) {
            if (OnAction)
                OnAction(this, Kind, Track);
        };
        job.OnLog = [this](const QString &Line) {
            if (OnLog)
                OnLog(this, Line);
        };
        job.OnIdle = [this, &job] {
            QApplication::processEvents();
            if (FCancelFlag)
                job.Cancel();
        };
        d->Job = &job;
        const TTrackProcessorBatchFileJob::TResult result = job.Run();
        d->Job = nullptr;
        FProcessFrames = job.ProcessFrames();
        switch (result) {
        case TTrackProcessorBatchFileJob::TResult::LoadFailed: log(Text("LogTxtErrLoadFile")); break;
        case TTrackProcessorBatchFileJob::TResult::StoreFailed: log(Text("LogTxtErrCreateWavTmp")); break;
        // The track processor's own lines say what went wrong; the file is not done.
        case TTrackProcessorBatchFileJob::TResult::Failed:
            if (d->LogLines)
                d->LogLines->append(Text("LogTxtFailed"));
            break;
        default: break;
        }
    }
    if (OnProgress)
        OnProgress(this, 100);
    if (OnProcessDone)
        OnProcessDone(this);
}
