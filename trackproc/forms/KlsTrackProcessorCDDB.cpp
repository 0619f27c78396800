/*
 * Dialog that fetches CD data through a separately started lookup program and turns it into track
 * titles, numbers and file names. The lookup program hands nothing over directly: it writes a
 * result file, and a timer here polls that file's date and reads it when it changes. Every change
 * then takes the same path over the shared Tracks array: the texts are converted, the selected
 * tracks numbered, the file names built and the lists redrawn, in that order, because each step
 * uses what the one before left. FLoaded holds back setting writes until the first show is done,
 * and FFilling marks list changes made by code.
 */
#include "trackproc/forms/KlsTrackProcessorCDDB.h"

#include "trackproc/core/KlsTrackProcessorCDDBResult.h"
#include "trackproc/core/KlsTrackProcessorText.h"

#include "freedblookup/link/LookupResultFile.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsStrLib.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"
#include "platform/ipc/IpcClient.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString Section = QStringLiteral("Trackprocessor.CDDB");
// The lookup programs' file names begin so (each name then its module).
const QString ProgramPrefix = QStringLiteral("KlarisonicProSpurix");

// The template a window starts with when none is stored; a caller may set
// it for every later window of the program run.
QString &DefaultTemplateValue()
{
    // A function-local static is built on the first call, so the template is ready however early a
    // caller asks for it, and all windows share the one value.
    static QString value = QStringLiteral("%N %A %C %T");
    return value;
}

QString DefaultTemplate()
{
    return DefaultTemplateValue();
}

// Characters a file name cannot hold.
bool ForbiddenInFileName(int Code)
{
    // The Code is compared as a character: 47 is a slash and gives true, 95 is an underscore and
    // gives false. Control codes below 32 other than 127 are not covered, so the caller has to
    // handle them itself.
    return Code == 127 || QStringLiteral("\"%'*/:;<>?\\|").contains(QChar(Code));
}

// Restore and raise, as the lookup programs understand it.
constexpr quint32 WmSysCommand = 0x0112;
constexpr qint64 ScRestore = 0xF120;

} // namespace

// Only reaches windows that find no template in the settings: ReadSettings uses the value as the
// default of its read, so a stored template wins. The button that restores the default reads it at
// the moment of the click.
void TKlsTrkProCDDBForm::SetDefaultFileNameTemplate(const QString &Template)
{
    DefaultTemplateValue() = Template;
}

QString TKlsTrkProCDDBForm::DefaultFileNameTemplate()
{
    return DefaultTemplateValue();
}

QString TKlsTrkProCDDBForm::LookupWindowClass()
{
    return QLatin1String(klslookup::WindowClass);
}

