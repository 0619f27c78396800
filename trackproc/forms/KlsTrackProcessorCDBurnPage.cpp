/*
 * Builds and runs the CD burning controls on two pages of the track processor: drive, speed and
 * mode on the Prepare page, the burn button on the Done page. The controls are mirrored into the
 * form's session by StoreInSession and filled from it by ShowSession; a flag keeps the two from
 * feeding each other. Drives and speeds are asked from the burner program, and burning hands that
 * program a CD list file, either one the user has exported or a temporary one. A named list turns
 * stale when the tracks change, and the Prepare page then cannot be left until the list is written
 * again or dropped. For burning after a run, PrepareRun copies the same choices into the run.
 */
#include "trackproc/forms/KlsTrackProcessorCDBurnPage.h"

#include "editor/forms/WavEditor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"
#include "trackproc/forms/KlsTrackProcessorForm.h"
#include "trackproc/forms/KlsTrackProcessorPageControls.h"
#include "trackproc/core/KlsCDBurnerLink.h"
#include "trackproc/core/KlsTrackProcessorCDBurn.h"
#include "trackproc/core/KlsTrackProcessorMessages.h"
#include "trackproc/core/KlsTrackProcessorRun.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"
#include "wavedata/forms/dialogs/SaveDialogEx.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The combo boxes' Tag: 1 while the code fills them, so their change
// handlers stay quiet.
struct TFilling {
    QComboBox *Box;
    // The flag is a plain 0 or 1 without a count, so two of these must not be nested on the same
    // box: the inner one's end would let the handlers react again.
    explicit TFilling(QComboBox *B) : Box(B) { Box->setProperty("Tag", 1); }
    ~TFilling() { Box->setProperty("Tag", 0); }
};

// A box that was never filled has no such property; toInt then gives 0 and the change counts as
// the user's.
bool Filling(const QComboBox *Box) { return Box->property("Tag").toInt() == 1; }

} // namespace

// Both parts are built before ShowSession, which sets controls of the Prepare page and the list
// name on the Done page.
TTrackProcessorCDBurnPage::TTrackProcessorCDBurnPage(TTrackProcessorForm &Form) : QObject(&Form), FForm(Form)
{
    FTexts = new TTxtRscAdapter(this);
    FTexts->SetLanguage(GetProgramLanguage());
    FTexts->SetFileName(ProgramFolder() + QLatin1String(TrackProcessorTextFile));
    BuildPreparePart();
    BuildDonePart();
    ShowSession();
}

QString TTrackProcessorCDBurnPage::Text(const QString &Key) const { return FTexts->GetText(Key); }

// Falls back to type 0 when there is no editor or it has no configuration.
int TTrackProcessorCDBurnPage::BurnerTyp() const
{
    const TWavEditor *editor = FForm.Editor();
    return editor && editor->Cfg ? editor->Cfg->CDBurnTyp : 0;
}

