/*
 * Runs a wizard that finds the CD drives, reads the disc's table of contents, names the tracks and
 * lets the user choose what to import. StartupTimer sets up CDReader and the drive list; a scan
 * then fills TrackCount, TocDiscId and, if the local database knows the disc, the texts in
 * CDDB->Info(). HaveDiscData says whether those texts may be used. BtnNextClick and BtnPrevClick
 * move between pages, and pgcChange adapts the controls. FQuiet and SettingsLoaded keep changes
 * made by code out of the settings file. The getters at the end give the caller the result.
 */
#include "trackproc/forms/KlsImportCDROMForm.h"

#include "trackproc/core/KlsCDDBFile.h"
#include "trackproc/core/KlsImportCDROMNames.h"
#include "trackproc/core/KlsTrackProcessorText.h"
#include "trackproc/core/CddbHttp.h"

#include "foundation/core/config/IniControlKey.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/cd/WavLoadScsiCD.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// ConfigKeys stores the address of this text, so it has to be an object that lives as long as the
// table.
const QString Config = QStringLiteral("Config");

QPushButton *MakeButton(QWidget *Parent, QLayout *Layout, const char *Name, const char *Key)
{
    auto *b = new QPushButton(QStringLiteral("#") + QLatin1String(Key), Parent);
    b->setObjectName(QLatin1String(Name));
    // Otherwise Qt would treat buttons in the dialog as auto-default, and Enter in a text field
    // could press one.
    b->setAutoDefault(false);
    Layout->addWidget(b);
    return b;
}

// Radio buttons with the same parent exclude each other in Qt, so Parent decides the group unless
// a QButtonGroup takes them over.
QRadioButton *MakeRadio(QWidget *Parent, QLayout *Layout, const char *Name)
{
    auto *b = new QRadioButton(QStringLiteral("#") + QLatin1String(Name), Parent);
    b->setObjectName(QLatin1String(Name));
    Layout->addWidget(b);
    return b;
}

QCheckBox *MakeCheck(QWidget *Parent, QLayout *Layout, const char *Name)
{
    auto *b = new QCheckBox(QStringLiteral("#") + QLatin1String(Name), Parent);
    b->setObjectName(QLatin1String(Name));
    Layout->addWidget(b);
    return b;
}

// Adds the label to Layout as well. It wraps and starts at the top left because the texts set
// later can run over several lines.
QLabel *MakeLabel(QWidget *Parent, QLayout *Layout, const char *Name)
{
    auto *l = new QLabel(Parent);
    l->setObjectName(QLatin1String(Name));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Layout->addWidget(l);
    return l;
}

// Counts whole seconds and cuts off the rest: 225500 ms gives 3 minutes and 225 % 60 = 45 seconds,
// "03:45". Minutes do not roll over into hours, so an hour and two seconds is "60:02".
QString MmSs(int64_t Ms)
{
    return QStringLiteral("%1:%2").arg(Ms / 60000, 2, 10, QLatin1Char('0')).arg(Ms / 1000 % 60, 2, 10, QLatin1Char('0'));
}

// The check box is a template argument, so each box gets a plain function of its own that needs no
// captured state and can stand in the static table.
template <QCheckBox *TImportCDROMForm::*Box>
int isChecked(const TImportCDROMForm &Form)
{
    return (Form.*Box)->isChecked() ? 1 : 0;
}

template <QCheckBox *TImportCDROMForm::*Box>
void setChecked(TImportCDROMForm &Form, int Value)
{
    (Form.*Box)->setChecked(Value != 0);
}

// A check box kept as 0 or 1.
template <QCheckBox *TImportCDROMForm::*Box, int Default>
TSettingsKey<TImportCDROMForm> checkBoxKey(const char *Name)
{
    return {Name, isChecked<Box>, setChecked<Box>, IniControlConstant<Default>};
}

} // namespace

// In the order of TConfigKeyId.
const TIniControlKey<TImportCDROMForm> TImportCDROMForm::ConfigKeys[] = {
    {&Config,
     {"Drive",
      [](const TImportCDROMForm &F) { return F.DriveIndex; },
      [](TImportCDROMForm &F, int V) { F.DriveIndex = V; },
      IniControlConstant<0>}},
    {&Config, checkBoxKey<&TImportCDROMForm::cbScsiNative, 0>("Native")},
    // Whether the template is the default one; read before the template.
    {&Config,
     {"FormatDefault",
      [](const TImportCDROMForm &F) {
          // Compared in the form in which Format is written, trimmed and in upper case, so a
          // template typed in small letters can still count as the default.
          return F.edTrackNameFormat->text().trimmed().toUpper() == ImportCDDefaultTemplate() ? 1 : 0;
      },
      [](TImportCDROMForm &F, int V) { F.FFormatDefault = V != 0; },
      IniControlConstant<1>}},
    {&Config,
     {"Format",
      [](const TImportCDROMForm &F) { return F.edTrackNameFormat->text().trimmed().toUpper(); },
      [](TImportCDROMForm &F, const QString &V) {
          // If the flag read just before says default, V is passed over and the current default
          // template is used, even when the file holds another text.
          F.edTrackNameFormat->setText(F.FFormatDefault ? ImportCDDefaultTemplate() : V);
      },
      [](const TImportCDROMForm &) { return ImportCDDefaultTemplate(); }}},
    {&Config, checkBoxKey<&TImportCDROMForm::cbCreateSubDir, 1>("SubDir")},
    // Missing, the choice the window starts with.
    {&Config,
     {"ConvertChar",
      [](const TImportCDROMForm &F) { return F.ConvertMode(); },
      [](TImportCDROMForm &F, int V) {
          // The array order matches the numbers from ConvertMode; 3 and values out of range select
          // rbUppercaseCharFirst.
          QRadioButton *b[] = {F.rbNoCharConvert, F.rbLowerCaseChar, F.rbUpperCaseChar};
          (V >= 0 && V < 3 ? b[V] : F.rbUppercaseCharFirst)->setChecked(true);
      },
      [](const TImportCDROMForm &F) { return F.ConvertMode(); }}},
    {&Config, checkBoxKey<&TImportCDROMForm::cbIgnoreDiscID, 0>("IgnoreDiscID")},
    {&Config, checkBoxKey<&TImportCDROMForm::cbVolumeScale, 0>("VolumeScale")},
    {&Config,
     {"Volume",
      [](const TImportCDROMForm &F) { return F.VolumeScaleTrackBar->value(); },
      [](TImportCDROMForm &F, int V) { F.VolumeScaleTrackBar->setValue(std::clamp(V, 0, 100)); },
      IniControlConstant<90>}},
    {&Config,
     {"URL",
      [](const TImportCDROMForm &F) { return F.edFreeDBURL->text().trimmed(); },
      [](TImportCDROMForm &F, const QString &V) { F.edFreeDBURL->setText(V); },
      [](const TImportCDROMForm &) { return TCDDBhttp::DefaultURL(); }}},
    {&Config,
     {"Proxy",
      [](const TImportCDROMForm &F) { return F.edFreeDBProxy->text().trimmed(); },
      [](TImportCDROMForm &F, const QString &V) { F.edFreeDBProxy->setText(V); },
      [](const TImportCDROMForm &) { return QString(); }}},
    // Read as a decimal text: anything else is port 80.
    {&Config,
     {"Port",
      [](const TImportCDROMForm &F) { return QString::number(F.sedFreeDBPort->value()); },
      [](TImportCDROMForm &F, const QString &V) {
          bool ok = false;
          // The whole text has to be a number: "8080" gives 8080, while "80a" and an empty text
          // give 80. The spin box cuts numbers to its range, so 70000 becomes 65535.
          const int port = V.trimmed().toInt(&ok);
          F.sedFreeDBPort->setValue(ok ? port : 80);
      },
      [](const TImportCDROMForm &) { return QStringLiteral("80"); }}},
    {&Config,
     {"Mode",
      [](const TImportCDROMForm &F) { return F.ModeChoice(); },
      [](TImportCDROMForm &F, int V) {
          // Values other than 0 and 1 mean rbSelectAllTracks, which ModeChoice reports as 2.
          QRadioButton *b[] = {F.rbOneTrack, F.rbSelectTracks};
          (V >= 0 && V < 2 ? b[V] : F.rbSelectAllTracks)->setChecked(true);
      },
      IniControlConstant<2>}},
    {&Config,
     {"Output",
      [](const TImportCDROMForm &F) { return F.OutputChoice(); },
      [](TImportCDROMForm &F, int V) {
          // The positions match OutputChoice. Its -1 for no choice, like 0 and numbers above 4,
          // comes back as rbEditMode.
          QRadioButton *b[] = {F.rbEditMode, F.rbFileMode, F.rbTrackProcessorMode, F.rbSaveAsOneTrack,
                               F.rbPlaybackMode};
          (V >= 1 && V < 5 ? b[V] : F.rbEditMode)->setChecked(true);
      },
      IniControlConstant<0>}},
};