// The order matters here. The widgets come first, then the texts, the stored settings and the
// program list, and the signals are connected last, so filling the controls runs no handler. What
// needs the caller's values, such as the first track number, waits for showEvent.
TKlsTrkProCDDBForm::TKlsTrkProCDDBForm(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("TKlsTrkProCDDBForm"));
    setWindowTitle(QStringLiteral("#Caption"));
    auto *column = new QVBoxLayout(this);
    pgc = new QTabWidget(this);
    pgc->setObjectName(QStringLiteral("pgc"));
    column->addWidget(pgc, 1);
    // Page is a reference to the member, so the lambda stores the new page there and hands back
    // its layout for the caller to fill.
    auto page = [this](QWidget *&Page, const char *Name) {
        Page = new QWidget(pgc);
        Page->setObjectName(QLatin1String(Name));
        pgc->addTab(Page, QStringLiteral("#") + QLatin1String(Name));
        return new QVBoxLayout(Page);
    };
    auto button = [this](QWidget *Parent, QLayout *Layout, const char *Name) {
        auto *b = new QPushButton(QStringLiteral("#") + QLatin1String(Name), Parent);
        b->setObjectName(QLatin1String(Name));
        // Buttons in a QDialog are auto-default unless told otherwise; without this, Enter in the
        // template field would press one of them.
        b->setAutoDefault(false);
        Layout->addWidget(b);
        return b;
    };
    auto check = [](QWidget *Parent, QLayout *Layout, const char *Name) {
        auto *b = new QCheckBox(QStringLiteral("#") + QLatin1String(Name), Parent);
        b->setObjectName(QLatin1String(Name));
        Layout->addWidget(b);
        return b;
    };
    {
        QVBoxLayout *l = page(TabSheetStart, "TabSheetStart");
        ProgListBox = new QListWidget(TabSheetStart);
        ProgListBox->setObjectName(QStringLiteral("ProgListBox"));
        l->addWidget(ProgListBox, 1);
        StartInfoLabel = new QLabel(TabSheetStart);
        StartInfoLabel->setObjectName(QStringLiteral("StartInfoLabel"));
        StartInfoLabel->setWordWrap(true);
        l->addWidget(StartInfoLabel);
        auto *row = new QHBoxLayout;
        BtnStartManu = button(TabSheetStart, row, "BtnStartManu");
        BtnNewQuery = button(TabSheetStart, row, "BtnNewQuery");
        row->addStretch(1);
        l->addLayout(row);
        cbAutoStart = check(TabSheetStart, l, "cbAutoStart");
    }
    {
        QVBoxLayout *l = page(TabSheetSettings, "TabSheetSettings");
        cbFileNameGenerator = check(TabSheetSettings, l, "cbFileNameGenerator");
        auto *row = new QHBoxLayout;
        edFileNameGenerator = new QLineEdit(TabSheetSettings);
        edFileNameGenerator->setObjectName(QStringLiteral("edFileNameGenerator"));
        row->addWidget(edFileNameGenerator, 1);
        BtnFileNameGeneratorDefault = button(TabSheetSettings, row, "BtnFileNameGeneratorDefault");
        l->addLayout(row);
        auto *replace = new QHBoxLayout;
        auto *label = new QLabel(QStringLiteral("#ReplaceChar"), TabSheetSettings);
        label->setObjectName(QStringLiteral("LabelReplaceChar"));
        replace->addWidget(label);
        sedReplaceChar = new QSpinBox(TabSheetSettings);
        sedReplaceChar->setObjectName(QStringLiteral("sedReplaceChar"));
        sedReplaceChar->setRange(0, 255);
        replace->addWidget(sedReplaceChar);
        ReplaceCharPanel = new QLabel(TabSheetSettings);
        ReplaceCharPanel->setObjectName(QStringLiteral("ReplaceCharPanel"));
        ReplaceCharPanel->setMinimumWidth(120);
        replace->addWidget(ReplaceCharPanel, 1);
        l->addLayout(replace);
        auto *group = new QButtonGroup(TabSheetSettings);
        // The pairs hold the addresses of the members, so the loop both creates the buttons and
        // stores them. Their order is that of the numbers 0 to 3 that ConvertMode returns.
        for (auto [b, name] : {std::pair{&rbNoCharConvert, "rbNoCharConvert"}, {&rbLowerCaseChar, "rbLowerCaseChar"},
                               {&rbUpperCaseChar, "rbUpperCaseChar"}, {&rbUppercaseCharFirst, "rbUppercaseCharFirst"}}) {
            *b = new QRadioButton(QStringLiteral("#") + QLatin1String(name), TabSheetSettings);
            (*b)->setObjectName(QLatin1String(name));
            group->addButton(*b);
            l->addWidget(*b);
        }
        cbRemoveArtistFromAlbum = check(TabSheetSettings, l, "cbRemoveArtistFromAlbum");
        l->addStretch(1);
    }
    {
        QVBoxLayout *l = page(TabSheetTracks, "TabSheetTracks");
        InfoMemo = new QPlainTextEdit(TabSheetTracks);
        InfoMemo->setObjectName(QStringLiteral("InfoMemo"));
        InfoMemo->setReadOnly(true);
        InfoMemo->setMaximumHeight(110);
        l->addWidget(InfoMemo);
        TracksCheckListBox = new QListWidget(TabSheetTracks);
        TracksCheckListBox->setObjectName(QStringLiteral("TracksCheckListBox"));
        l->addWidget(TracksCheckListBox, 1);
    }
    {
        QVBoxLayout *l = page(TabSheetFileNames, "TabSheetFileNames");
        TrackFileNamesMemo = new QPlainTextEdit(TabSheetFileNames);
        TrackFileNamesMemo->setObjectName(QStringLiteral("TrackFileNamesMemo"));
        TrackFileNamesMemo->setReadOnly(true);
        l->addWidget(TrackFileNamesMemo);
    }
    auto *below = new QHBoxLayout;
    auto *offset = new QLabel(QStringLiteral("#TrackOffset"), this);
    offset->setObjectName(QStringLiteral("LabelTrackOffset"));
    below->addWidget(offset);
    sedTrackOffset = new QSpinBox(this);
    sedTrackOffset->setObjectName(QStringLiteral("sedTrackOffset"));
    sedTrackOffset->setRange(1, 99);
    below->addWidget(sedTrackOffset);
    BtnUp = button(this, below, "BtnUp");
    BtnDown = button(this, below, "BtnDown");
    BtnSelectAll = button(this, below, "BtnSelectAll");
    BtnSelectNone = button(this, below, "BtnSelectNone");
    below->addStretch(1);
    column->addLayout(below);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    BtnApply = button(this, bottom, "BtnApply");
    BtnCancel = button(this, bottom, "BtnCancel");
    column->addLayout(bottom);
    resize(560, 460);

    ObserveDataChangedTimer = new QTimer(this);
    ObserveDataChangedTimer->setInterval(500);
    AutostartManuFreeDBTimer = new QTimer(this);
    AutostartManuFreeDBTimer->setInterval(100);
    AutostartManuFreeDBTimer->setSingleShot(true);

    FTexts = new TTxtRscAdapter(this);
    FTexts->SetLanguage(GetProgramLanguage());
    FTexts->SetFileName(ProgramFolder() + QStringLiteral("klstrackprocessorcddb.txr"));

    // Has to come before the connections below, since the radio buttons are set there without a
    // signal blocker.
    ReadSettings();
    for (TKlsTrkProCDDBTrackEntry &e : Tracks)
        e.Selected = false;
    // The lookup programs: the module part of every program file.
    const QStringList programs =
        QDir(LookupProgramFolder()).entryList({ProgramPrefix + QLatin1Char('*')}, QDir::Files | QDir::Executable,
                                              QDir::Name);
    // A program file named prefix + "freedb.exe" is listed as "freedb"; a file with nothing after
    // the prefix is left out. StartProgram joins prefix and module again to get the path. The
    // Autostart setting holds a row of this list, so it counts on the sorting by name.
    for (const QString &p : programs) {
        const QString module = QFileInfo(p.mid(ProgramPrefix.size())).completeBaseName();
        if (!module.isEmpty())
            ProgListBox->addItem(module);
    }
    // Without a program the list has no current row, which also keeps the start button disabled on
    // later timer ticks. The hint stays readable in StartInfoLabel, because ResetAndWatch empties
    // only the two memos and the track list.
    if (ProgListBox->count() == 0) {
        BtnApply->setEnabled(false);
        BtnStartManu->setEnabled(false);
        ClearLists(Text("ErrPleaseInstallPlugin"));
    } else {
        // MatchFixedString ignores case, so any spelling of the name is found; the first program
        // is the fallback.
        const auto found = ProgListBox->findItems(QStringLiteral("freedb"), Qt::MatchFixedString);
        ProgListBox->setCurrentItem(found.isEmpty() ? ProgListBox->item(0) : found.first());
    }
    GeneratorApplies = true;
    BtnApply->setEnabled(false);
    pgc->setCurrentWidget(TabSheetStart);

    connect(pgc, &QTabWidget::currentChanged, this, [this] { UpdateButtons(); });
    connect(ObserveDataChangedTimer, &QTimer::timeout, this, [this] { ObserveDataChangedTimerTimer(); });
    connect(AutostartManuFreeDBTimer, &QTimer::timeout, this, [this] { AutostartManuFreeDBTimerTimer(); });
    connect(BtnStartManu, &QPushButton::clicked, this, [this] { BtnStartManuClick(); });
    BtnStartManu->installEventFilter(this);
    connect(BtnNewQuery, &QPushButton::clicked, this, [this] { BtnNewQueryClick(); });
    connect(BtnApply, &QPushButton::clicked, this, [this] { BtnApplyClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnUp, &QPushButton::clicked, this, [this] { BtnUpClick(); });
    connect(BtnDown, &QPushButton::clicked, this, [this] { BtnDownClick(); });
    connect(BtnSelectAll, &QPushButton::clicked, this, [this] { BtnSelectAllClick(); });
    connect(BtnSelectNone, &QPushButton::clicked, this, [this] { BtnSelectNoneClick(); });
    connect(sedReplaceChar, &QSpinBox::valueChanged, this, [this] { sedReplaceCharChange(); });
    connect(sedTrackOffset, &QSpinBox::valueChanged, this, [this] {
        Renumber();
        MakeFileNames();
        RefreshDisplay();
    });
    connect(TracksCheckListBox, &QListWidget::itemChanged, this, [this](QListWidgetItem *Item) {
        // RefreshDisplay sets check marks too and would land here again, which FFilling prevents.
        // A real click renumbers all tracks, because one more or one fewer selected track shifts
        // the numbers of those after it.
        const int row = TracksCheckListBox->row(Item);
        if (FFilling || row < 0 || row >= TrackCount)
            return;
        Tracks[row].Selected = Item->checkState() == Qt::Checked;
        Renumber();
        MakeFileNames();
        RefreshDisplay();
    });
    connect(edFileNameGenerator, &QLineEdit::textChanged, this, [this](const QString &Value) {
        WriteSetting(QStringLiteral("FileNameGenerator"), Value);
        if (TrackCount > 0) {
            MakeFileNames();
            RefreshDisplay();
        }
    });
    connect(cbFileNameGenerator, &QCheckBox::toggled, this, [this](bool On) {
        GeneratorEnabled = On;
        WriteSetting(QStringLiteral("FileNameGeneratorEnabled"), On ? QStringLiteral("1") : QStringLiteral("0"));
        edFileNameGenerator->setEnabled(On);
        pgc->setTabVisible(pgc->indexOf(TabSheetFileNames), On);
        if (TrackCount > 0) {
            MakeFileNames();
            RefreshDisplay();
        }
    });
    connect(BtnFileNameGeneratorDefault, &QPushButton::clicked, this,
            [this] { edFileNameGenerator->setText(DefaultTemplate()); });
    // Switching the mode toggles two buttons, the old one off and the new one on. Only the one
    // going on is handled, so the texts are converted once per change.
    for (QRadioButton *b : {rbNoCharConvert, rbLowerCaseChar, rbUpperCaseChar, rbUppercaseCharFirst})
        connect(b, &QRadioButton::toggled, this, [this](bool On) {
            if (!On)
                return;
            WriteSetting(QStringLiteral("ConvertChar"), QString::number(ConvertMode()));
            ConvertAll();
            MakeFileNames();
            RefreshDisplay();
        });
    connect(cbRemoveArtistFromAlbum, &QCheckBox::toggled, this, [this](bool On) {
        WriteSetting(QStringLiteral("RemoveArtistFromAlbum"), On ? QStringLiteral("1") : QStringLiteral("0"));
        SplitAlbum();
        MakeFileNames();
        RefreshDisplay();
    });
    // The setting is the row of the program to start, not a yes or no. Switching off deletes the
    // key, and the reads then fall back to -1, which means no automatic start.
    connect(cbAutoStart, &QCheckBox::toggled, this, [this](bool On) {
        if (!FLoaded)
            return;
        TIniFile ini(CfgIniFileName());
        const int index = ProgListBox->currentRow();
        if (On && index >= 0 && ini.ReadInteger(Section, QStringLiteral("Autostart"), -1) != index)
            ini.WriteInteger(Section, QStringLiteral("Autostart"), index);
        else if (!On && ini.ValueExists(Section, QStringLiteral("Autostart")))
            ini.DeleteKey(Section, QStringLiteral("Autostart"));
    });
    // While automatic start is on, the stored row follows the selection, so the program picked
    // last is the one started next time. The hint texts are cleared only as long as there is no
    // result to show.
    connect(ProgListBox, &QListWidget::currentRowChanged, this, [this](int Row) {
        if (!FLoaded)
            return;
        if (!FHasResult)
            ClearLists(QString());
        if (cbAutoStart->isChecked() && Row >= 0)
            TIniFile(CfgIniFileName()).WriteInteger(Section, QStringLiteral("Autostart"), Row);
        UpdateButtons();
    });
}