// Creates the burn options with their defaults, puts them between the page's first item and the
// session buttons, and connects them. The handlers are connected last, so setting the defaults
// does not write to the session.
void TTrackProcessorCDBurnPage::BuildPreparePart()
{
    QWidget *page = FForm.Page(tpPrepare);
    auto *l = qobject_cast<QVBoxLayout *>(page->layout());
    if (!l)
        l = new QVBoxLayout(page);
    const auto named = [](QWidget *W, const char *Name) {
        W->setObjectName(QLatin1String(Name));
        return W;
    };
    cbCDBurn = new QCheckBox(Text(QStringLiteral("cbCDBurn")), page);
    named(cbCDBurn, "cbCDBurn");
    CDBurnConfigPanel = named(new QWidget(page), "CDBurnConfigPanel");
    auto *grid = new QGridLayout(CDBurnConfigPanel);
    grid->setContentsMargins(20, 0, 0, 0);
    cbxCDBurnDrive = new QComboBox(CDBurnConfigPanel);
    named(cbxCDBurnDrive, "cbxCDBurnDrive");
    cbxCDBurnDrive->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cbxCDBurnSpeed = new QComboBox(CDBurnConfigPanel);
    named(cbxCDBurnSpeed, "cbxCDBurnSpeed");
    const auto label = [this](const char *Key, QWidget *Buddy) {
        auto *lbl = new QLabel(Text(QLatin1String(Key)), CDBurnConfigPanel);
        lbl->setObjectName(QLatin1String(Key));
        lbl->setBuddy(Buddy);
        return lbl;
    };
    grid->addWidget(label("LabelCDBurnDrive", cbxCDBurnDrive), 0, 0);
    grid->addWidget(cbxCDBurnDrive, 0, 1, 1, 2);
    grid->addWidget(label("LabelCDBurnSpeed", cbxCDBurnSpeed), 1, 0);
    grid->addWidget(cbxCDBurnSpeed, 1, 1);
    // Radio buttons with the same parent exclude each other. The two pairs need a container each,
    // or choosing the simulation would clear the choice of track or disc at once.
    auto *modes = new QWidget(CDBurnConfigPanel);
    auto *modeBox = new QVBoxLayout(modes);
    modeBox->setContentsMargins(0, 0, 0, 0);
    rbCDBurnTrackAtOnce = new QRadioButton(Text(QStringLiteral("rbCDBurnTrackAtOnce")), modes);
    named(rbCDBurnTrackAtOnce, "rbCDBurnTrackAtOnce");
    rbCDBurnDiscAtOnce = new QRadioButton(Text(QStringLiteral("rbCDBurnDiscAtOnce")), modes);
    named(rbCDBurnDiscAtOnce, "rbCDBurnDiscAtOnce");
    rbCDBurnTrackAtOnce->setChecked(true);
    modeBox->addWidget(rbCDBurnTrackAtOnce);
    modeBox->addWidget(rbCDBurnDiscAtOnce);
    auto *kinds = new QWidget(CDBurnConfigPanel);
    auto *kindBox = new QVBoxLayout(kinds);
    kindBox->setContentsMargins(0, 0, 0, 0);
    rbCDBurnSimulation = new QRadioButton(Text(QStringLiteral("rbCDBurnSimulation")), kinds);
    named(rbCDBurnSimulation, "rbCDBurnSimulation");
    rbCdBurnBurn = new QRadioButton(Text(QStringLiteral("rbCdBurnBurn")), kinds);
    named(rbCdBurnBurn, "rbCdBurnBurn");
    rbCdBurnBurn->setChecked(true);
    kindBox->addWidget(rbCDBurnSimulation);
    kindBox->addWidget(rbCdBurnBurn);
    grid->addWidget(modes, 2, 0, 1, 2);
    grid->addWidget(kinds, 2, 2);
    cbCDBurnNoPause = new QCheckBox(Text(QStringLiteral("cbCDBurnNoPause")), CDBurnConfigPanel);
    named(cbCDBurnNoPause, "cbCDBurnNoPause");
    cbCDBurnAutoStart = new QCheckBox(Text(QStringLiteral("cbCDBurnAutoStart")), CDBurnConfigPanel);
    named(cbCDBurnAutoStart, "cbCDBurnAutoStart");
    cbCDBurnAutoStart->setChecked(true);
    grid->addWidget(cbCDBurnNoPause, 3, 0, 1, 3);
    grid->addWidget(cbCDBurnAutoStart, 4, 0, 1, 3);
    KCDFileNameLabel1 = new QLabel(CDBurnConfigPanel);
    named(KCDFileNameLabel1, "KCDFileNameLabel1");
    grid->addWidget(KCDFileNameLabel1, 5, 0, 1, 3);
    grid->setColumnStretch(3, 1);
    // Hidden until burning is switched on; cbCDBurnClick shows it.
    CDBurnConfigPanel->hide();
    auto *exports = new QHBoxLayout();
    BtnCDBurnExport = MakeTrackProcessorButton(page, "BtnCDBurnExport", Text(QStringLiteral("BtnCDBurnExport")), 100);
    BtnCDBurnExportAdd =
        MakeTrackProcessorButton(page, "BtnCDBurnExportAdd", Text(QStringLiteral("BtnCDBurnExportAdd")), 100);
    exports->addWidget(BtnCDBurnExport);
    exports->addWidget(BtnCDBurnExportAdd);
    exports->addStretch();
    // Above the session buttons.
    l->insertWidget(1, cbCDBurn);
    l->insertWidget(2, CDBurnConfigPanel);
    l->insertLayout(3, exports);
    // One handler serves both buttons; the argument tells a new list from adding to an existing
    // one.
    BtnCDBurnExport->OnClick = [this](QObject *) { BtnCDBurnExportClick(false); };
    BtnCDBurnExportAdd->OnClick = [this](QObject *) { BtnCDBurnExportClick(true); };

    // Connected to clicked, which setChecked does not emit. Code that ticks the box therefore has
    // to call cbCDBurnClick itself, as ShowSession does.
    connect(cbCDBurn, &QCheckBox::clicked, this, [this] { cbCDBurnClick(); });
    // A change by the user makes the new drive the wanted one. Its speeds are queried before the
    // session is stored, so that the speed stored belongs to this drive.
    connect(cbxCDBurnDrive, &QComboBox::currentIndexChanged, this, [this] {
        if (Filling(cbxCDBurnDrive))
            return;
        BurnDriveIndex = cbxCDBurnDrive->currentIndex();
        QueryBurnSpeeds();
        StoreInSession();
        FForm.MarkModified();
    });
    // Unlike the drive's handler this one also stores while the code fills the box, but only a
    // change by the user marks the session as modified.
    connect(cbxCDBurnSpeed, &QComboBox::currentIndexChanged, this, [this] {
        if (!Filling(cbxCDBurnSpeed))
            FForm.MarkModified();
        StoreInSession();
    });
    // Burning without pauses needs disc at once, so the other mode is blocked while the box is
    // ticked. Unticking makes it available again but leaves disc at once chosen.
    connect(cbCDBurnNoPause, &QCheckBox::toggled, this, [this](bool On) {
        if (On)
            rbCDBurnDiscAtOnce->setChecked(true);
        rbCDBurnTrackAtOnce->setEnabled(!On);
    });
    // One button of each radio pair is enough, because it toggles whenever its partner is chosen.
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{cbCDBurn, cbCDBurnNoPause, cbCDBurnAutoStart,
                                                                      rbCDBurnDiscAtOnce, rbCDBurnSimulation})
        connect(b, &QAbstractButton::toggled, this, [this] { StoreInSession(); });
}