// The order matters: the controls are built, the starting choices made and the first settings read
// before BindControls connects the signals. The drive search and the remaining settings are left
// to StartupTimerTimer, so that the window can appear first.
TImportCDROMForm::TImportCDROMForm(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("TImportCDROMForm"));
    setWindowTitle(QStringLiteral("#Caption"));
    setModal(true);
    auto *column = new QVBoxLayout(this);
    pgc = new QStackedWidget(this);
    pgc->setObjectName(QStringLiteral("pgc"));
    column->addWidget(pgc, 1);

    // 0: start-up and the explanation when no drive is usable.
    {
        QWidget *p = MakePage(tsErrorNoDrives, "tsErrorNoDrives");
        ErrorMemo = new QPlainTextEdit(p);
        ErrorMemo->setObjectName(QStringLiteral("ErrorMemo"));
        ErrorMemo->setReadOnly(true);
        p->layout()->addWidget(ErrorMemo);
    }
    // 1: the drives and the disc.
    {
        QWidget *p = MakePage(tsSelectDrive, "tsSelectDrive");
        auto *l = static_cast<QVBoxLayout *>(p->layout());
        DriveListView = new QListWidget(p);
        DriveListView->setObjectName(QStringLiteral("DriveListView"));
        DriveListView->setViewMode(QListView::IconMode);
        DriveListView->setIconSize(QSize(32, 32));
        DriveListView->setMaximumHeight(90);
        l->addWidget(DriveListView);
        DriveInfoLabel = MakeLabel(p, l, "DriveInfoLabel");
        // MakeLabel has added the label already; adding it again moves it and gives it the
        // stretch, so that it takes the free height of the page.
        l->addWidget(DriveInfoLabel, 1);
        auto *row = new QHBoxLayout;
        BtnEjectCD = MakeButton(p, row, "BtnEjectCD", "BtnEjectCD");
        BtnLoadCD = MakeButton(p, row, "BtnLoadCD", "BtnLoadCD");
        BtnLocalCDDB = MakeButton(p, row, "BtnLocalCDDB", "BtnLocalCDDB");
        row->addStretch(1);
        l->addLayout(row);
        cbScsiNative = MakeCheck(p, l, "cbScsiNative");
    }
    // 2: the FREEDB server and the matches.
    {
        QWidget *p = MakePage(tsFreeDB, "tsFreeDB");
        auto *l = static_cast<QVBoxLayout *>(p->layout());
        auto *grid = new QGridLayout;
        auto label = [&](const char *Key, int Row) {
            auto *t = new QLabel(QStringLiteral("#") + QLatin1String(Key), p);
            t->setObjectName(QStringLiteral("Label") + QLatin1String(Key));
            grid->addWidget(t, Row, 0);
        };
        label("FreeDBURL", 0);
        edFreeDBURL = new QLineEdit(p);
        edFreeDBURL->setObjectName(QStringLiteral("edFreeDBURL"));
        grid->addWidget(edFreeDBURL, 0, 1, 1, 3);
        label("FreeDBProxy", 1);
        edFreeDBProxy = new QLineEdit(p);
        edFreeDBProxy->setObjectName(QStringLiteral("edFreeDBProxy"));
        grid->addWidget(edFreeDBProxy, 1, 1);
        label("FreeDBPort", 2);
        sedFreeDBPort = new QSpinBox(p);
        sedFreeDBPort->setObjectName(QStringLiteral("sedFreeDBPort"));
        sedFreeDBPort->setRange(0, 65535);
        grid->addWidget(sedFreeDBPort, 2, 1);
        grid->setColumnStretch(1, 1);
        l->addLayout(grid);
        auto *row = new QHBoxLayout;
        BtnQuery = MakeButton(p, row, "BtnQuery", "BtnQuery");
        BtnQueryStop = MakeButton(p, row, "BtnQueryStop", "BtnQueryStop");
        BtnFreeDBApply = MakeButton(p, row, "BtnFreeDBApply", "BtnFreeDBApply");
        BtnFreeDBDefaults = MakeButton(p, row, "BtnFreeDBDefaults", "BtnFreeDBDefaults");
        row->addStretch(1);
        l->addLayout(row);
        lbxFreeDB = new QListWidget(p);
        lbxFreeDB->setObjectName(QStringLiteral("lbxFreeDB"));
        l->addWidget(lbxFreeDB, 1);
        cbIgnoreDiscID = MakeCheck(p, l, "cbIgnoreDiscID");
    }
    // 3: the disc record read from FREEDB.
    {
        QWidget *p = MakePage(tsFreeDBResults, "tsFreeDBResults");
        auto *l = p->layout();
        CDTitlePanel = MakeLabel(p, l, "CDTitlePanel");
        CDTitlePanel->setFrameShape(QFrame::StyledPanel);
        ResultsFreeDBMemo = new QPlainTextEdit(p);
        ResultsFreeDBMemo->setObjectName(QStringLiteral("ResultsFreeDBMemo"));
        ResultsFreeDBMemo->setReadOnly(true);
        l->addWidget(ResultsFreeDBMemo);
    }
    // 4: the file-name template and the case conversion.
    {
        QWidget *p = MakePage(tsTrackFormat, "tsTrackFormat");
        auto *l = static_cast<QVBoxLayout *>(p->layout());
        auto *t = new QLabel(QStringLiteral("#TrackNameFormat"), p);
        t->setObjectName(QStringLiteral("LabelTrackNameFormat"));
        l->addWidget(t);
        auto *row = new QHBoxLayout;
        edTrackNameFormat = new QLineEdit(p);
        edTrackNameFormat->setObjectName(QStringLiteral("edTrackNameFormat"));
        row->addWidget(edTrackNameFormat, 1);
        BtnTrackNameFormatDefault = MakeButton(p, row, "BtnTrackNameFormatDefault", "BtnTrackNameFormatDefault");
        l->addLayout(row);
        auto *help = new QLabel(QStringLiteral("#TrackNameFormatHelp"), p);
        help->setObjectName(QStringLiteral("LabelTrackNameFormatHelp"));
        help->setWordWrap(true);
        l->addWidget(help);
        rbNoCharConvert = MakeRadio(p, l, "rbNoCharConvert");
        rbLowerCaseChar = MakeRadio(p, l, "rbLowerCaseChar");
        rbUpperCaseChar = MakeRadio(p, l, "rbUpperCaseChar");
        rbUppercaseCharFirst = MakeRadio(p, l, "rbUppercaseCharFirst");
        l->addStretch(1);
    }
    // 5: one track or a choice of tracks, and whose artist.
    {
        QWidget *p = MakePage(tsSelectMode, "tsSelectMode");
        auto *l = static_cast<QVBoxLayout *>(p->layout());
        // The three modes get a group of their own; the artist choices below have ArtistModePanel
        // as parent and so stay independent of them.
        auto *modes = new QButtonGroup(p);
        rbOneTrack = MakeRadio(p, l, "rbOneTrack");
        rbSelectTracks = MakeRadio(p, l, "rbSelectTracks");
        rbSelectAllTracks = MakeRadio(p, l, "rbSelectAllTracks");
        for (QRadioButton *b : {rbOneTrack, rbSelectTracks, rbSelectAllTracks})
            modes->addButton(b);
        ArtistModePanel = new QWidget(p);
        ArtistModePanel->setObjectName(QStringLiteral("ArtistModePanel"));
        auto *a = new QVBoxLayout(ArtistModePanel);
        rbArtistFromTitle = MakeRadio(ArtistModePanel, a, "rbArtistFromTitle");
        rbArtistFromTrack = MakeRadio(ArtistModePanel, a, "rbArtistFromTrack");
        rbArtistAuto = MakeRadio(ArtistModePanel, a, "rbArtistAuto");
        l->addWidget(ArtistModePanel);
        ModeInfoLabel = MakeLabel(p, l, "ModeInfoLabel");
        l->addStretch(1);
    }
    // 6: the tracks.
    {
        QWidget *p = MakePage(tsSelectTrack, "tsSelectTrack");
        TrackCheckListBox = new QListWidget(p);
        TrackCheckListBox->setObjectName(QStringLiteral("TrackCheckListBox"));
        p->layout()->addWidget(TrackCheckListBox);
    }
    // 7: what happens with them.
    {
        QWidget *p = MakePage(tsOptions, "tsOptions");
        auto *l = static_cast<QVBoxLayout *>(p->layout());
        auto *outputs = new QButtonGroup(p);
        rbEditMode = MakeRadio(p, l, "rbEditMode");
        rbFileMode = MakeRadio(p, l, "rbFileMode");
        rbTrackProcessorMode = MakeRadio(p, l, "rbTrackProcessorMode");
        rbSaveAsOneTrack = MakeRadio(p, l, "rbSaveAsOneTrack");
        rbPlaybackMode = MakeRadio(p, l, "rbPlaybackMode");
        for (QRadioButton *b : {rbEditMode, rbFileMode, rbTrackProcessorMode, rbSaveAsOneTrack, rbPlaybackMode})
            outputs->addButton(b);
        auto *sub = new QHBoxLayout;
        cbCreateSubDir = MakeCheck(p, sub, "cbCreateSubDir");
        edSubDir = new QLineEdit(p);
        edSubDir->setObjectName(QStringLiteral("edSubDir"));
        sub->addWidget(edSubDir, 1);
        l->addLayout(sub);
        cbVolumeScale = MakeCheck(p, l, "cbVolumeScale");
        VolumePanel = new QWidget(p);
        VolumePanel->setObjectName(QStringLiteral("VolumePanel"));
        auto *v = new QHBoxLayout(VolumePanel);
        VolumeScaleTrackBar = new QSlider(Qt::Horizontal, VolumePanel);
        VolumeScaleTrackBar->setObjectName(QStringLiteral("VolumeScaleTrackBar"));
        VolumeScaleTrackBar->setRange(0, 100);
        v->addWidget(VolumeScaleTrackBar, 1);
        VolumeScaleLabel = new QLabel(VolumePanel);
        VolumeScaleLabel->setObjectName(QStringLiteral("VolumeScaleLabel"));
        // Wide enough for the longest text, so that the slider keeps its length when the value
        // goes from "9%" to "100%".
        VolumeScaleLabel->setMinimumWidth(VolumeScaleLabel->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 4);
        v->addWidget(VolumeScaleLabel);
        l->addWidget(VolumePanel);
        EditModeInfoLabel = MakeLabel(p, l, "EditModeInfoLabel");
        l->addStretch(1);
    }

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    BtnPrev = MakeButton(this, bottom, "BtnPrev", "Prev");
    BtnNext = MakeButton(this, bottom, "BtnNext", "Next");
    BtnCancel = MakeButton(this, bottom, "BtnCancel", "Cancel");
    column->addLayout(bottom);
    resize(520, 420);

    auto timer = [this](const char *Name, int Ms) {
        auto *t = new QTimer(this);
        t->setObjectName(QLatin1String(Name));
        t->setInterval(Ms);
        return t;
    };
    StartupTimer = timer("StartupTimer", 500);
    StartupTimer->setSingleShot(true);
    ScanTimer = timer("ScanTimer", 1000);
    ScanTimer->setSingleShot(true);
    // Restarted while the template is being typed, so the track names are worked out half a second
    // after the last change and not at every keystroke.
    EvalTrackNamesTimer = timer("EvalTrackNamesTimer", 500);
    EvalTrackNamesTimer->setSingleShot(true);
    // Repeats, unlike the three above: each tick adds one to FWaitSeconds and shows the new
    // waiting time.
    DBQueryTimeoutTimer = timer("DBQueryTimeoutTimer", 1000);

    FTexts = new TTxtRscAdapter(this);
    FTexts->SetLanguage(GetProgramLanguage());
    FTexts->SetFileName(ProgramFolder() + QStringLiteral("klsimportcdromform.txr"));

    // The settings: control changes made here write nothing back.
    FQuiet = true;
    // Has to be set before ReadConfig, because the ConvertChar key falls back on ConvertMode,
    // which reads these buttons.
    rbUppercaseCharFirst->setChecked(true);
    rbOneTrack->setChecked(true);
    rbArtistAuto->setChecked(true);
    FIni = new TIniFile(CDDBFileName());
    // The settings from URL on wait for LoadSettings, which needs the CDDB client that
    // StartupTimerTimer creates.
    ReadConfig(TConfigKeyId::Drive, TConfigKeyId::Volume);
    // Called directly, as the slider and its check box are not connected yet.
    ApplyVolumePanel();
    FQuiet = false;

    BindControls();
    pgc->setCurrentIndex(tsErrorNoDrives);
    StartupTimer->start();
}