TKlsTrkProCDDBForm::~TKlsTrkProCDDBForm() = default;

QString TKlsTrkProCDDBForm::Text(const char *Key) const
{
    return FTexts->GetText(QLatin1String(Key));
}

// The blockers keep the setters from running change handlers. The replacement character goes only
// into its field here; showEvent puts it into the spin edit, where it is also checked. Its default
// 32 is the blank.
void TKlsTrkProCDDBForm::ReadSettings()
{
    TIniFile ini(CfgIniFileName());
    const QSignalBlocker quiet1(edFileNameGenerator), quiet2(cbFileNameGenerator), quiet3(sedReplaceChar),
        quiet4(cbRemoveArtistFromAlbum);
    edFileNameGenerator->setText(ini.ReadString(Section, QStringLiteral("FileNameGenerator"), DefaultTemplate()));
    GeneratorEnabled = ini.ReadBool(Section, QStringLiteral("FileNameGeneratorEnabled"), true);
    cbFileNameGenerator->setChecked(GeneratorEnabled);
    edFileNameGenerator->setEnabled(GeneratorEnabled);
    pgc->setTabVisible(pgc->indexOf(TabSheetFileNames), GeneratorEnabled);
    ReplaceChar = ini.ReadInteger(Section, QStringLiteral("FileNameGeneratorReplaceChar"), 32);
    // A missing value counts as 3, and any number outside 0 to 2 ends there as well, so one button
    // is always checked.
    switch (ini.ReadInteger(Section, QStringLiteral("ConvertChar"), 3)) {
    case 0: rbNoCharConvert->setChecked(true); break;
    case 1: rbLowerCaseChar->setChecked(true); break;
    case 2: rbUpperCaseChar->setChecked(true); break;
    default: rbUppercaseCharFirst->setChecked(true); break;
    }
    cbRemoveArtistFromAlbum->setChecked(ini.ReadBool(Section, QStringLiteral("RemoveArtistFromAlbum"), true));
}