void TTrackProcessorCDBurnPage::BuildDonePart()
{
    QWidget *page = FForm.Page(tpDone);
    auto *l = qobject_cast<QVBoxLayout *>(page->layout());
    if (!l)
        l = new QVBoxLayout(page);
    auto *panel = new QWidget(page);
    panel->setObjectName(QStringLiteral("DoneCDBurnPanel"));
    auto *box = new QVBoxLayout(panel);
    // The list's name runs 16 pixels narrower than the panel, the Burn
    // button stays centred under it whatever the panel's width.
    box->setContentsMargins(8, 8, 8, 8);
    KCDFileNameLabel2 = new QLabel(panel);
    KCDFileNameLabel2->setObjectName(QStringLiteral("KCDFileNameLabel2"));
    KCDFileNameLabel2->setAlignment(Qt::AlignCenter);
    BtnCDBurn = MakeTrackProcessorButton(panel, "BtnCDBurn", Text(QStringLiteral("BtnCDBurn")), 120);
    box->addWidget(KCDFileNameLabel2);
    box->addWidget(BtnCDBurn, 0, Qt::AlignHCenter);
    // Goes in before the page's last item. In an empty layout the index is -1, which Qt takes as
    // appending.
    l->insertWidget(l->count() - 1, panel);
    BtnCDBurn->OnClick = [this](QObject *) { BtnCDBurnClick(false); };
    // Without burning the Done page names no CD list.
    KCDFileNameLabel2->setVisible(false);
    BtnCDBurn->setVisible(false);
}

// The message comes from the track processor's shared texts, the caption from this page's own.
void TTrackProcessorCDBurnPage::Error(const QString &Key)
{
    kls::messageBox(TrackProcessorText(Key), Text(QStringLiteral("Error")), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, &FForm);
}

// Shows the list's name on both pages, or the word for temporary in brackets while no list has
// been named.
void TTrackProcessorCDBurnPage::ShowListName()
{
    const QString name = CDListFileName.isEmpty()
                             ? QStringLiteral("(") + Text(QStringLiteral("temporary")) + QStringLiteral(")")
                             : CDListFileName;
    KCDFileNameLabel1->setText(Text(QStringLiteral("CDBurnList")) + QStringLiteral(" = ") + name);
    KCDFileNameLabel2->setText(KCDFileNameLabel1->text());
}