TImportCDROMForm::~TImportCDROMForm()
{
    // Keeps WriteConfig from using FIni after it is deleted, should a control still send a signal
    // while the form is taken down. CDReader and CDDB are created with the form as owner, so they
    // are not deleted here.
    SettingsLoaded = false;
    delete FIni;
}

// Pages have to be made in ascending order of Index: QStackedWidget appends a page whose index is
// past its count, and the position must equal the number later given to setCurrentIndex. The
// layout made here is a QVBoxLayout, which the casts in the constructor rely on.
QWidget *TImportCDROMForm::MakePage(int Index, const char *Name)
{
    auto *p = new QWidget(pgc);
    p->setObjectName(QLatin1String(Name));
    new QVBoxLayout(p);
    pgc->insertWidget(Index, p);
    Pages[Index] = p;
    return p;
}

QString TImportCDROMForm::Text(const char *Key) const
{
    return FTexts->GetText(QLatin1String(Key));
}

int TImportCDROMForm::PageIndex() const
{
    return pgc->currentIndex();
}

// Handlers that store a setting test FQuiet or go through WriteConfig, so that values just loaded
// are not written straight back. Info texts and panels are updated regardless of FQuiet, so that
// loading brings them up to date as well.
void TImportCDROMForm::BindControls()
{
    auto click = [this](QWidget *B, auto F) {
        connect(static_cast<QPushButton *>(B), &QPushButton::clicked, this, F);
    };
    click(BtnNext, [this] { BtnNextClick(); });
    click(BtnPrev, [this] { BtnPrevClick(); });
    click(BtnCancel, [this] { reject(); });
    click(BtnQuery, [this] { BtnQueryClick(); });
    click(BtnQueryStop, [this] { BtnQueryStopClick(); });
    click(BtnFreeDBApply, [this] { ReadSelectedMatch(); });
    click(BtnFreeDBDefaults, [this] { BtnFreeDBDefaultsClick(); });
    click(BtnLocalCDDB, [this] { BtnLocalCDDBClick(); });
    click(BtnTrackNameFormatDefault, [this] { edTrackNameFormat->setText(ImportCDDefaultTemplate()); });
    click(BtnEjectCD, [this] {
        if (CDReader)
            CDReader->OpenTray(DriveIndex);
        // The disc may be a different one afterwards, so its data is read again, after the second
        // that ScanTimer leaves the drive.
        StartScan(true);
    });
    click(BtnLoadCD, [this] {
        if (CDReader)
            CDReader->CloseTray(DriveIndex);
        StartScan(true);
    });
    connect(StartupTimer, &QTimer::timeout, this, [this] { StartupTimerTimer(); });
    connect(ScanTimer, &QTimer::timeout, this, [this] { ScanTimerTimer(); });
    connect(EvalTrackNamesTimer, &QTimer::timeout, this, [this] { FillTrackList(); });
    connect(DBQueryTimeoutTimer, &QTimer::timeout, this, [this] { ShowWaiting(++FWaitSeconds, FWaitingForQuery); });
    connect(DriveListView, &QListWidget::currentRowChanged, this, [this](int Row) { DriveSelected(Row); });
    // Delayed so that the list finishes handling the double click before its page is left.
    connect(DriveListView, &QListWidget::itemDoubleClicked, this,
            [this] { QTimer::singleShot(100, this, [this] { BtnNextClick(); }); });
    connect(lbxFreeDB, &QListWidget::currentRowChanged, this, [this](int Row) {
        // A selected row is not enough: ScanTimerTimer also puts the title from the local database
        // into this list, and that is no match to apply.
        if (!Busy && Row >= 0 && HaveFreeDBMatches)
            BtnFreeDBApply->setEnabled(true);
    });
    connect(cbScsiNative, &QCheckBox::toggled, this, [this] {
        if (FQuiet || !SettingsLoaded)
            return;
        WriteConfig(TConfigKeyId::Native);
        // A change of this box starts everything over. The pointer is cleared so that the tray
        // buttons and BtnNextClick find no reader until StartupTimerTimer has made the next one.
        ScanTimer->stop();
        delete CDReader;
        CDReader = nullptr;
        pgc->setCurrentIndex(tsErrorNoDrives);
        StartupTimer->start();
    });
    connect(edTrackNameFormat, &QLineEdit::textChanged, this, [this] {
        if (FQuiet || !SettingsLoaded)
            return;
        WriteConfig(TConfigKeyId::Format);
        WriteConfig(TConfigKeyId::FormatDefault);
        EvalTrackNamesTimer->start();
    });
    for (QRadioButton *b : {rbNoCharConvert, rbLowerCaseChar, rbUpperCaseChar, rbUppercaseCharFirst})
        connect(b, &QRadioButton::toggled, this, [this](bool On) {
            // A new choice signals twice, off for the old button and on for the new one; the first
            // is ignored so that the work is done once.
            if (!On || FQuiet || !SettingsLoaded)
                return;
            WriteConfig(TConfigKeyId::ConvertChar);
            // The local texts are read again in the new case.
            TrackCount = -1;
            // Runs at once instead of through the timer. It disables BtnPrev, which suits the
            // drive page, so the button is enabled again below for the page that holds these
            // options.
            ScanTimerTimer();
            edSubDir->setText(ConvertCase(edSubDir->text()));
            BtnPrev->setEnabled(true);
        });
    for (QRadioButton *b : {rbArtistFromTitle, rbArtistFromTrack, rbArtistAuto})
        connect(b, &QRadioButton::toggled, this, [this](bool On) {
            if (On && !FQuiet)
                EvalTrackNamesTimer->start();
        });
    connect(cbIgnoreDiscID, &QCheckBox::toggled, this, [this] {
        if (!FQuiet)
            WriteConfig(TConfigKeyId::IgnoreDiscID);
    });
    connect(edFreeDBURL, &QLineEdit::textChanged, this, [this] {
        if (!FQuiet)
            WriteConfig(TConfigKeyId::URL);
    });
    connect(edFreeDBProxy, &QLineEdit::textChanged, this, [this] {
        if (!FQuiet)
            WriteConfig(TConfigKeyId::Proxy);
    });
    connect(sedFreeDBPort, &QSpinBox::valueChanged, this, [this] {
        if (!FQuiet)
            WriteConfig(TConfigKeyId::Port);
    });
    const QRadioButton *modes[] = {rbOneTrack, rbSelectTracks, rbSelectAllTracks};
    for (int m = 0; m < 3; ++m)
        connect(modes[m], &QRadioButton::toggled, this, [this, m](bool On) {
            if (!On)
                return;
            if (!FQuiet)
                WriteConfig(TConfigKeyId::Mode);
            // Orders for pgcChange: on the next visit to the track page, tick the whole list or
            // clear it, once. They are set even under FQuiet, so that a mode loaded from the
            // settings takes effect too.
            FMarkAll = m == 2;
            FMarkNone = m == 1;
            ShowModeInfo();
        });
    for (QRadioButton *b : {rbEditMode, rbFileMode, rbTrackProcessorMode, rbSaveAsOneTrack, rbPlaybackMode})
        connect(b, &QRadioButton::toggled, this, [this](bool On) {
            if (!On)
                return;
            if (!FQuiet)
                WriteConfig(TConfigKeyId::Output);
            ShowOutputInfo();
        });
    connect(cbCreateSubDir, &QCheckBox::toggled, this, [this] {
        if (!FQuiet)
            WriteConfig(TConfigKeyId::SubDir);
        ShowOutputInfo();
    });
    // textEdited is sent for typing but not for setText, so the correction below does not come
    // back here.
    connect(edSubDir, &QLineEdit::textEdited, this, [this](const QString &V) {
        // Characters a file name cannot hold are refused as they are typed.
        QString clean = V;
        FilterFileNameChars(clean, QChar(0));
        if (clean != V) {
            // setText moves the cursor to the end, so its place is worked out first: with one
            // character refused and the cursor at 5, it returns to 4.
            const int at = std::max(0, edSubDir->cursorPosition() - int(V.size() - clean.size()));
            edSubDir->setText(clean);
            edSubDir->setCursorPosition(at);
        }
    });
    connect(cbVolumeScale, &QCheckBox::toggled, this, [this] {
        if (!FQuiet)
            WriteConfig(TConfigKeyId::VolumeScale);
        ApplyVolumePanel();
    });
    connect(VolumeScaleTrackBar, &QSlider::valueChanged, this, [this] {
        if (!FQuiet)
            WriteConfig(TConfigKeyId::Volume);
        ApplyVolumePanel();
    });
    // Whether Next is usable depends on the ticks, so a change goes to pgcChange. FillTrackList
    // blocks this signal while it rebuilds the list.
    connect(TrackCheckListBox, &QListWidget::itemChanged, this, [this] {
        if (PageIndex() == tsSelectTrack || PageIndex() == tsOptions)
            pgcChange();
    });
}