// Dropped until showEvent has set FLoaded, so values that are merely being put into the controls
// are not written back to the settings.
void TKlsTrkProCDDBForm::WriteSetting(const QString &Key, const QString &Value)
{
    if (FLoaded)
        TIniFile(CfgIniFileName()).WriteString(Section, Key, Value);
}

// The same numbers that ReadSettings takes from the ConvertChar setting; a change to one side
// needs the other changed too.
int TKlsTrkProCDDBForm::ConvertMode() const
{
    return rbNoCharConvert->isChecked() ? 0 : rbLowerCaseChar->isChecked() ? 1 : rbUpperCaseChar->isChecked() ? 2 : 3;
}

// ---- showing and watching ---------------------------------------------------------------------------

void TKlsTrkProCDDBForm::showEvent(QShowEvent *Event)
{
    // The rest of the set-up runs once, on the first show that comes from the program. Spontaneous
    // events come from the window system, for instance when a minimized window is restored, and
    // must not reset the lists.
    QDialog::showEvent(Event);
    if (FShown || Event->spontaneous())
        return;
    FShown = true;
    sedReplaceChar->setValue(std::clamp(ReplaceChar, 0, 255));
    // setValue signals only when the value changes, so a stored 0 in a spin edit that already
    // stands at 0 would leave the sample panel empty without this direct call.
    sedReplaceCharChange();
    FAutoStart = TIniFile(CfgIniFileName()).ReadInteger(Section, QStringLiteral("Autostart"), -1);
    {
        const QSignalBlocker quiet(cbAutoStart);
        cbAutoStart->setChecked(FAutoStart >= 0);
    }
    const QString last = TIniFile(CfgIniFileName()).ReadString(Section, QStringLiteral("LastInfoFile"), QString());
    // With a result at hand no lookup program has to start by itself, so the automatic start is
    // cancelled. The file name is passed on, which keeps ReadResult from storing it as the last
    // file again.
    if (UseLastResult && !last.isEmpty() && QFileInfo(last).isFile() && ReadResult(last)) {
        pgc->setCurrentWidget(TabSheetTracks);
        FAutoStartCancelled = true;
    }
    if (BtnStartManu->isEnabled() && pgc->currentWidget() == TabSheetStart)
        BtnStartManu->setFocus();
    // Comes before FLoaded is set and after the caller had its chance to fill in FirstTrackNumber;
    // BtnApplyClick hands the final number back in the same field. The clamp matches the range of
    // the spin edit.
    sedTrackOffset->setValue(std::clamp(FirstTrackNumber, 1, 99));
    FLoaded = true;
    // The timer fires once after 100 ms, so this function has returned before the lookup program
    // is started.
    if (FAutoStart >= 0 && !FAutoStartCancelled)
        AutostartManuFreeDBTimer->start();
    ResetAndWatch();
}

bool TKlsTrkProCDDBForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // With no result yet, the start button's focus says what it does.
    if (Watched == BtnStartManu && Event->type() == QEvent::FocusIn && !FHasResult)
        ClearLists(Text("HintBtnStartManu"));
    return QDialog::eventFilter(Watched, Event);
}

// Shows one hint in place of all lists and changes the display only; Tracks and TrackCount keep
// their contents. The track list stays disabled until the next tick of the watch timer enables it
// again.
void TKlsTrkProCDDBForm::ClearLists(const QString &Hint)
{
    FFilling = true;
    TracksCheckListBox->clear();
    FFilling = false;
    StartInfoLabel->setText(Hint);
    InfoMemo->setPlainText(Hint.isEmpty() ? QString() : QStringLiteral("\n") + Hint);
    TrackFileNamesMemo->setPlainText(Hint);
    TracksCheckListBox->setEnabled(false);
}

// Forgets the current tracks and texts and starts the watch from the result file as it is now.
// Without a file the stored date is invalid, and any file that appears later counts as new. The
// disabled lists come back with the first tick, half a second later.
void TKlsTrkProCDDBForm::ResetAndWatch()
{
    const QFileInfo out(LookupResultFileName());
    FOutFileDate = out.isFile() ? out.lastModified() : QDateTime();
    for (QWidget *w : std::initializer_list<QWidget *>{BtnApply, BtnStartManu, ProgListBox, InfoMemo,
                                                       TracksCheckListBox, TrackFileNamesMemo})
        w->setEnabled(false);
    FFilling = true;
    TracksCheckListBox->clear();
    FFilling = false;
    InfoMemo->clear();
    TrackFileNamesMemo->clear();
    TrackCount = 0;
    Album.clear();
    LabelText.clear();
    Year.clear();
    Genre.clear();
    ID3Genre = 255;
    FTicks = 0;
    ObserveDataChangedTimer->start();
}

bool TKlsTrkProCDDBForm::LookupWindowExists() const
{
    return !kls::FindIpcWindows(LookupWindowClass()).isEmpty();
}

// Runs every 500 ms and does two jobs: it reads a new result file, and it sets the program list
// and the start and query buttons by whether a lookup window is open. While one is open, a second
// program cannot be started by hand, and the button for a new query takes over.
void TKlsTrkProCDDBForm::ObserveDataChangedTimerTimer()
{
    const bool first = FTicks++ == 0;
    const QFileInfo out(LookupResultFileName());
    const bool exists = out.isFile();
    // The first tick takes an existing file whatever its date, because ResetAndWatch has just
    // stored that date and the comparison would find nothing new. Later ticks need a file where
    // there was none, or a newer date.
    if ((first && exists) || (exists && (!FOutFileDate.isValid() || out.lastModified() > FOutFileDate))) {
        FOutFileDate = out.lastModified();
        pgc->setCurrentWidget(TabSheetStart);
        ReadResult();
        BtnApply->setEnabled(false);
        // A file found on the first tick is an older result and is read quietly on the start page.
        // One that arrives later answers a running lookup, so the window comes to the front and
        // shows the tracks.
        if (!first) {
            raise();
            activateWindow();
            pgc->setCurrentWidget(TabSheetTracks);
        }
        UpdateButtons();
        if (BtnSelectAll->isEnabled())
            BtnSelectAll->setFocus();
    }
    const bool running = LookupWindowExists();
    ProgListBox->setEnabled(!running);
    BtnStartManu->setEnabled(!running && ProgListBox->currentRow() >= 0);
    BtnNewQuery->setVisible(running);
    BtnNewQuery->setEnabled(running);
    for (QWidget *w : std::initializer_list<QWidget *>{InfoMemo, TracksCheckListBox, TrackFileNamesMemo})
        w->setEnabled(true);
}