// Follows the state of the burn box. Switching off also forgets a named CD list; switching on asks
// the burner program for its drives each time and chooses the wanted one again.
void TTrackProcessorCDBurnPage::cbCDBurnClick()
{
    const bool on = cbCDBurn->isChecked();
    CDBurnConfigPanel->setVisible(on);
    KCDFileNameLabel2->setVisible(on);
    BtnCDBurn->setVisible(on);
    if (!on) {
        // Without a named list there is nothing to forget here, so the session is not marked as
        // modified.
        if (!CDListFileName.isEmpty()) {
            KCDFileNameLabel1->clear();
            CDListFileName.clear();
            CDListDirty = false;
            StoreInSession();
            FForm.MarkModified();
        }
        return;
    }
    // Paints the tick at once, since the query below may take a while.
    cbCDBurn->repaint();
    std::optional<QStringList> drives;
    {
        // Clearing and filling the box moves its current index. Without the guard the handler
        // would take that as a choice and overwrite BurnDriveIndex before it is used to select the
        // wanted drive again.
        TFilling quiet(cbxCDBurnDrive);
        cbxCDBurnDrive->clear();
        drives = QueryCDBurner(BurnerTyp(), QStringLiteral("devicelist"));
        if (drives) {
            cbxCDBurnDrive->addItems(*drives);
            // If fewer drives are listed now than before, the wanted index may lie outside the
            // list; the box then stays on the entry it chose itself, and BurnDriveIndex is kept.
            if (BurnDriveIndex >= 0 && BurnDriveIndex < cbxCDBurnDrive->count())
                cbxCDBurnDrive->setCurrentIndex(BurnDriveIndex);
        }
    }
    // No value means that the query failed, which differs from a list without drives. The guard's
    // block has ended by now, so the message does not run with the handlers held back.
    if (!drives) {
        Error(QStringLiteral("ErrActivateCDBurn"));
        cbCDBurn->setChecked(false);
        CDBurnConfigPanel->hide();
    }
    ShowListName();
    QueryBurnSpeeds();
}

// Fills the speeds for the drive now shown and chooses the last line as the default. Callers that
// want another speed must call SelectBurnSpeed afterwards. With no drive or no answer the box is
// left empty and disabled.
void TTrackProcessorCDBurnPage::QueryBurnSpeeds()
{
    TFilling quiet(cbxCDBurnSpeed);
    cbxCDBurnSpeed->clear();
    if (cbxCDBurnDrive->currentIndex() >= 0) {
        const auto speeds = QueryCDBurner(BurnerTyp(), QStringLiteral("speedlist"),
                                          {QStringLiteral("-device"), cbxCDBurnDrive->currentText()});
        if (speeds)
            cbxCDBurnSpeed->addItems(*speeds);
    }
    if (cbxCDBurnSpeed->count() > 0)
        cbxCDBurnSpeed->setCurrentIndex(cbxCDBurnSpeed->count() - 1);
    cbxCDBurnSpeed->setEnabled(cbxCDBurnSpeed->count() > 0);
}

// Gives -1 when no speed is chosen, otherwise the number CDBurnSpeedOfLine reads from the chosen
// line.
int TTrackProcessorCDBurnPage::GetSelectedBurnSpeed() const
{
    return cbxCDBurnSpeed->currentIndex() < 0 ? -1 : CDBurnSpeedOfLine(cbxCDBurnSpeed->currentText());
}

// Chooses the line that SelectCDBurnSpeedIndex finds for N; with a negative index the present
// choice stays. The guard keeps this from marking the session as modified.
void TTrackProcessorCDBurnPage::SelectBurnSpeed(int N)
{
    QStringList lines;
    for (int i = 0; i < cbxCDBurnSpeed->count(); ++i)
        lines << cbxCDBurnSpeed->itemText(i);
    const int index = SelectCDBurnSpeedIndex(lines, N);
    if (index >= 0) {
        TFilling quiet(cbxCDBurnSpeed);
        cbxCDBurnSpeed->setCurrentIndex(index);
    }
}