void TImportCDROMForm::ApplyVolumePanel()
{
    VolumePanel->setVisible(cbVolumeScale->isChecked());
    VolumeScaleLabel->setText(QString::number(VolumeScaleTrackBar->value()) + QLatin1Char('%'));
}

void TImportCDROMForm::ReadConfig(TConfigKeyId First, TConfigKeyId Last)
{
    // Ties the length of the table to the enum, with Output as its last value. The order of the
    // entries is not checked, though the index alone picks the key.
    static_assert(std::size(ConfigKeys) == size_t(TConfigKeyId::Output) + 1);
    for (int k = int(First); k <= int(Last); ++k)
        ConfigKeys[k].Read(*FIni, *this);
}

// Writes regardless of SettingsLoaded, for the corrections made during start-up; the control
// handlers use WriteConfig instead.
void TImportCDROMForm::StoreConfig(TConfigKeyId Id)
{
    ConfigKeys[int(Id)].Write(*FIni, *this);
}

// Writes a given text instead of the control's value, as LoadSettings needs before the controls
// are filled.
void TImportCDROMForm::StoreConfig(TConfigKeyId Id, const QString &Value)
{
    ConfigKeys[int(Id)].Write(*FIni, Value);
}

void TImportCDROMForm::WriteConfig(TConfigKeyId Id)
{
    if (SettingsLoaded)
        StoreConfig(Id);
}