// An empty name means the lookup programs' own result file. All tracks start out unselected, and
// the return value says whether any title was found. The raw album line is kept unconverted for
// SplitAlbum.
bool TKlsTrkProCDDBForm::ReadResult(const QString &FileName)
{
    const QString file = FileName.isEmpty() ? LookupResultFileName() : FileName;
    TKlsTrkProCDDBResult result;
    ReadLookupResult(file, result);
    FRawAlbum = result.Album;
    LabelText = result.Label;
    Year = result.Year;
    Genre = result.Genre;
    ID3Genre = result.ID3Genre;
    TrackCount = 0;
    for (int n = 1; n <= MaxTracks; ++n) {
        TKlsTrkProCDDBTrackEntry &e = Tracks[n - 1];
        e.Selected = false;
        e.Number = n;
        e.Title = result.Title[n - 1];
        // TrackCount becomes the highest number that has a title, not the count of titles. With
        // titles for 1 and 3 only, it is 3, and track 2 stays in the list with an empty title.
        if (!e.Title.isEmpty()) {
            TrackCount = n;
            e.LengthMs = result.LengthMs[n - 1];
        }
    }
    // Only the default file is remembered, and only when it held tracks; showEvent can then load
    // it the next time.
    if (TrackCount > 0 && FileName.isEmpty())
        TIniFile(CfgIniFileName()).WriteString(Section, QStringLiteral("LastInfoFile"), file);
    FHasResult = TrackCount > 0;
    ConvertAll();
    Renumber();
    SplitAlbum();
    MakeFileNames();
    RefreshDisplay();
    return TrackCount > 0;
}

// ---- texts -------------------------------------------------------------------------------------------

void TKlsTrkProCDDBForm::ConvertAll()
{
    // Titles, label, year and genre are converted in place, so a further change of mode works on
    // text that is already converted. Album and artist are different: SplitAlbum at the end
    // derives both afresh from the raw album line.
    const int mode = ConvertMode();
    auto convert = [mode](QString &Text) { Text = ConvertCharCase(Text, mode, false); };
    for (TKlsTrkProCDDBTrackEntry &e : Tracks) {
        convert(e.Title);
        convert(e.FileName);
    }
    for (QString *t : {&Album, &Artist, &LabelText, &Year, &Genre})
        convert(*t);
    SplitAlbum();
}

void TKlsTrkProCDDBForm::SplitAlbum()
{
    // The album line is expected as "Artist / Album" and split at the first slash: "A / B / C"
    // gives the artist "A" and the album "B / C". With the removal switched off, the album keeps
    // the whole line while the artist is still filled. Without a slash the artist is empty.
    const QString album = ConvertCharCase(FRawAlbum, ConvertMode(), false);
    const int slash = int(album.indexOf(QLatin1Char('/')));
    if (slash >= 0) {
        Artist = album.left(slash).trimmed();
        Album = cbRemoveArtistFromAlbum->isChecked() ? album.mid(slash + 1).trimmed() : album;
    } else {
        Album = album;
        Artist.clear();
    }
}

void TKlsTrkProCDDBForm::Renumber()
{
    // Numbers run on over the selected tracks only, in list order. With offset 5 and the first and
    // third of three tracks selected, the numbers are 5, 0 and 6; 0 marks a track that is not
    // selected.
    int n = sedTrackOffset->value();
    for (int i = 0; i < TrackCount; ++i)
        Tracks[i].Number = Tracks[i].Selected ? n++ : 0;
}

void TKlsTrkProCDDBForm::MakeFileNames()
{
    // Needs the numbers from Renumber and the texts from SplitAlbum, so both must have run before.
    // A track without a title gets an empty name, one without a number gets dashes.
    const QString templ = edFileNameGenerator->text().trimmed();
    for (int i = 0; i < TrackCount; ++i) {
        TKlsTrkProCDDBTrackEntry &e = Tracks[i];
        if (!cbFileNameGenerator->isChecked() || e.Title.isEmpty()) {
            e.FileName.clear();
        } else if (e.Number == 0) {
            e.FileName = QStringLiteral("---");
        } else {
            e.FileName = templ;
            // When this flag is off, the template itself becomes the name, with its placeholders
            // unfilled.
            if (GeneratorApplies) {
                // Track 7 with artist X, album Y and title Z turns "%N %A %C %T" into "07 X Y Z".
                // The number is padded to at least two digits, so a 100 would keep all three.
                e.FileName = ExpandNameTemplate(
                    templ, {{QLatin1Char('A'), Artist},
                            {QLatin1Char('C'), Album},
                            {QLatin1Char('B'), LabelText},
                            {QLatin1Char('Y'), Year},
                            {QLatin1Char('G'), Genre},
                            {QLatin1Char('T'), e.Title},
                            {QLatin1Char('N'), QStringLiteral("%1").arg(e.Number, 2, 10, QLatin1Char('0'))}});
                // Runs on the filled-in name, so that characters brought in by a title or an
                // artist are covered as well as those in the template.
                FilterFileNameChars(e.FileName, QChar(ReplaceChar));
            }
        }
    }
}