// Gathers the state of the controls as the input for CDBurnArguments. ByRun tells a burn started
// by a finished run from one started with the button.
TCDBurnChoice TTrackProcessorCDBurnPage::Choice(bool ByRun) const
{
    TCDBurnChoice c;
    c.DriveLine = cbxCDBurnDrive->currentIndex() >= 0 ? cbxCDBurnDrive->currentText() : QString();
    c.NoPause = cbCDBurnNoPause->isChecked();
    c.DiscAtOnce = rbCDBurnDiscAtOnce->isChecked();
    c.Simulation = rbCDBurnSimulation->isChecked();
    c.Speed = GetSelectedBurnSpeed();
    c.AutoStart = cbCDBurnAutoStart->isChecked();
    // The box belongs to another part of the form and is found by its object name. If it is not
    // there, no shutdown is asked for.
    auto *shutdown = FForm.findChild<QCheckBox *>(QStringLiteral("cbShutDown"));
    c.Shutdown = shutdown && shutdown->isChecked();
    c.ByRun = ByRun;
    return c;
}

// Writes the session's tracks as a CD list and returns whether that worked. Only a list that is
// not temporary becomes the page's named list and counts as up to date; a failed write changes
// neither the name nor the dirty mark.
bool TTrackProcessorCDBurnPage::WriteCDList(const QString &FileName, bool Append, bool Temporary)
{
    TWavFileType fileType = TWavFileType::Riff;
    TWavFileFormat fileFormat = TWavFileFormat::PCM;
    const TTrackProcessorSession session = FForm.SessionForRun();
    // A track format without an entry among the output formats is treated as PCM in a WAV file.
    if (!TrackProcessorOutputFormat(session.TrackFormat, fileType, fileFormat))
        TrackProcessorOutputFormat(TTrackFormat::WavPcm, fileType, fileFormat);
    const bool written = WriteTrackProcessorCDList(
        session, fileType, FileName, Append, [this](QObject *, const QString &File, int &Action) {
            const auto answer = kls::messageBox(File + QStringLiteral("\n\n") +
                                                    Text(QStringLiteral("QueryFileAlreadyExistInList")),
                                                BtnCDBurnExportAdd->Caption(), kls::MsgButtons::YesNoCancel,
                                                kls::MsgIcon::Question, 0, &FForm);
            // The list writer expects a number: 6 for Yes, 7 for No and 2 for Cancel or any other
            // answer.
            Action = answer == kls::MsgResult::Yes ? 6 : answer == kls::MsgResult::No ? 7 : 2;
        });
    if (written && !Temporary) {
        // Compared before the name is taken over: writing the same list again leaves the session
        // unmodified.
        if (FileName != CDListFileName)
            FForm.MarkModified();
        CDListFileName = FileName;
        ShowListName();
        CDListDirty = false;
        StoreInSession();
    }
    return written;
}

// Burns the named list if there is one. Otherwise it writes the present tracks to a new temporary
// list and burns that.
void TTrackProcessorCDBurnPage::BtnCDBurnClick(bool ByRun)
{
    const QStringList arguments = CDBurnArguments(Choice(ByRun));
    if (!CDListFileName.isEmpty()) {
        RunCDBurner(BurnerTyp(), arguments, CDListFileName, true);
        return;
    }
    // The temporary list of the previous burn is removed only now and not right after RunCDBurner,
    // as the burner program may still need the file then.
    if (!TempCDListFileName.isEmpty())
        QFile::remove(TempCDListFileName);
    const TWavEditor *editor = FForm.Editor();
    TempCDListFileName = CreateTempCDListFile(editor && editor->Cfg ? editor->Cfg->TempPath : QString());
    if (TempCDListFileName.isEmpty())
        return;
    if (WriteCDList(TempCDListFileName, false, true))
        RunCDBurner(BurnerTyp(), arguments, TempCDListFileName, true);
}

// Both boxes must be ticked; without the automatic start, burning waits for the button on the Done
// page.
bool TTrackProcessorCDBurnPage::BurnsAfterRun() const
{
    return cbCDBurn->isChecked() && cbCDBurnAutoStart->isChecked();
}