// The result is also the number stored under ConvertChar. 3 is the answer whenever none of the
// first three buttons is checked.
int TImportCDROMForm::ConvertMode() const
{
    return rbNoCharConvert->isChecked()   ? 0
           : rbLowerCaseChar->isChecked() ? 1
           : rbUpperCaseChar->isChecked() ? 2
                                          : 3;
}

QString TImportCDROMForm::ConvertCase(const QString &Text) const
{
    return ConvertCharCase(Text, ConvertMode(), true);
}

TImportCDArtistMode TImportCDROMForm::ArtistMode() const
{
    return rbArtistFromTitle->isChecked()   ? TImportCDArtistMode::FromTitle
           : rbArtistFromTrack->isChecked() ? TImportCDArtistMode::FromTrack
                                            : TImportCDArtistMode::Auto;
}

int TImportCDROMForm::ModeChoice() const
{
    return rbOneTrack->isChecked() ? 0 : rbSelectTracks->isChecked() ? 1 : 2;
}

int TImportCDROMForm::OutputChoice() const
{
    const QRadioButton *outputs[] = {rbEditMode, rbFileMode, rbTrackProcessorMode, rbSaveAsOneTrack, rbPlaybackMode};
    for (int o = 0; o < 5; ++o)
        if (outputs[o]->isChecked())
            return o;
    return -1;
}

// ---- start-up and settings --------------------------------------------------------------------------

void TImportCDROMForm::StartupTimerTimer()
{
    // Runs after opening and again when cbScsiNative is toggled, so the reader, the drive list and
    // the messages are built anew.
    StartupTimer->stop();
    // Held until the set-up is finished: the changes to cbScsiNative below would otherwise restart
    // the start-up through that box's handler.
    FQuiet = true;
    DriveListView->clear();
    ErrorMemo->setPlainText(QStringLiteral("\n") + Text("Initializing") + QStringLiteral("\n\n") + Text("PleaseWait"));
    FWarningShown = false;
    delete CDReader;
    CDReader = new TWavLoadScsiCD(this);
    CDReader->SetASPINativeNTLib(cbScsiNative->isChecked());
    CdLayerAvailable = TWavLoadScsiCD::AspiAvailable();
    // The reader can report native access although the box is off. The box then follows the
    // reader, and FWarningShown keeps the first page in front so that the message can be read.
    if (CdLayerAvailable && !cbScsiNative->isChecked() && CDReader->GetASPINativeNTLib()) {
        ErrorMemo->setPlainText(QStringLiteral("\n") + Text("ErrAspiDLLUseNative"));
        cbScsiNative->setChecked(true);
        // StoreConfig is called here because the box's handler does nothing while FQuiet is set.
        StoreConfig(TConfigKeyId::Native);
        FWarningShown = true;
    }
    cbScsiNative->setChecked(CDReader->GetASPINativeNTLib());
    // With native access on and nothing available, it is turned off and availability is asked
    // again; the drive count below goes by the second answer.
    if (!CdLayerAvailable && cbScsiNative->isChecked()) {
        ErrorMemo->setPlainText(QStringLiteral("\n") + Text("ErrAspiNativeNT"));
        cbScsiNative->setChecked(false);
        StoreConfig(TConfigKeyId::Native);
        CDReader->SetASPINativeNTLib(false);
        CdLayerAvailable = TWavLoadScsiCD::AspiAvailable();
        FWarningShown = true;
    }
    const int drives = CdLayerAvailable ? TWavLoadScsiCD::GetDriveCount() : 0;
    if (drives > 0) {
        if (!FWarningShown)
            pgc->setCurrentIndex(tsSelectDrive);
        const QIcon icon = style()->standardIcon(QStyle::SP_DriveCDIcon);
        for (int i = 0; i < drives; ++i) {
            QString name;
            TWavLoadScsiCD::GetDriveName(i, name);
            DriveListView->addItem(new QListWidgetItem(icon, QStringLiteral("CD%1 %2").arg(i + 1).arg(name)));
        }
        // The stored number may not fit the drives present: 2 with a single drive becomes 0 and is
        // stored. DriveIndex has to be settled before setCurrentRow, so that DriveSelected sees no
        // change and starts no scan of its own.
        if (DriveIndex < 0 || DriveIndex >= drives) {
            DriveIndex = 0;
            StoreConfig(TConfigKeyId::Drive);
        }
        DriveListView->setCurrentRow(DriveIndex);
    } else {
        BtnEjectCD->setEnabled(false);
        BtnLoadCD->setEnabled(false);
        pgc->setCurrentIndex(tsErrorNoDrives);
        QStringList lines{Text("ErrTextNoDrivesFound"), QString(), Text("ErrTextProblem"),
                          CdLayerAvailable ? Text("ErrTextNoASPICDROM") : Text("ErrTextNoASPIDLL1"),
                          QString(), Text("ErrTextNoASPIDLL2"), QString(), Text("ErrTextNoASPIDLL3")};
        for (int k = 1; k <= 6; ++k)
            lines << FTexts->GetText(QStringLiteral("ErrTextNoASPICDROMNERO%1").arg(k));
        ErrorMemo->setPlainText(lines.join(QLatin1Char('\n')));
        ErrorMemo->moveCursor(QTextCursor::Start);
        // Next stays usable so that the user can go on to the drive page even though the list is
        // empty.
        BtnNext->setEnabled(true);
        BtnPrev->setEnabled(false);
    }
    FQuiet = false;
    // -1 means not read yet and makes EnsureTrackCount read the disc on the next scan; 0 would
    // mean read and without tracks.
    TrackCount = -1;
    if (!FWarningShown)
        pgcChange();
    // Created once and kept when the start-up runs again. processEvents lets clicks in while a
    // request waits, which is why page changes and closing test Busy.
    if (!CDDB) {
        CDDB = new TCDDBhttp(this);
        // Requests wait with the window painted and Stop usable.
        CDDB->OnWait = [] { QApplication::processEvents(QEventLoop::AllEvents, 20); };
    }
    // Needs the client made above, because a new settings file takes its proxy from it. The scan
    // that follows needs the client too, for the texts in Info().
    LoadSettings();
    if (drives > 0)
        StartScan(true);
    if (PageIndex() == tsSelectDrive)
        DriveListView->setFocus();
    else if (BtnNext->isEnabled())
        BtnNext->setFocus();
}