void TKlsTrkProCDDBForm::RefreshDisplay()
{
    QStringList info;
    for (auto [key, value] : {std::pair<const char *, const QString *>{"Album", &Album}, {"Artist", &Artist},
                              {"Label", &LabelText}, {"Year", &Year}, {"Genre", &Genre}})
        if (!value->isEmpty())
            info << Text(key) + QStringLiteral(" = ") + *value;
    // 255 stands for no genre number; ResetAndWatch sets the same value.
    if (ID3Genre >= 0 && ID3Genre != 255)
        info << QStringLiteral("ID3G = ") + QString::number(ID3Genre);
    info << Text("NumTracks") + QStringLiteral(" = ") + QString::number(TrackCount);
    InfoMemo->setPlainText(info.join(QLatin1Char('\n')));
    const bool lengths =
        std::any_of(Tracks, Tracks + TrackCount, [](const TKlsTrkProCDDBTrackEntry &E) { return E.LengthMs > 0; });
    // Clearing the list loses the current row, so it is remembered here and set again after
    // filling, limited to the last track.
    const int current = TracksCheckListBox->currentRow();
    FFilling = true;
    TracksCheckListBox->clear();
    QStringList names;
    for (int i = 0; i < TrackCount; ++i) {
        const TKlsTrkProCDDBTrackEntry &e = Tracks[i];
        const QString number = e.Number > 0 ? QStringLiteral("%1").arg(e.Number, 2, 10, QLatin1Char('0'))
                                            : QStringLiteral("---");
        const QString line = lengths ? number + QStringLiteral("   ") + FormatMsMinSec(e.LengthMs)
                                           + QStringLiteral("   ") + e.Title
                                     : number + QLatin1Char(' ') + e.Title;
        // The item is in the list as soon as it is created, so setting its flags and check mark
        // signals a change each time. FFilling stops the handler, which would otherwise rebuild
        // the list in the middle of this loop.
        auto *item = new QListWidgetItem(line, TracksCheckListBox);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(e.Selected ? Qt::Checked : Qt::Unchecked);
        names << e.FileName;
    }
    TracksCheckListBox->setCurrentRow(std::min(current, TrackCount - 1));
    FFilling = false;
    TrackFileNamesMemo->setPlainText(cbFileNameGenerator->isChecked() ? names.join(QLatin1Char('\n')) : QString());
    UpdateButtons();
}

void TKlsTrkProCDDBForm::UpdateButtons()
{
    // The move and select buttons work only on the visible track list, while the apply button
    // depends on the selection alone and can be used from any page.
    const bool tracksPage = pgc->currentWidget() == TabSheetTracks && TrackCount > 0;
    for (QPushButton *b : {BtnUp, BtnDown, BtnSelectAll, BtnSelectNone})
        b->setEnabled(tracksPage);
    // The first number belongs to the pages that show or name the tracks.
    QWidget *page = pgc->currentWidget();
    sedTrackOffset->setEnabled(page == TabSheetTracks || page == TabSheetFileNames || page == TabSheetSettings);
    BtnApply->setEnabled(std::any_of(Tracks, Tracks + TrackCount, [](const auto &E) { return E.Selected; }));
}

void TKlsTrkProCDDBForm::sedReplaceCharChange()
{
    // 0 removes the character and 32 is the blank; the codes between are not used. Stepping up
    // from 0 gives 1, which becomes 32, and stepping down from 32 gives 31, which becomes 0. A
    // typed 2 to 31 also ends at 0.
    int value = sedReplaceChar->value();
    // The spin edit jumps between "remove" and the blank.
    if (value == 1 || (value >= 2 && value <= 31)) {
        value = value == 1 ? 32 : 0;
        // Without the blocker, setting the corrected value would call this function again from
        // within itself.
        const QSignalBlocker quiet(sedReplaceChar);
        sedReplaceChar->setValue(value);
    }
    QPalette palette = this->palette();
    if (value < 32 || !ForbiddenInFileName(value)) {
        ReplaceCharPanel->setText(QStringLiteral("  ")
                                  + (value < 32    ? Text("NoChar")
                                     : value == 32 ? Text("SpaceChar")
                                                   : QString(QChar(value))));
        WriteSetting(QStringLiteral("FileNameGeneratorReplaceChar"), QString::number(value));
        ReplaceChar = value;
    } else {
        // A character that file names cannot hold, such as 58, the colon, turns the field red and
        // is not written to the settings, so the last valid one stays stored. Until another is
        // chosen, names are built with 0.
        palette.setColor(QPalette::Base, Qt::red);
        palette.setColor(QPalette::Window, Qt::red);
        ReplaceCharPanel->setText(QStringLiteral("  ") + QChar(value) + QStringLiteral("  ") + Text("InvalidChar"));
        ReplaceChar = 0;
    }
    sedReplaceChar->setPalette(palette);
    ReplaceCharPanel->setAutoFillBackground(true);
    ReplaceCharPanel->setPalette(palette);
    ConvertAll();
    MakeFileNames();
    RefreshDisplay();
}