// Asks whether the disc in the chosen drive suits the total length of the tracks. Returns true
// only for Ok; each other result is first shown with its own message.
bool TTrackProcessorCDBurnPage::CheckBurnDisc()
{
    const TTrackProcessorSession session = FForm.SessionForRun();
    const TWavEditor *editor = FForm.Editor();
    // Without a loaded recording the rate falls back to 44100 Hz, so the length can still be
    // worked out.
    const int rate = editor && editor->Wav ? editor->Wav->Frequency : 44100;
    // Files are read for their lengths; cuts of the recording count by their range.
    const int64_t length = TrackProcessorCDListLengthMs(session, rate, cbCDBurnNoPause->isChecked(),
                                                        session.FilesMode ? AudioFileLengthMs : nullptr);
    const QString drive = cbxCDBurnDrive->currentIndex() >= 0 ? cbxCDBurnDrive->currentText() : QString();
    const TCDBurnDiscCheck result = CheckCDBurnDisc(BurnerTyp(), drive, length);
    if (result == TCDBurnDiscCheck::Ok)
        return true;
    Error(CDBurnDiscCheckTextKey(result));
    return false;
}

void TTrackProcessorCDBurnPage::PrepareRun(TTrackProcessorRun &Run) const
{
    Run.CDBurn = BurnsAfterRun();
    Run.CDBurnTyp = BurnerTyp();
    Run.CDBurnArgs = CDBurnArguments(Choice(true));
    // Empty when no list has been named; the run then gets no list file from this page.
    Run.CDListFile = CDListFileName;
}

QStringList TTrackProcessorCDBurnPage::TargetFiles() const
{
    return TrackTargetFileNames(FForm.SessionForRun());
}

// Asks for a CD list file and writes the tracks to it. Append needs a file that exists and adds to
// it; otherwise a new list is written, with a question before an existing file is replaced.
void TTrackProcessorCDBurnPage::BtnCDBurnExportClick(bool Append)
{
    TVclxButton *button = Append ? BtnCDBurnExportAdd : BtnCDBurnExport;
    TSaveDialogEx dialog(&FForm);
    dialog.ClearUserPaths();
    if (const TWavEditor *editor = FForm.Editor(); editor && editor->Cfg) {
        dialog.AddUserPath(editor->Cfg->SavePath, FForm.Text(QStringLiteral("SynonymSavePath")));
        dialog.AddUserPath(editor->Cfg->LoadPath, FForm.Text(QStringLiteral("SynonymLoadPath")));
        dialog.AddUserPath(editor->Cfg->RecorderPath, FForm.Text(QStringLiteral("SynonymRecorderPath")));
    }
    dialog.SetPathHistoryAutoUpdate(true);
    dialog.SetPathHistorySize(10);
    dialog.SetTitle(button->Caption());
    dialog.SetDefaultExt(QStringLiteral("kcd"));
    dialog.SetFilter(QStringLiteral("Klarisonic Audio CD List (*.kcd)"));
    dialog.SetOptions(Append ? TFileDialogEx::ofPathMustExist | TFileDialogEx::ofFileMustExist
                             : TFileDialogEx::ofOverwritePrompt | TFileDialogEx::ofPathMustExist);
    // The named list's folder, else where the dialog was last; else the
    // folder remembered for CD lists, else the target folder.
    QString folder = !CDListFileName.isEmpty() ? QFileInfo(CDListFileName).absolutePath()
                     : !FExportFileName.isEmpty() ? QFileInfo(FExportFileName).absolutePath()
                                                  : QString();
    QStringList history;
    // With a folder already found only the history is read. ReadDialogPath would also put the
    // remembered folder in place of it.
    if (!folder.isEmpty())
        ReadPathHistory(history);
    else
        ReadDialogPath(QStringLiteral("TrkProCDBurn"), &history, folder);
    if (folder.isEmpty())
        folder = FForm.Session.TargetDir;
    dialog.PathHistory() = history;
    dialog.SetInitialDir(folder);
    dialog.SetFileName(CDListFileName.isEmpty() ? QString() : QFileInfo(CDListFileName).fileName());
    if (!dialog.Execute())
        return;
    QString file = dialog.FileName();
    if (file.isEmpty())
        return;
    // Kept even if writing fails later, so that the next dialog opens in the same folder while no
    // list is named.
    FExportFileName = file;
    WriteDialogPath(QStringLiteral("TrkProCDBurn"), file, &dialog.PathHistory());
    // Only a name without any extension is completed: "mix" becomes "mix.kcd", while "mix.v2"
    // stays because "v2" counts as its extension.
    if (!Append && QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".kcd");
    if (Append && !QFileInfo::exists(file))
        return;
    WriteCDList(file, Append, false);
}