// Reads the server, proxy, mode and output settings into the controls and raises SettingsLoaded at
// the end; from then on WriteConfig writes. Until then control signals store nothing.
void TImportCDROMForm::LoadSettings()
{
    SettingsLoaded = false;
    FQuiet = true;
    if (!QFileInfo::exists(CDDBFileName())) {
        // A new file starts with the server and the client's proxy.
        StoreConfig(TConfigKeyId::URL, TCDDBhttp::DefaultURL());
        StoreConfig(TConfigKeyId::Proxy, CDDB->Proxy);
        StoreConfig(TConfigKeyId::Port, QString::number(CDDB->ProxyPort));
        StoreConfig(TConfigKeyId::Mode, QStringLiteral("2"));
    }
    ReadConfig(TConfigKeyId::URL, TConfigKeyId::Output);
    // Called directly because loading the mode that is already checked sends no signal.
    ShowModeInfo();
    FQuiet = false;
    SettingsLoaded = true;
}

void TImportCDROMForm::BtnFreeDBDefaultsClick()
{
    // With the keys gone, LoadSettings fills the fields from the defaults in ConfigKeys: the
    // default URL, no proxy and port 80.
    for (TConfigKeyId key : {TConfigKeyId::URL, TConfigKeyId::Proxy, TConfigKeyId::Port})
        ConfigKeys[int(key)].Delete(*FIni);
    LoadSettings();
}

void TImportCDROMForm::ShowModeInfo()
{
    const int mode = ModeChoice();
    ArtistModePanel->setVisible(mode != 0);
    ModeInfoLabel->setText(mode == 0 ? Text("OneTrackInfo") : mode == 1 ? Text("SelectTracksInfo")
                                                                        : Text("SelectAllTracksInfo"));
}

void TImportCDROMForm::ShowOutputInfo()
{
    // The sub-folder belongs to file output of several tracks, and its name field needs the check
    // box as well. The radio buttons are read here, so pgcChange settles the output choice before
    // it calls this.
    const bool file = rbFileMode->isChecked() && !rbOneTrack->isChecked();
    cbCreateSubDir->setVisible(file);
    edSubDir->setVisible(file && cbCreateSubDir->isChecked());
    EditModeInfoLabel->setText(rbTrackProcessorMode->isChecked() ? Text("TrackProcessorModeInfo")
                               : rbFileMode->isChecked()         ? Text("FileModeInfo")
                                                                 : Text("EditModeInfo"));
}

// ---- the disc -----------------------------------------------------------------------------------------

QString TImportCDROMForm::DriveCaption() const
{
    // The caption built in StartupTimerTimer is also the name passed to CDReader->Open, so
    // changing its format changes what the reader is asked to open.
    const QListWidgetItem *item = DriveListView->item(DriveIndex);
    return item ? item->text() : QString();
}

void TImportCDROMForm::DriveSelected(int Index)
{
    for (int i = 0; i < DriveListView->count(); ++i)
        DriveListView->item(i)->setIcon(style()->standardIcon(i == Index ? QStyle::SP_DriveCDIcon
                                                                         : QStyle::SP_DriveHDIcon));
    // The icons are updated in any case, but no row, or the drive already in use with its tracks
    // read, ends here.
    if (Index < 0 || (Index == DriveIndex && TrackCount >= 0))
        return;
    if (Index != DriveIndex) {
        // The texts and matches belong to the disc in the drive left behind.
        HaveDiscData = HaveFreeDBMatches = false;
        lbxFreeDB->clear();
        ResultsFreeDBMemo->clear();
        DriveIndex = Index;
        WriteConfig(TConfigKeyId::Drive);
        // Both marks are set so that either mode starts afresh with the new disc; pgcChange uses
        // the one that fits the mode and then clears both.
        FMarkAll = FMarkNone = true;
        StartScan(false);
    }
}

// Forgets the disc and locks both buttons until ScanTimerTimer finds tracks. With ViaTimer the
// read is put off, so the scanning text can be painted first; otherwise the disc is read before
// this returns.
void TImportCDROMForm::StartScan(bool ViaTimer)
{
    DriveInfoLabel->setText(Text("ScanningCDROM"));
    BtnNext->setEnabled(false);
    BtnPrev->setEnabled(false);
    TrackCount = -1;
    TocDiscId = 0;
    if (ViaTimer)
        ScanTimer->start();
    else
        ScanTimerTimer();
}

// Leaves the reader open on success, so that the caller can go on asking for tracks, and it is the
// caller who closes it. If opening fails, TrackCount keeps its old value.
bool TImportCDROMForm::ReadToc()
{
    if (!CDReader || !CDReader->Open(DriveCaption()))
        return false;
    TrackCount = CDReader->GetTrackCount();
    TCDTrackInfo info;
    // Stores at most 100 offsets. CDDB counts them with the two seconds in front of the first
    // track, 2 * 75 = 150 sectors, so a track at sector 0 gets 150.
    for (int i = 0; i < TrackCount && i < 100; ++i) {
        CDReader->GetTrackExtent(i, info);
        TocOffsets[i] = info.StartSector + 150;
    }
    if (TrackCount > 0) {
        CDReader->GetTrackExtent(TrackCount - 1, info);
        // The end of the last track plus the same 150: a start of 250000 and 20000 sectors give
        // 270150.
        TocLeadOut = info.StartSector + info.SectorCount + 150;
        // A CD holds at most 99 tracks, so the id is built from no more than that.
        TocDiscId = CddbDiscId(std::min(TrackCount, 99), TocOffsets, TocLeadOut);
    }
    return true;
}