// ---- the lookup program ------------------------------------------------------------------------------

QString TKlsTrkProCDDBForm::SelectedModule() const
{
    const QListWidgetItem *item = ProgListBox->currentItem();
    return item ? item->text() : QString();
}

void TKlsTrkProCDDBForm::StartProgram()
{
    // The program is started detached and runs on when this window closes. There is no handle to
    // it afterwards; its window and its result file are the only signs the timer goes by.
    const QString program = LookupProgramFolder() + ProgramPrefix + SelectedModule();
    // No arguments; the program's own folder is its working folder.
    if (!QProcess::startDetached(program, {}, LookupProgramFolder()))
        kls::messageBox(program + QStringLiteral("\n\n") + Text("ErrExecutePlugin"), Text("Error"),
                        kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
}

void TKlsTrkProCDDBForm::RestoreLookupWindows()
{
    for (const QString &window : kls::FindIpcWindows(LookupWindowClass()))
        kls::IpcPostMessage(window, WmSysCommand, ScRestore, 0);
}

void TKlsTrkProCDDBForm::BtnStartManuClick()
{
    if (ProgListBox->currentRow() >= 0)
        StartProgram();
}

void TKlsTrkProCDDBForm::AutostartManuFreeDBTimerTimer()
{
    // A lookup program that is already open is brought back instead of starting a second one.
    if (LookupWindowExists()) {
        RestoreLookupWindows();
        return;
    }
    // The stored row can lie past the end when programs have been removed: with two programs left,
    // rows 0 and 1 are valid and a stored 2 falls back to the freedb module. If that is missing
    // too, nothing starts.
    if (FAutoStart >= 0 && FAutoStart < ProgListBox->count()) {
        ProgListBox->setCurrentRow(FAutoStart);
    } else {
        const auto found = ProgListBox->findItems(QStringLiteral("FREEDB"), Qt::MatchFixedString);
        if (found.isEmpty())
            return;
        ProgListBox->setCurrentItem(found.first());
    }
    StartProgram();
}

void TKlsTrkProCDDBForm::BtnNewQueryClick()
{
    RestoreLookupWindows();
}

// ---- the track list ----------------------------------------------------------------------------------

void TKlsTrkProCDDBForm::BtnUpClick()
{
    const int row = TracksCheckListBox->currentRow();
    if (row <= 0 || row >= TrackCount)
        return;
    // The whole entry moves, with its title, length and check mark; Renumber then gives out the
    // numbers by the new positions. RefreshDisplay keeps the row, not the track, so the last line
    // moves the selection along and repeated clicks carry the same track further up.
    std::swap(Tracks[row], Tracks[row - 1]);
    Renumber();
    MakeFileNames();
    RefreshDisplay();
    TracksCheckListBox->setCurrentRow(row - 1);
}

void TKlsTrkProCDDBForm::BtnDownClick()
{
    const int row = TracksCheckListBox->currentRow();
    // Also covers a list without a current row, which gives -1, and the last track, which has
    // nothing below it.
    if (row < 0 || row + 1 >= TrackCount)
        return;
    std::swap(Tracks[row], Tracks[row + 1]);
    Renumber();
    MakeFileNames();
    RefreshDisplay();
    TracksCheckListBox->setCurrentRow(row + 1);
}

void TKlsTrkProCDDBForm::BtnSelectAllClick()
{
    // Only entries below TrackCount are touched. The list is brought up to date by RefreshDisplay,
    // which reads the check marks from Tracks.
    for (int i = 0; i < TrackCount; ++i)
        Tracks[i].Selected = true;
    Renumber();
    MakeFileNames();
    RefreshDisplay();
}

void TKlsTrkProCDDBForm::BtnSelectNoneClick()
{
    for (int i = 0; i < TrackCount; ++i)
        Tracks[i].Selected = false;
    Renumber();
    MakeFileNames();
    RefreshDisplay();
}

void TKlsTrkProCDDBForm::BtnApplyClick()
{
    // The edited number goes back into the field the caller filled in, and has to be there before
    // accept ends the dialog. The tracks and texts need no copying, as they are already held in
    // the members.
    FirstTrackNumber = sedTrackOffset->value();
    accept();
}