// A temporary list cannot go stale, as BtnCDBurnClick writes it anew for each burn. Only a named
// one is marked.
void TTrackProcessorCDBurnPage::TracksChanged()
{
    if (!CDListFileName.isEmpty())
        CDListDirty = true;
}

// Returns false, after a message, while the named list no longer matches the tracks. The mark goes
// away when the list is written again, when burning is switched off or when a session is shown.
bool TTrackProcessorCDBurnPage::LeavePreparePage()
{
    if (!CDListDirty)
        return true;
    kls::messageBox(CDListFileName + QStringLiteral("\n\n") + Text(QStringLiteral("MsgKCDFileMustRecreate")),
                    FForm.windowTitle(), kls::MsgButtons::Ok, kls::MsgIcon::Warning, 0, &FForm);
    return false;
}

// Copies the controls into the form's session. While ShowSession runs this does nothing; otherwise
// the first control set there would write the old state of all the others over the session being
// shown.
void TTrackProcessorCDBurnPage::StoreInSession()
{
    if (FShowingSession)
        return;
    TTrackProcessorSession &s = FForm.Session;
    s.KCDFile = CDListFileName;
    s.KCDDriveIndex = BurnDriveIndex;
    s.KCDBurn = cbCDBurn->isChecked();
    s.KCDDiskAtOnce = rbCDBurnDiscAtOnce->isChecked();
    s.KCDNoPause = cbCDBurnNoPause->isChecked();
    s.KCDSimulation = rbCDBurnSimulation->isChecked();
    s.KCDAutoStart = cbCDBurnAutoStart->isChecked();
    // Without a speed list the wanted speed stays as the session gave it.
    if (cbxCDBurnSpeed->count() > 0)
        s.KCDSpeed = GetSelectedBurnSpeed();
}

// Sets the controls from the session. The order matters: drive first, then its speeds, then the
// wanted speed, since QueryBurnSpeeds always ends on the last line.
void TTrackProcessorCDBurnPage::ShowSession()
{
    const TTrackProcessorSession s = FForm.Session;
    FShowingSession = true;
    CDListFileName = s.KCDFile;
    CDListDirty = false;
    BurnDriveIndex = s.KCDDriveIndex;
    // The burner program is asked for its drives only when the tick changes. setChecked does not
    // emit clicked, so the handler is called by hand.
    if (cbCDBurn->isChecked() != s.KCDBurn) {
        cbCDBurn->setChecked(s.KCDBurn);
        cbCDBurnClick();
    } else {
        // The lists stay; the session's drive is chosen in them.
        if (s.KCDBurn && BurnDriveIndex >= 0 && BurnDriveIndex < cbxCDBurnDrive->count()
            && BurnDriveIndex != cbxCDBurnDrive->currentIndex()) {
            {
                TFilling quiet(cbxCDBurnDrive);
                cbxCDBurnDrive->setCurrentIndex(BurnDriveIndex);
            }
            QueryBurnSpeeds();
        }
        ShowListName();
    }
    // No pause implies disc at once, even if the session says otherwise: with KCDDiskAtOnce false
    // and KCDNoPause true, disc at once is chosen.
    if (s.KCDDiskAtOnce || s.KCDNoPause)
        rbCDBurnDiscAtOnce->setChecked(true);
    else
        rbCDBurnTrackAtOnce->setChecked(true);
    cbCDBurnNoPause->setChecked(s.KCDNoPause);
    (s.KCDSimulation ? rbCDBurnSimulation : rbCdBurnBurn)->setChecked(true);
    cbCDBurnAutoStart->setChecked(s.KCDAutoStart);
    SelectBurnSpeed(s.KCDSpeed);
    FShowingSession = false;
    // Writes back what the controls now show, so that settings adjusted above, such as disc at
    // once, match in the session. It has to follow the reset of FShowingSession, or it would do
    // nothing.
    StoreInSession();
}

// Adds the burner's name to the caption of the burn box; type 1 takes the text "cbCDBurnTyp1".
// Other types than 0 and 1 leave the plain caption.
void TTrackProcessorCDBurnPage::ShowBurner(int Typ)
{
    QString caption = Text(QStringLiteral("cbCDBurn"));
    if (Typ == 0 || Typ == 1)
        caption += QStringLiteral("   ") + Text(QStringLiteral("cbCDBurnTyp") + QString::number(Typ));
    cbCDBurn->setText(caption);
}