void TImportCDROMForm::EnsureTrackCount()
{
    if (!CdLayerAvailable) {
        TrackCount = -1;
        return;
    }
    if (TrackCount < 0) {
        // Set before reading, so that a disc that cannot be opened counts as one without tracks
        // and is not tried again until TrackCount is put back to -1.
        TrackCount = 0;
        if (DriveIndex >= 0 && DriveIndex < DriveListView->count()) {
            ReadToc();
            CDReader->Close();
        }
    }
    if (TrackCount > 0) {
        // The album name becomes the suggested sub-folder, without characters a file name cannot
        // hold. Without disc data GetAlbum is empty and so is the field.
        QString album = GetAlbum();
        FilterFileNameChars(album, QChar(0));
        edSubDir->setText(album);
        FillTrackList();
    }
}

void TImportCDROMForm::ScanTimerTimer()
{
    // This is also called directly, so a pending timer is stopped to avoid a second scan.
    ScanTimer->stop();
    EnsureTrackCount();
    const int tracks = std::max(0, TrackCount);
    QString name;
    TWavLoadScsiCD::GetAspiLibraryName(name);
    QString text = QStringLiteral("ASPI Interface:\n") + name + QStringLiteral("\n\n");
    const bool validDrive = DriveIndex >= 0 && DriveIndex < DriveListView->count();
    if (validDrive) {
        QString drive;
        TWavLoadScsiCD::GetDriveName(DriveIndex, drive);
        text += QStringLiteral("CDROM:\n") + drive + QLatin1Char('\n');
    }
    // If StartScan led here, Next was locked there and stays so, as there is nothing to go on
    // with.
    if (tracks == 0) {
        text += QLatin1Char('\n') + Text("ErrNoTracksFound");
        if (QListWidgetItem *item = DriveListView->item(DriveIndex))
            item->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    } else {
        // The disc id is the key to the local database; the editor forms its section names with
        // the same function.
        const QString section = CDDBSectionName(TocDiscId);
        TCDDBEntry entry;
        const bool found = FIni->SectionExists(section) && ReadCDDBEntry(*FIni, section, entry);
        TCDDBhttpInfo &info = CDDB->Info();
        if (found) {
            // Emptied first so that no text of an earlier disc remains. Info gets the
            // case-converted texts that names are made from, while the label shows them as stored.
            info.Clear();
            info.DTitle = ConvertCase(entry.DTitle);
            QString album = TitlePart(info.DTitle);
            FilterFileNameChars(album, QChar(0));
            edSubDir->setText(album);
            if (!entry.DTitle.isEmpty()) {
                lbxFreeDB->clear();
                lbxFreeDB->addItem(entry.DTitle);
                text += QLatin1Char('\n') + Text("CDTitle") + QStringLiteral(" = ") + entry.DTitle + QLatin1Char('\n');
            }
        }
        // A second has 75 sectors: a lead-out of 270150 gives 3602000 ms, shown as "60:02", with
        // the 150 sectors in front included.
        text += QLatin1Char('\n') + Text("Length") + QStringLiteral(" = ") + MmSs(int64_t(TocLeadOut) * 1000 / 75);
        text += QLatin1Char('\n') + Text("Tracks") + QStringLiteral(" = ") + QString::number(tracks);
        text += QLatin1Char('\n') + Text("Ident") + QStringLiteral(" = ") + section;
        if (found) {
            // Has to be raised before FillTrackList runs, because GetTrackFileName passes Info on
            // only with this flag. The titles must be in place by then as well.
            HaveDiscData = true;
            info.Extd = ConvertCase(entry.Extd);
            if (!entry.Extd.isEmpty())
                text += QLatin1Char('\n') + Text("ExtdInfo") + QStringLiteral(" = ") + entry.Extd;
            if (!entry.Genre.isEmpty())
                text += QLatin1Char('\n') + Text("Genre") + QStringLiteral(" = ") + entry.Genre;
            for (int i = 0; i < TCDDBhttpInfo::MaxTracks && i < TCDDBEntry::MaxTracks; ++i)
                info.TTitle[i] = ConvertCase(entry.TTitle[i]);
            FillTrackList();
        } else {
            text += QStringLiteral("\n\n") + Text("NotFoundInLocalCDDB");
            HaveDiscData = false;
        }
        BtnNext->setEnabled(true);
        BtnPrev->setEnabled(false);
    }
    DriveInfoLabel->setText(text);
}

void TImportCDROMForm::FillTrackList()
{
    // Setting ticks on rows of the list would otherwise call pgcChange for them during the
    // rebuild.
    QSignalBlocker quiet(TrackCheckListBox);
    QList<bool> checked;
    // Ticks are kept by position across the rebuild, so that a new template or case does not undo
    // the user's choice; rows beyond the old list start unticked.
    for (int i = 0; i < TrackCheckListBox->count(); ++i)
        checked << (TrackCheckListBox->item(i)->checkState() == Qt::Checked);
    TrackCheckListBox->clear();
    // The list is already empty here, so a disc that cannot be opened leaves no tracks of an
    // earlier one behind.
    if (!ReadToc())
        return;
    for (int i = 0; i < TrackCount; ++i) {
        TCDTrackInfo info;
        CDReader->GetTrackExtent(i, info);
        auto *item = new QListWidgetItem(ImportCDTrackLine(info.StartSample, info.SampleCount, GetTrackFileName(i)));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(i < checked.size() && checked[i] ? Qt::Checked : Qt::Unchecked);
        TrackCheckListBox->addItem(item);
    }
    // In this mode the rebuilt rows are to be ticked again; pgcChange does so on the track page.
    if (rbSelectAllTracks->isChecked())
        FMarkAll = true;
    CDReader->Close();
}

// ---- pages ----------------------------------------------------------------------------------------------

bool TImportCDROMForm::PageChangeAllowed() const
{
    if (Busy)
        return false;
    // The drive page cannot be left without tracks, whether none were found (0) or the disc has
    // not been read yet (-1).
    if (PageIndex() == tsSelectDrive && TrackCount <= 0) {
        kls::messageBox(Text("ErrNoTracksFound"), windowTitle(), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0,
                        const_cast<TImportCDROMForm *>(this));
        return false;
    }
    return true;
}

void TImportCDROMForm::GotoPage(int Index)
{
    // Changing the index does not adapt the controls by itself, so pgcChange is called after it.
    pgc->setCurrentIndex(Index);
    pgcChange();
}

void TImportCDROMForm::BtnNextClick()
{
    if (Busy)
        return;
    const int page = PageIndex();
    // The last page ends the dialog instead of moving on. On accept the reader is left open.
    if (page == tsOptions) {
        // The disc must still be there for the import to read it.
        if (CDReader && CDReader->Open(DriveCaption()))
            accept();
        else
            reject();
        return;
    }
    if (!PageChangeAllowed())
        return;
    if (page == tsFreeDB) {
        // With a match selected its record is read, and the wizard goes on only if that led to the
        // results page. Without one that page is skipped, so 2 goes to 4.
        if (HaveFreeDBMatches && lbxFreeDB->currentRow() >= 0) {
            ReadSelectedMatch();
            if (PageIndex() != tsFreeDBResults)
                return;
        } else {
            pgc->setCurrentIndex(tsTrackFormat);
        }
    } else if (page == tsSelectMode && rbOneTrack->isChecked()) {
        // A single track needs no ticks, so the track page is skipped and 5 goes to 7.
        pgc->setCurrentIndex(tsOptions);
    } else if (page == tsErrorNoDrives && DriveListView->count() == 0) {
        pgc->setCurrentIndex(tsSelectDrive);
    } else {
        pgc->setCurrentIndex(page + 1);
    }
    pgcChange();
    BtnPrev->setEnabled(true);
    if (PageIndex() == tsOptions)
        static_cast<QPushButton *>(BtnNext)->setText(Text("Ok"));
}

void TImportCDROMForm::BtnPrevClick()
{
    if (Busy)
        return;
    const int page = PageIndex();
    // There is no way back from the drive page to the start-up page; the drive page itself can be
    // reached from page 2.
    if (page < tsFreeDB)
        return;
    int to = page - 1;
    // Mirrors the skips of BtnNextClick: without matches 4 goes back to 2, and with a single track
    // 7 goes back to 5.
    if (page == tsTrackFormat && !HaveFreeDBMatches)
        to = tsFreeDB;
    else if (to == tsSelectTrack && rbOneTrack->isChecked())
        to = tsSelectMode;
    pgc->setCurrentIndex(to);
    pgcChange();
    static_cast<QPushButton *>(BtnNext)->setText(Text("Next"));
    BtnPrev->setEnabled(to >= tsFreeDB);
}

// Brings the controls in line with the current page. It can run repeatedly on the same page, for
// example after a tick in the track list, so it must not undo choices made there.
void TImportCDROMForm::pgcChange()
{
    const int page = PageIndex();
    if (!CdLayerAvailable)
        DriveInfoLabel->clear();
    // A scan still waiting is dropped once the drive page is left, as it would lock or unlock the
    // buttons of another page.
    if (page != tsSelectDrive || !CdLayerAvailable)
        ScanTimer->stop();
    bool anyChecked = false;
    for (int i = 0; i < TrackCheckListBox->count(); ++i)
        anyChecked |= TrackCheckListBox->item(i)->checkState() == Qt::Checked;
    switch (page) {
    case tsSelectMode:
        BtnNext->setEnabled(true);
        break;
    case tsSelectTrack: {
        // Carries out an order left by the mode buttons, DriveSelected or FillTrackList. The marks
        // are cleared afterwards, so that returning to this page keeps what the user ticked.
        // FMarkAll counts with rbSelectAllTracks and FMarkNone with rbSelectTracks.
        if ((rbSelectAllTracks->isChecked() && FMarkAll) || (rbSelectTracks->isChecked() && FMarkNone)) {
            const Qt::CheckState state = rbSelectAllTracks->isChecked() ? Qt::Checked : Qt::Unchecked;
            QSignalBlocker quiet(TrackCheckListBox);
            for (int i = 0; i < TrackCheckListBox->count(); ++i)
                TrackCheckListBox->item(i)->setCheckState(state);
            // The value from above was taken before the marking, so it is replaced; an empty list
            // still gives false.
            anyChecked = state == Qt::Checked && TrackCheckListBox->count() > 0;
        }
        FMarkAll = FMarkNone = false;
        BtnNext->setEnabled(anyChecked);
        break;
    }
    case tsOptions:
        // The outputs on offer depend on the mode. If the checked one has been hidden, another
        // takes over so that a visible choice is checked: here rbFileMode gives way to
        // rbSaveAsOneTrack.
        if (rbOneTrack->isChecked()) {
            rbFileMode->hide();
            for (QRadioButton *b : {rbPlaybackMode, rbSaveAsOneTrack, rbTrackProcessorMode, rbEditMode})
                b->show();
            if (!rbPlaybackMode->isChecked() && !rbSaveAsOneTrack->isChecked() && !rbTrackProcessorMode->isChecked()
                && !rbEditMode->isChecked())
                rbSaveAsOneTrack->setChecked(true);
            EditModeInfoLabel->hide();
            BtnNext->setEnabled(true);
        } else {
            rbPlaybackMode->hide();
            rbSaveAsOneTrack->hide();
            for (QRadioButton *b : {rbTrackProcessorMode, rbEditMode, rbFileMode})
                b->show();
            // The other way round, rbPlaybackMode and rbSaveAsOneTrack give way to rbFileMode.
            if (!rbTrackProcessorMode->isChecked() && !rbEditMode->isChecked())
                rbFileMode->setChecked(true);
            EditModeInfoLabel->show();
            // In these modes at least one ticked track is needed; with rbOneTrack the ticks are
            // not looked at.
            BtnNext->setEnabled(anyChecked);
        }
        ShowOutputInfo();
        if (rbOneTrack->isChecked()) {
            cbCreateSubDir->hide();
            edSubDir->hide();
        }
        break;
    default:
        break;
    }
}

// ---- closing -------------------------------------------------------------------------------------------

void TImportCDROMForm::closeEvent(QCloseEvent *Event)
{
    // Refused in the same way as in done, so that the form does not go away under a running
    // request.
    if (Busy)
        Event->ignore();
    else
        QDialog::closeEvent(Event);
}

void TImportCDROMForm::done(int Result)
{
    if (Busy)
        return;
    // From here on control changes are no longer stored, and the two timers stopped below cannot
    // start another drive search or scan.
    SettingsLoaded = false;
    StartupTimer->stop();
    ScanTimer->stop();
    // Done for Cancel too; with the volume box unticked the factor is 1.0.
    if (CDReader)
        CDReader->SetVolume(float(GetVolumeScale()));
    QDialog::done(Result);
}

// ---- results -------------------------------------------------------------------------------------------

QString TImportCDROMForm::GetTrackFileName(int I) const
{
    return ImportCDTrackFileName(edTrackNameFormat->text(), HaveDiscData && CDDB ? &CDDB->Info() : nullptr, I,
                                 ArtistMode());
}

QString TImportCDROMForm::GetTrackTitle(int I) const
{
    // A missing or empty title, or an index outside the title array, falls through to the name
    // made from the template.
    if (HaveDiscData && CDDB && I >= 0 && I < TCDDBhttpInfo::MaxTracks) {
        const QString title = TitlePart(CDDB->Info().TTitle[I].trimmed());
        if (!title.isEmpty())
            return title;
    }
    return GetTrackFileName(I);
}

QString TImportCDROMForm::GetAlbum() const
{
    // GetAlbum and GetArtist take their parts from the same DTitle, the one ScanTimerTimer stores
    // after the case conversion when the disc is found locally.
    return HaveDiscData && CDDB ? TitlePart(CDDB->Info().DTitle) : QString();
}

QString TImportCDROMForm::GetArtist() const
{
    return HaveDiscData && CDDB ? ArtistPart(CDDB->Info().DTitle) : QString();
}

QString TImportCDROMForm::GetExtendedData() const
{
    return HaveDiscData && CDDB ? CDDB->Info().Extd : QString();
}

int TImportCDROMForm::GetYear() const
{
    // 0 is the answer without disc data.
    return HaveDiscData && CDDB ? CddbYearOf(CDDB->Info()) : 0;
}

QString TImportCDROMForm::GetSubDir() const
{
    return cbCreateSubDir->isChecked() ? ImportCDSubDir(edSubDir->text()) : QString();
}

double TImportCDROMForm::GetVolumeScale() const
{
    // The slider counts in percent: 90 gives 0.9. With the box unticked the factor is 1.0,
    // whatever the slider shows.
    return cbVolumeScale->isChecked() ? VolumeScaleTrackBar->value() / 100.0 : 1.0;
}

bool TImportCDROMForm::TrackChecked(int I) const
{
    // A row outside the list gives a null item, which counts as not ticked.
    const QListWidgetItem *item = TrackCheckListBox->item(I);
    return item && item->checkState() == Qt::Checked;
}
