/*
 * Runs the track processing from the wizard window and builds the controls of its Prepare, Ready,
 * Process and Done pages. START leads to RunProcessing, which checks the settings, builds a run
 * from a copy of the session and calls it on this same thread. The run reports through the events
 * object, and that handles the window's messages between reports, so button handlers here execute
 * while RunProcessing is still on the stack. They steer the run through shared state: the form's
 * StopRequested flag, the Pause button, the pointer to the current run and the filter window.
 * Afterwards the Done page is shown, with an optional shutdown count-down.
 */
#include "trackproc/forms/KlsTrackProcessorProcessPage.h"

#include "trackproc/forms/KlsTrackProcessorCDBurnPage.h"
#include "trackproc/forms/KlsTrackProcessorExportSongList.h"
#include "trackproc/forms/KlsTrackProcessorForm.h"
#include "trackproc/forms/KlsTrackProcessorHelp.h"
#include "trackproc/forms/KlsTrackProcessorPageControls.h"
#include "trackproc/forms/KlsTrackProcessorPreprocessPage.h"
#include "trackproc/forms/KlsTrackProcessorSessionListPage.h"
#include "trackproc/core/KlsTrackProcessorMessages.h"
#include "trackproc/core/KlsTrackProcessorSongListExport.h"
#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorPreprocess.h"
#include "trackproc/core/KlsTrackProcessorRun.h"
#include "trackproc/core/KlsTrackProcessorSession.h"

#include "editor/forms/WavEditor.h"
#include "filters/forms/framework/KlsFilter.h"
#include "filters/forms/framework/KlsFilterForm.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/config/KlsEndSignal.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/ui/ChkMsgBox.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

// What the run reports, shown on the window; while it waits for the next
// report the window's own events are handled, so START (to stop) and Pause
// answer during the run.
class TTrackProcessorWindowRunEvents : public TTrackProcessorRunEvents {
public:
    TTrackProcessorWindowRunEvents(TTrackProcessorProcessPage &Page, TTrackProcessorForm &Form)
        : FPage(Page), FForm(Form)
    {
        // Pump reads elapsed() on its first call, and a QElapsedTimer has no defined elapsed time
        // until it is started.
        FPump.start();
    }
    void StatusLine(const QString &Line) override
    {
        FForm.StatusMemo->appendPlainText(Line);
        // A status line is shown at once, whatever the time since the last pump, because the work
        // it announces may take long before the next report. Percentages come in quick succession
        // and take the throttled way.
        Pump(true);
    }
    void TrackStep(const QString &Text) override { FForm.SetTopLabel(1, Text); }
    void Progress(int Percent) override
    {
        FPage.SetProgress(Percent);
        Pump(false);
    }
    void Idle() override { Pump(false); }
    // Read from the button at each call, so pressing it in mid-run changes the answer for what
    // follows.
    bool StepWindows() const override { return FPage.BtnShowFilterWindows->Down(); }
    void StepStarted(const QString &Caption) override
    {
        // The window is created by the first step and lives until StepEnded. A further StepStarted
        // before that reuses it with a new caption and an empty bar; a cancel already pressed is
        // not cleared here but by StepResetCanceled.
        if (!FStepForm) {
            FStepForm = std::make_unique<TProgressBarForm>();
            FStepForm->setObjectName(QStringLiteral("StepProgressForm"));
        }
        FStepForm->SetCaption(Caption);
        FStepForm->SetProgress(0);
        FStepForm->show();
        Pump(true);
    }
    void StepProgress(int Percent) override
    {
        if (FStepForm)
            FStepForm->SetProgress(Percent);
        Pump(false);
    }
    // Without a step window there is nothing to cancel, so the answer is false.
    bool StepCanceled() override { return FStepForm && FStepForm->Canceled(); }
    void StepResetCanceled() override
    {
        if (FStepForm)
            FStepForm->ResetCanceled();
    }
    void StepEnded() override { FStepForm.reset(); }
    void TrackStarted(int Index) override
    {
        // The run counts tracks from 0, the form's list from 1: index 0 selects track 1. The
        // OnTrackStarted hook below still gets the run's own index.
        const int n = Index + 1;
        FForm.SelectTrack(n);
        if (!FForm.FilesMode)
            FForm.ShowTrackRangeInEditor(n);
        if (FPage.OnTrackStarted)
            FPage.OnTrackStarted(Index);
        Pump(true);
    }
    void FilterStarted(const QString &Id, const QString &Text, int32_t Frames) override
    {
        // Neither this nor FilterProgress handles window messages; clicks wait for the next report
        // that pumps.
        FPage.FilterStarted(Id, Text, Frames);
    }
    void FilterProgress(int32_t Position) override { FPage.FilterProgress(Position); }
    void FilterEnded() override { FPage.FilterEnded(); }
    bool AskYesNo(const QString &Text) override
    {
        // A hook set on the page answers in place of the box, so no window opens then.
        if (FPage.AskYesNo)
            return FPage.AskYesNo(Text);
        return kls::messageBox(Text, FForm.windowTitle(), kls::MsgButtons::YesNo, kls::MsgIcon::Question, 0, &FForm)
               == kls::MsgResult::Yes;
    }
    // Asked with false, so that an unusable plug-in gives a plain no here and not a message box in
    // the middle of the run.
    bool HasPreprocessWindows() const override { return FPreprocess && FPreprocess->PluginUsable(false); }
    QString EqualizationName() const override
    {
        return FPreprocess ? FPreprocess->cbxEqualization->currentText() : QString();
    }
    // Not owned and possibly null. RunProcessing sets it before the run is built; without it there
    // are no pre-processing windows and the equalisation name is empty.
    TTrackProcessorPreprocessPage *FPreprocess = nullptr;

private:
    // Handles the window's events at most every 40 ms, and waits here while
    // Pause is down.
    void Pump(bool Now)
    {
        // With reports every 10 ms, those at 10, 20 and 30 ms return here and the one at 40 ms is
        // handled. Handling messages on each report would slow the run down.
        if (!Now && FPump.elapsed() < 40)
            return;
        // Restarted before the messages are handled, so the time spent in their handlers counts
        // towards the next 40 ms.
        FPump.restart();
        QApplication::processEvents();
        // The window's Cancel and close ask the run to stop through the
        // window's flag.
        if (FForm.StopRequested)
            FPage.StopProcessing();
        // Pause going up or a stop request ends the wait. The clicks that do so arrive only
        // through the processEvents in this loop; the sleep keeps the waiting from occupying a
        // processor core. A stop has already released Pause in StopProcessing, so a stopped run
        // does not get stuck here.
        while (FPage.BtnPause->Down() && FPage.Running() && !FForm.StopRequested) {
            QThread::msleep(20);
            QApplication::processEvents();
        }
    }
    TTrackProcessorProcessPage &FPage;
    TTrackProcessorForm &FForm;
    QElapsedTimer FPump;
    // Null between steps. Resetting it destroys the window, which also takes it off the screen.
    std::unique_ptr<TProgressBarForm> FStepForm;
};

// The form is the parent and deletes this object with itself. Preprocess may be null, and each use
// of it tests for that.
TTrackProcessorProcessPage::TTrackProcessorProcessPage(TTrackProcessorForm &Form,
                                                       TTrackProcessorPreprocessPage *Preprocess)
    : QObject(&Form), FForm(Form), FPreprocess(Preprocess)
{
    // The texts have to be loaded before the Build methods below, which take their captions from
    // Text().
    FTexts = new TTxtRscAdapter(this);
    FTexts->SetLanguage(GetProgramLanguage());
    FTexts->SetFileName(ProgramFolder() + QLatin1String(TrackProcessorTextFile));
    BuildPreparePage();
    BuildReadyPage();
    BuildProcessControls();
    BuildDonePage();
    Form.OnStartProcessing = [this] { BtnProcessClick(); };
}

TTrackProcessorProcessPage::~TTrackProcessorProcessPage()
{
    // A filter window belongs to this object from ShowFilterWindow until HideFilterWindow clears
    // the pointer, so one that is still open goes here. Deleting null does nothing.
    delete CurrentFilter;
}

QString TTrackProcessorProcessPage::Text(const QString &Key) const
{
    return FTexts->GetText(Key);
}

// Icon 2 is a question, 3 a warning and any other value an error; Buttons other than BoxYesNo give
// a plain OK. The result is the number of a kls::MsgResult, so callers compare it with
// int(kls::MsgResult::Yes).
int TTrackProcessorProcessPage::ShowMessage(const QString &Message, int Buttons, int Icon)
{
    const auto icon = Icon == 2 ? kls::MsgIcon::Question : Icon == 3 ? kls::MsgIcon::Warning : kls::MsgIcon::Error;
    const auto buttons = Buttons == BoxYesNo ? kls::MsgButtons::YesNo : kls::MsgButtons::Ok;
    return int(kls::messageBox(Message, FForm.windowTitle(), buttons, icon, 0, &FForm));
}

// ---- pages ------------------------------------------------------------------------------------------

void TTrackProcessorProcessPage::BuildPreparePage()
{
    QWidget *page = FForm.Page(tpPrepare);
    auto *l = qobject_cast<QVBoxLayout *>(page->layout());
    if (!l)
        l = new QVBoxLayout(page);
    BtnSaveSession = MakeTrackProcessorButton(page, "BtnSaveSession", Text(QStringLiteral("BtnSaveSession")), 100);
    cbUseParamsAsDefault = new QCheckBox(Text(QStringLiteral("cbUseParamsAsDefault")), page);
    cbUseParamsAsDefault->setObjectName(QStringLiteral("cbUseParamsAsDefault"));
    BtnSongListExport =
        MakeTrackProcessorButton(page, "BtnSongListExport", Text(QStringLiteral("BtnSongListExport")), 100);
    BtnSaveDefaults = MakeTrackProcessorButton(page, "BtnSaveDefaults", Text(QStringLiteral("BtnSaveDefaults")), 100);
    BtnResetDefaults =
        MakeTrackProcessorButton(page, "BtnResetDefaults", Text(QStringLiteral("BtnResetDefaults")), 100);
    auto *row = new QHBoxLayout();
    row->addWidget(BtnSaveSession);
    row->addWidget(BtnSongListExport);
    row->addStretch();
    // Inserting at count() - 1 puts the row above the layout's last item, which stays at the
    // bottom. With one item there, this row gets index 0, the check box 1 and the defaults row 2,
    // so the order of the calls is the order on the page.
    l->insertLayout(l->count() - 1, row);
    l->insertWidget(l->count() - 1, cbUseParamsAsDefault);
    auto *defaults = new QHBoxLayout();
    defaults->addWidget(BtnSaveDefaults);
    defaults->addWidget(BtnResetDefaults);
    defaults->addStretch();
    l->insertLayout(l->count() - 1, defaults);
    BtnSongListExport->OnClick = [this](QObject *) { BtnSongListExportClick(); };
    BtnSaveDefaults->OnClick = [this](QObject *) { BtnSaveDefaultsClick(); };
    BtnResetDefaults->OnClick = [this](QObject *) { BtnResetDefaultsClick(); };
    BtnSaveSession->OnClick = [this](QObject *) {
        // The session file is written by the session code behind the hook.
        if (FForm.OnSaveSession)
            BtnSaveSession->setProperty("Tag", FForm.OnSaveSession() ? 1 : 0);
    };
    // Read by the options code when the session starts and when Next
    // leaves this page.
    {
        TIniFile ini(CfgIniFileName());
        cbUseParamsAsDefault->setChecked(TrackProcessorUseAsDefault(ini));
    }
}

void TTrackProcessorProcessPage::BuildReadyPage()
{
    QWidget *page = FForm.Page(tpReadyForStart);
    auto *l = qobject_cast<QVBoxLayout *>(page->layout());
    if (!l)
        l = new QVBoxLayout(page);
    TargetFilesMemo = new QPlainTextEdit(page);
    TargetFilesMemo->setObjectName(QStringLiteral("TargetFilesMemo"));
    TargetFilesMemo->setReadOnly(true);
    TargetFilesMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    l->insertWidget(l->count() - 1, TargetFilesMemo, 1);
}

void TTrackProcessorProcessPage::BuildProcessControls()
{
    QWidget *page = FForm.Page(tpProcess);
    auto *grid = qobject_cast<QGridLayout *>(page->layout());
    ProcessPanel = new QWidget(page);
    ProcessPanel->setObjectName(QStringLiteral("ProcessPanel"));
    auto *l = new QVBoxLayout(ProcessPanel);
    l->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout();
    BtnPause = MakeTrackProcessorButton(ProcessPanel, "BtnPause", Text(QStringLiteral("BtnPause")), 100);
    cbLogFile = new QCheckBox(Text(QStringLiteral("cbLogFile")), ProcessPanel);
    cbLogFile->setObjectName(QStringLiteral("cbLogFile"));
    cbShutDown = new QCheckBox(Text(QStringLiteral("cbShutDown")), ProcessPanel);
    cbShutDown->setObjectName(QStringLiteral("cbShutDown"));
    row->addWidget(BtnPause);
    BtnShowFilterWindows = MakeTrackProcessorButton(ProcessPanel, "BtnShowFilterWindows",
                                                    Text(QStringLiteral("BtnShowFilterWindows")), 100);
    // The three latching buttons have group numbers of their own (START 91, Pause 92, this one
    // 93), so pressing one does not release another. AllowAllUp lets a second click raise the
    // button again.
    BtnShowFilterWindows->SetGroupIndex(93);
    BtnShowFilterWindows->SetAllowAllUp(true);
    BtnShowFilterWindows->OnClick = [this](QObject *) { BtnShowFilterWindowsClick(); };
    row->addWidget(BtnShowFilterWindows);
    ProcessFilterPositionTimer = new QTimer(this);
    // The handler stops the timer at its first tick, so each start from ShowFilterWindow gives one
    // call about a third of a second later.
    ProcessFilterPositionTimer->setInterval(330);
    connect(ProcessFilterPositionTimer, &QTimer::timeout, this, [this] { ProcessFilterPositionTimerTimer(); });
    row->addStretch();
    l->addLayout(row);
    // The boxes below the buttons: side by side they would need more than
    // a small editor's width.
    auto *boxes = new QHBoxLayout();
    boxes->addWidget(cbLogFile);
    boxes->addWidget(cbShutDown);
    boxes->addStretch();
    l->addLayout(boxes);
    ProGauge = new QProgressBar(ProcessPanel);
    ProGauge->setObjectName(QStringLiteral("ProGauge"));
    ProGauge->setRange(0, 100);
    ProGauge->setValue(0);
    l->addWidget(ProGauge);
    if (grid) {
        // Row 2 takes the panel at its natural height and row 3 the spare space, because
        // PageChanged puts the status memo into row 3. The two numbers have to stay in step.
        grid->addWidget(ProcessPanel, 2, 0, 1, 2);
        grid->setRowStretch(2, 0);
        grid->setRowStretch(3, 1);
    }
    // The From and To boxes say what they are.
    if (grid) {
        for (auto [spin, key] : {std::pair{FForm.sedFromTrack, "LabelFromTrack"}, std::pair{FForm.sedToTrack, "LabelToTrack"}}) {
            auto *label = new QLabel(Text(QLatin1String(key)), page);
            label->setObjectName(QLatin1String(key));
            auto *box = new QHBoxLayout();
            // The spin edit gives up its cell before the box with label and spin edit takes the
            // same place: column 0 for From, column 1 for To.
            grid->removeWidget(spin);
            box->addWidget(label);
            box->addWidget(spin, 1);
            grid->addLayout(box, 0, spin == FForm.sedFromTrack ? 0 : 1);
        }
    }
    // START and Pause latch: down while a run goes, or while it waits.
    for (TVclxButton *b : {FForm.BtnStart, BtnPause}) {
        b->SetGroupIndex(b == BtnPause ? 92 : 91);
        b->SetAllowAllUp(true);
    }
    BtnPause->OnClick = [this](QObject *) { BtnPauseClick(); };
    FForm.sedFromTrack->OnChange = [this](QObject *) { sedFromTrackChange(); };
    // Both boxes share one handler, since it compares the two values and a change of either can
    // make the range valid or empty.
    FForm.sedToTrack->OnChange = [this](QObject *) { sedFromTrackChange(); };
}

void TTrackProcessorProcessPage::BuildDonePage()
{
    QWidget *page = FForm.Page(tpDone);
    auto *l = qobject_cast<QVBoxLayout *>(page->layout());
    if (!l)
        l = new QVBoxLayout(page);
    // The panel holds two labels that take turns: the result of the run, and the red count-down
    // that ShutdownCountdown shows in its place.
    DonePanel = new QWidget(page);
    DonePanel->setObjectName(QStringLiteral("DonePanel"));
    auto *done = new QVBoxLayout(DonePanel);
    DoneLabel = new QLabel(DonePanel);
    DoneLabel->setObjectName(QStringLiteral("DoneLabel"));
    QFont big = DoneLabel->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    DoneLabel->setFont(big);
    DoneLabel->setAlignment(Qt::AlignCenter);
    done->addWidget(DoneLabel, 1);
    ShutdownLabel = new QLabel(DonePanel);
    ShutdownLabel->setObjectName(QStringLiteral("ShutdownLabel"));
    QFont red = ShutdownLabel->font();
    red.setPixelSize(20);
    red.setBold(true);
    ShutdownLabel->setFont(red);
    ShutdownLabel->setWordWrap(true);
    ShutdownLabel->setAlignment(Qt::AlignCenter);
    ShutdownLabel->setAutoFillBackground(true);
    QPalette pal = ShutdownLabel->palette();
    pal.setColor(QPalette::Window, Qt::red);
    pal.setColor(QPalette::WindowText, Qt::white);
    ShutdownLabel->setPalette(pal);
    ShutdownLabel->hide();
    // A QLabel has no click signal, so the press that cancels the count-down is caught in
    // eventFilter.
    ShutdownLabel->installEventFilter(this);
    done->addWidget(ShutdownLabel, 1);
    l->insertWidget(l->count() - 1, DonePanel, 1);
    DoneBottomPanel = new QWidget(page);
    DoneBottomPanel->setObjectName(QStringLiteral("DoneBottomPanel"));
    auto *bottom = new QHBoxLayout(DoneBottomPanel);
    BtnClose = MakeTrackProcessorButton(DoneBottomPanel, "BtnClose", Text(QStringLiteral("BtnClose")), 100);
    bottom->addStretch();
    bottom->addWidget(BtnClose);
    bottom->addStretch();
    l->insertWidget(l->count() - 1, DoneBottomPanel);
    BtnClose->OnClick = [this](QObject *) { BtnCloseClick(); };
}

bool TTrackProcessorProcessPage::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == ShutdownLabel && Event->type() == QEvent::MouseButtonPress) {
        // Only a flag is set; the count-down polls it and ends itself. ShutdownCountdown clears it
        // at its start, so an earlier press has no effect. Returning true keeps the press from the
        // label.
        FStopCountdown = true;
        return true;
    }
    return QObject::eventFilter(Watched, Event);
}

// One status memo serves several pages and moves to the one being shown, keeping its text. At is
// the row when the page has a grid, and the position among the items when it has a box layout.
void TTrackProcessorProcessPage::PlaceStatusMemo(QWidget *Page, int At)
{
    if (FForm.StatusMemo->parentWidget() == Page)
        return;
    if (auto *grid = qobject_cast<QGridLayout *>(Page->layout()))
        grid->addWidget(FForm.StatusMemo, At, 0, 1, 2);
    else if (auto *box = qobject_cast<QBoxLayout *>(Page->layout()))
        box->insertWidget(At, FForm.StatusMemo, 1);
    // Qt hides a widget when its parent changes, so it has to be shown again after the move.
    FForm.StatusMemo->show();
}

// Brings a page up to date when it comes into view. The target list is rebuilt on each visit,
// because settings on other pages can change the names, and the Process page checks anew whether
// START may be pressed.
void TTrackProcessorProcessPage::PageChanged(int Page)
{
    switch (Page) {
    case tpWelcome: PlaceStatusMemo(FForm.Page(tpWelcome), 0); break;
    case tpProcess:
        // The status lines belong to the run once a session has started;
        // before the first run they say what START does.
        PlaceStatusMemo(FForm.Page(tpProcess), 3);
        if (FForm.StatusMemo->toPlainText() == FForm.StartHint())
            FForm.StatusMemo->setPlainText(FForm.Text(QStringLiteral("HintStartRun1")) + QLatin1Char('\n')
                                           + FForm.Text(QStringLiteral("HintStartRun2")));
        sedFromTrackChange();
        break;
    case tpReadyForStart: FillTargetFiles(); break;
    default: break;
    }
}

QStringList TTrackProcessorProcessPage::TargetFileNames() const
{
    // Built from the same session record that RunProcessing gives to the run, so list and run
    // start from the same settings.
    return TrackTargetFileNames(FForm.SessionForRun());
}

void TTrackProcessorProcessPage::FillTargetFiles()
{
    QStringList lines = TargetFileNames();
    // The first name gets the prefix "0001 ", the twelfth "0012 ". The name is joined on after
    // arg() has done its work, so a file name that contains %1 is not altered.
    for (int i = 0; i < lines.size(); ++i)
        lines[i] = QStringLiteral("%1 ").arg(i + 1, 4, 10, QLatin1Char('0')) + lines[i];
    TargetFilesMemo->setPlainText(lines.join(QLatin1Char('\n')));
}

// ---- Prepare: song list and defaults ------------------------------------------------------------------

void TTrackProcessorProcessPage::BtnSongListExportClick()
{
    QString name;
    bool newList = false, append = true;
    // The hook stands in for the dialog, and its false means the same as Cancel there.
    if (ChooseSongList) {
        if (!ChooseSongList(name, newList, append))
            return;
    } else {
        TTrackProcessorExportSongListForm chooser(FForm.window());
        if (chooser.exec() != QDialog::Accepted)
            return;
        name = chooser.ListName;
        newList = chooser.NewList;
        append = chooser.rbAdd->isChecked();
    }
    if (name.isEmpty())
        return;
    // The fourth argument is true only when an existing list was chosen without adding to it; a
    // new list or an appended one gives false.
    ExportTrackProcessorSongList(CfgListFileName(), name, TargetFileNames(), !append && !newList,
                                 [this, &name](const QString &File) {
                                     const kls::MsgResult answer = kls::messageBox(
                                         name + QStringLiteral("\n\n") + File + QStringLiteral("\n\n")
                                             + Text(QStringLiteral("QueryFileAlreadyExistInList")),
                                         BtnSongListExport->Caption(), kls::MsgButtons::YesNoCancel,
                                         kls::MsgIcon::Question, 0, &FForm);
                                     // The export code expects the answer as a number: 6 for Yes,
                                     // 7 for No, and 2 for Cancel or a closed box.
                                     return answer == kls::MsgResult::Yes ? 6 : answer == kls::MsgResult::No ? 7 : 2;
                                 });
}

// Gathers the defaults from three places: the session record, the controls on the pages, and the
// tracks. The level settings come from the selected track, but the filter chain from the first
// one. It returns false when no track is selected, and by then the session, scan and check box
// values have already been written to O, so a false result does not mean O is unchanged.
bool TTrackProcessorProcessPage::OptionsFromWindow(TTrackProcessorOptions &O) const
{
    const TTrackProcessorSession &s = FForm.Session;
    O.FileFormat = s.TrackFormat;
    O.ResampleFrequency = s.ResampleFrequency;
    O.ResampleBits = s.ResampleBits;
    O.ResampleStereo = s.ResampleStereo;
    O.Resample = s.Resample;
    O.TrackStartNr = FForm.sedTrackStartNr->Value();
    O.TrackPrefix = FForm.edTrackPrefix->text().trimmed();
    O.SongInfoSyncID3v1v2 = s.SongInfoSyncID3v1v2;
    O.SongInfoTrackEnum = s.SongInfoTrackEnum;
    O.UseOutputFormat = s.UseOutputFormat;
    O.UseSameSettingsForAllTracks = s.UseSameSettingsForAllTracks;
    O.TrackFileMode = s.TrackFileMode;
    O.LogFile = cbLogFile->isChecked();
    O.Shutdown = cbShutDown->isChecked();
    O.KCDDriveIndex = s.KCDDriveIndex;
    O.KCDBurn = s.KCDBurn;
    O.KCDSimulation = s.KCDSimulation;
    O.KCDDiskAtOnce = s.KCDDiskAtOnce;
    O.KCDNoPause = s.KCDNoPause;
    O.KCDAutoStart = s.KCDAutoStart;
    O.KCDSpeed = s.KCDSpeed;
    O.ScanPause = FForm.sedPause->Value();
    O.ScanMinTrackLen = FForm.sedMinTrackLen->Value();
    O.ScanTriggerDB = FForm.sedTrigger->Value();
    O.ScanTriggerAuto = FForm.cbTriggerLevelAuto->isChecked();
    const int selected = FForm.GetSelectedTrack();
    const TTrackProcessorTrack *t = FForm.Track(selected);
    const TTrackProcessorTrack *first = FForm.Track(1);
    if (selected < 1 || !t || !first)
        return false;
    O.UseFilters = t->UseFilters;
    O.StartVolume = t->StartVolume;
    O.FinalVolume = t->FinalVolume;
    O.StartScale = t->StartScale;
    O.FinalScale = t->FinalScale;
    O.MeanScale = t->MeanScale;
    O.MaintainStereoRatio = t->MaintainStereoRatio;
    O.HumanScale = t->HumanScale;
    O.NumFilter = std::min(int(first->Filters.size()), TrackProcessorMaxFilters);
    // Runs over the unused slots too and empties them, or names from earlier defaults would stay
    // behind a shorter chain. With two filters, slots 0 and 1 are filled and the rest get empty
    // names and a repeat count of 1. A chain longer than the maximum is cut.
    for (int i = 0; i < TrackProcessorMaxFilters; ++i) {
        const bool used = i < O.NumFilter;
        O.Filters[size_t(i)] = used ? first->Filters[size_t(i)].Name : QString();
        O.FilterUserProfiles[size_t(i)] = used ? first->Filters[size_t(i)].UserProfile : QString();
        O.FilterNumTimes[size_t(i)] = used ? first->Filters[size_t(i)].NumTimes : 1;
    }
    return true;
}

void TTrackProcessorProcessPage::BtnSaveDefaultsClick()
{
    // The options are stored through the callback, which fills the record; the pre-processing
    // settings are not part of it and follow separately in their own section. LeavePreparePage
    // also calls this method, without any question to the user.
    ReadWriteTrackProcessorOptions([this](TTrackProcessorOptions &O) { return OptionsFromWindow(O); }, false);
    TIniFile ini(CfgIniFileName());
    WritePreprocessOptions(ini, TrackProcessorPreprocessSection(), FForm.Session.Preprocess);
    ini.UpdateFile();
}

void TTrackProcessorProcessPage::BtnResetDefaultsClick()
{
    if (kls::messageBox(Text(QStringLiteral("AskResetDefaults")), BtnResetDefaults->Caption(), kls::MsgButtons::YesNo,
                        kls::MsgIcon::Question, 0, &FForm)
        != kls::MsgResult::Yes)
        return;
    // Here the call has no callback and true as its last argument, the reverse of saving. The
    // order below matters: the session's pre-processing record is reset first, then shown on its
    // page, and the form applies its options last.
    ReadWriteTrackProcessorOptions({}, true);
    {
        TIniFile ini(CfgIniFileName());
        ResetPreprocessOptions(ini, FForm.Session.Preprocess);
        ini.UpdateFile();
    }
    if (FPreprocess)
        FPreprocess->ApplyPreprocessSettings(FForm.Session.Preprocess);
    FForm.ApplyOptions();
}

// Returns false to keep the user on the page: on Cancel, or when Yes was chosen and the session
// was not saved. On No the edits stay in the session and only the Modified mark goes. An
// unmodified session passes without a question.
bool TTrackProcessorProcessPage::LeavePreparePage()
{
    if (FForm.Modified) {
        // Passed into the box as its starting state and changed by it. On Cancel or a failed save
        // the new value is dropped, since the method returns before it is used.
        bool ticked = cbUseParamsAsDefault->isChecked();
        const int answer = MessageBoxWithCheck(&FForm, Text(QStringLiteral("AskSaveSessionBeforeStart")),
                                               FForm.windowTitle(), BoxYesNoCancel | BoxIconQuestion,
                                               Text(QStringLiteral("cbUseParamsAsDefault")), ticked);
        if (answer == int(kls::MsgResult::Yes)) {
            BtnSaveSession->Click();
            if (BtnSaveSession->property("Tag").toInt() <= 0)
                return false;
        } else if (answer != int(kls::MsgResult::No)) {
            return false;
        } else {
            // No is the answer for these changes: closing after the run
            // does not ask about them again.
            FForm.Modified = false;
        }
        if (ticked != cbUseParamsAsDefault->isChecked()) {
            // The page's box only follows what was ticked in the message; with its signals
            // blocked, nothing connected to it takes this for a click by the user.
            const QSignalBlocker quiet(cbUseParamsAsDefault);
            cbUseParamsAsDefault->setChecked(ticked);
            TIniFile ini(CfgIniFileName());
            SetTrackProcessorUseAsDefault(ini, ticked);
            ini.UpdateFile();
        }
    }
    // Read after the question, so a tick made in the message counts for this run already.
    FForm.UseParamsAsDefault = cbUseParamsAsDefault->isChecked();
    if (FForm.UseParamsAsDefault)
        BtnSaveDefaultsClick();
    return true;
}

// ---- controls ---------------------------------------------------------------------------------------

void TTrackProcessorProcessPage::sedFromTrackChange()
{
    // During a run START is the button that stops it, so it must not be disabled, whatever the
    // boxes say.
    if (Running())
        return;
    // From 5 with To 4 disables START, From 5 with To 5 allows one track. Pause being down also
    // blocks it.
    FForm.BtnStart->setEnabled(!BtnPause->Down() && FForm.TrackCount() > 0
                               && FForm.sedToTrack->Value() >= FForm.sedFromTrack->Value());
}

void TTrackProcessorProcessPage::BtnPauseClick()
{
    // Without a run there is nothing to pause, so the latch springs back up and the rest of the
    // method sees it released.
    if (!Running())
        BtnPause->SetDown(false);
    // The run waits at its next report while the button is down.
    FPaused = BtnPause->Down();
    sedFromTrackChange();
    if (CurrentFilter) {
        // Called only when the states differ. If the filter window reports the change through
        // OnPauseChange, SyncPauseButton leads back here, and this test ends the circle.
        if (CurrentFilter->Paused != FPaused)
            CurrentFilter->SetPaused(FPaused);
        BringFilterWindowToFront();
    }
}

// The way from the filter window to the page: pausing there presses the Pause button here.
// BtnPauseClick is then called directly to update FPaused and START. Without a filter window,
// Pause is released.
void TTrackProcessorProcessPage::SyncPauseButton()
{
    BtnPause->SetDown(CurrentFilter && CurrentFilter->Paused);
    BtnPauseClick();
}

void TTrackProcessorProcessPage::SetProgress(int Percent)
{
    if (ProGauge->value() == Percent)
        return;
    ProGauge->setValue(Percent);
    // A filter window shows its own progress in the title.
    if (BtnShowFilterWindows->Down())
        return;
    // From 1 to 99 the name gets a second line such as "42%"; 0 and 100 restore the plain name, so
    // nothing is left there when a track starts or ends.
    QGuiApplication::setApplicationDisplayName(Percent < 1 || Percent > 99
                                                   ? ProductName()
                                                   : ProductName() + QLatin1Char('\n') + QString::number(Percent)
                                                         + QLatin1Char('%'));
}

// ---- the filter windows -----------------------------------------------------------------------------

void TTrackProcessorProcessPage::FilterStarted(const QString &Id, const QString &StepText, int32_t Frames)
{
    // Kept even when no window is wanted, so that pressing the button in mid-filter can still open
    // one with the right filter and text. The position goes back to 0, or that window would begin
    // with the previous filter's progress.
    FFilterId = Id;
    FFilterText = StepText;
    FFilterFrames = Frames;
    FFilterPosition = 0;
    if (BtnShowFilterWindows->Down())
        ShowFilterWindow();
}

void TTrackProcessorProcessPage::FilterProgress(int32_t Position)
{
    FFilterPosition = Position;
    if (CurrentFilter && Position > 0)
        CurrentFilter->FilterProgress(FFilterText, Position);
}

void TTrackProcessorProcessPage::FilterEnded()
{
    // The empty id is the sign that no filter is running: until the next FilterStarted, pressing
    // the button opens no window.
    HideFilterWindow();
    FFilterId.clear();
}

void TTrackProcessorProcessPage::ShowFilterWindow()
{
    if (FFilterId.isEmpty())
        return;
    if (!CurrentFilter) {
        CurrentFilter = CreateFilterFormById(&FForm, FFilterId);
        // When no window could be made for this id, the run simply continues without one.
        if (!CurrentFilter)
            return;
        // It only shows the run's filter: it asks nobody and runs nothing.
        CurrentFilter->Unattended = true;
        CurrentFilter->setWindowFlag(Qt::Window);
        CurrentFilter->StartFrame = 0;
        // The last frame is inclusive: 1000 frames give 0 to 999. The lower limit keeps an empty
        // recording at 0 instead of -1.
        CurrentFilter->EndFrame = std::max(0, FFilterFrames - 1);
        CurrentFilter->NumSamples = FFilterFrames;
        CurrentFilter->FilterProgress(QString(), 0);
        CurrentFilter->OnPauseChange = [this](QObject *) { SyncPauseButton(); };
    }
    // Closing it while it shows asks whether to stop the run.
    CurrentFilter->OnCancelQuery = [this](QObject *, bool &CanClose) { CanClose = QueryCancel(); };
    // A window opened in mid-filter catches up with the progress so far at once instead of waiting
    // for the next report.
    if (FFilterPosition > 0)
        CurrentFilter->FilterProgress(FFilterText, FFilterPosition);
    CurrentFilter->show();
    ProcessFilterPositionTimer->start();
}

void TTrackProcessorProcessPage::HideFilterWindow()
{
    ProcessFilterPositionTimer->stop();
    if (!CurrentFilter)
        return;
    TFilterForm *form = CurrentFilter;
    // Cleared before close() and processEvents(), because both can run handlers that look at this
    // pointer. They then find no window, and a nested call of this method returns early.
    CurrentFilter = nullptr;
    // Hiding it is no cancel of the run.
    form->CancelOnClose = false;
    // The cancel hook would ask whether to stop the run, and the pause hook would release Pause
    // through SyncPauseButton; neither may happen when the program itself closes the window.
    form->OnCancelQuery = nullptr;
    form->OnPauseChange = nullptr;
    form->close();
    QApplication::processEvents();
    form->CancelOnClose = true;
    // Deleted from the event loop and not here, because handlers of the form may still be on the
    // stack.
    form->deleteLater();
}

void TTrackProcessorProcessPage::BtnShowFilterWindowsClick()
{
    if (BtnShowFilterWindows->Down())
        ShowFilterWindow();
    else
        HideFilterWindow();
}

void TTrackProcessorProcessPage::ProcessFilterPositionTimerTimer()
{
    ProcessFilterPositionTimer->stop();
    if (!CurrentFilter)
        return;
    // Below START, kept on the screen: only its height is moved.
    int top = FForm.BtnStart->mapToGlobal(QPoint(0, FForm.BtnStart->height())).y() + 8;
    const QScreen *screen = CurrentFilter->screen() ? CurrentFilter->screen() : QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : top + CurrentFilter->height();
    // On a screen 1080 high, a window of 600 wanted at 700 is moved up to 480, so its lower edge
    // stays visible. A window taller than the screen would get a negative value and is put at 0,
    // which keeps its title bar in reach.
    top = std::max(0, std::min(top, screenHeight - CurrentFilter->frameGeometry().height()));
    CurrentFilter->move(CurrentFilter->x(), top);
}

void TTrackProcessorProcessPage::BringFilterWindowToFront()
{
    // An active window is left alone, and a hidden one is not brought up.
    if (CurrentFilter && CurrentFilter->isVisible() && !CurrentFilter->isActiveWindow()) {
        CurrentFilter->raise();
        CurrentFilter->activateWindow();
    }
}

// ---- help -------------------------------------------------------------------------------------------

void TTrackProcessorProcessPage::BuildHelpButtons()
{
    // Into the window's bottom bar, behind Cancel.
    QBoxLayout *bar = nullptr;
    // The bar is found by what it contains: the first row in the form's main column that holds the
    // Cancel button. Items that are plain widgets have no layout and drop out in the cast.
    if (auto *column = qobject_cast<QBoxLayout *>(FForm.layout()))
        for (int i = 0; i < column->count() && !bar; ++i)
            if (auto *row = qobject_cast<QBoxLayout *>(column->itemAt(i)->layout()); row && row->indexOf(FForm.BtnCancel) >= 0)
                bar = row;
    BtnHelp = MakeTrackProcessorButton(&FForm, "BtnHelp", Text(QStringLiteral("BtnHelp")), 80);
    BtnQuickHelp = MakeTrackProcessorButton(&FForm, "BtnQuickHelp", Text(QStringLiteral("BtnQuickHelp")), 80);
    if (bar) {
        // With Cancel at position 3, Help goes to 4 and Quick Help to 5.
        const int at = bar->indexOf(FForm.BtnCancel) + 1;
        bar->insertWidget(at, BtnHelp);
        bar->insertWidget(at + 1, BtnQuickHelp);
    }
    BtnHelp->OnClick = [this](QObject *) { BtnHelpClick(); };
    BtnQuickHelp->OnClick = [this](QObject *) { BtnQuickHelpClick(); };
}

void TTrackProcessorProcessPage::BtnHelpClick()
{
    // The help system answers F1 with the topic of the window it reaches.
    QCoreApplication::postEvent(&FForm, new QKeyEvent(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier));
    // The event queue takes ownership of posted events and deletes them after delivery, so they
    // have to be created with new. They are handled after this click has finished, the press
    // before the release.
    QCoreApplication::postEvent(&FForm, new QKeyEvent(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier));
}

void TTrackProcessorProcessPage::BtnQuickHelpClick()
{
    auto *help = new TTrackProcessorHelp(&FForm);
    const QPoint at = BtnQuickHelp->mapToGlobal(QPoint(0, 0));
    help->ShowAt(at.x(), at.y() - 4, FForm.HelpLines);
}

// Asks whether to stop, for START during a run and for closing the filter window. Yes only
// requests the stop: the run is still on the stack and returns in its own time. The answer goes
// back to the filter window, which stays open on No.
bool TTrackProcessorProcessPage::QueryCancel()
{
    const bool yes = (AskYesNo ? AskYesNo(Text(QStringLiteral("AskCancelProcess")))
                               : ShowMessage(Text(QStringLiteral("AskCancelProcess")), BoxYesNo, 2)
                                     == int(kls::MsgResult::Yes));
    if (yes) {
        FForm.StopRequested = true;
        if (FRun)
            FRun->Stop();
    }
    return yes;
}

void TTrackProcessorProcessPage::BtnProcessClick()
{
    // During a run this click arrives from inside that run's own message handling, so it must ask
    // and return; going on would start a second run within the first.
    if (Running()) {
        // START stays down unless the run is really stopped.
        QueryCancel();
        // The click itself has raised the latching button, so it is pressed again while the run
        // continues.
        FForm.BtnStart->SetDown(true);
        return;
    }
    RunProcessing();
}

// Used in two situations: by the events object while a stop is pending, and by RunProcessing to
// tidy up after the end. Pause is released in both, since a waiting run could not reach its stop.
void TTrackProcessorProcessPage::StopProcessing()
{
    FForm.StopRequested = true;
    if (FRun)
        FRun->Stop();
    BtnPause->SetDown(false);
    FPaused = false;
    // START tells the two apart. During a run it is down and the controls stay locked; after a run
    // the caller must raise it first, or they would remain disabled.
    EnableRunControls(!FForm.BtnStart->Down());
}

// START and Pause are not in this list because they have to answer during the run. The editor is
// locked as well, since the run may be working on its open recording.
void TTrackProcessorProcessPage::EnableRunControls(bool On)
{
    for (QWidget *w : std::initializer_list<QWidget *>{FForm.sedFromTrack, FForm.sedToTrack, BtnSaveSession,
                                                         FForm.BtnPrev, FForm.BtnNext, cbLogFile})
        w->setEnabled(On);
    if (TWavEditor *editor = FForm.Editor())
        editor->SetEditEnabled(On);
}

void TTrackProcessorProcessPage::AddStatusLine(const QString &Line)
{
    const QString line = TrackProcessorStatusLine(Line);
    FForm.StatusMemo->appendPlainText(line);
    // FLogFileName is taken over from a run when it returns, so a line added later goes to the end
    // of that run's log. If the log cannot be opened, the line still stands in the memo.
    if (!cbLogFile->isChecked() || FLogFileName.isEmpty())
        return;
    QFile log(FLogFileName);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        log.write((line + QLatin1Char('\n')).toUtf8());
}

// True means go on, either because there is nothing to warn about or because the user accepts it.
// From and To are list positions from 1, both included, and the search stops at the first track
// with song information.
bool TTrackProcessorProcessPage::SongInfoWarning(TWavFileType FileType, int From, int To)
{
    const TTrackProcessorSession &s = FForm.Session;
    // False only when existing files are worked on, no output format is set and no new tracks are
    // written; the session's format does not decide then, and no warning is given.
    const bool chosenFormat = !FForm.FilesMode || s.UseOutputFormat || s.TrackFileMode == TTrackFileMode::NewTracks;
    if (!chosenFormat || FileType != TWavFileType::Riff)
        return true;
    bool present = false;
    for (int n = From; n <= To && !present; ++n)
        if (const TTrackProcessorTrack *t = FForm.Track(n))
            present = !t->ID3v1->IsEmpty() || !t->ID3v2->IsEmpty();
    if (!present)
        return true;
    const QString section = QStringLiteral("Trackprocessor.Warning"), key = QStringLiteral("SongInfo");
    {
        TIniFile ini(CfgIniFileName());
        // The setting means "show the warning" and counts as true while it is missing, so it
        // appears until the user has ticked it away.
        if (!ini.ReadBool(section, key, true))
            return true;
    }
    if (AskYesNo)
        return AskYesNo(Text(QStringLiteral("AskFormatNotSupportSongTitles")));
    bool ticked = false;
    const int answer = MessageBoxWithCheck(&FForm, Text(QStringLiteral("AskFormatNotSupportSongTitles")),
                                           FForm.windowTitle(), BoxYesNo | BoxIconWarning,
                                           FForm.Text(QStringLiteral("DontShowThisWarningAgain")), ticked);
    // The tick is stored whatever the answer was: No stops this start, but the warning stays off
    // for later ones.
    if (ticked) {
        TIniFile ini(CfgIniFileName());
        ini.WriteBool(section, key, false);
    }
    return answer == int(kls::MsgResult::Yes);
}

// Checks first, then the run, then the Done page. The click has already pressed START, so each
// early return has to raise it again.
void TTrackProcessorProcessPage::RunProcessing()
{
    // A Pause still down would make the run wait at its first report.
    BtnPause->SetDown(false);
    FPaused = false;
    TWavEditor *editor = FForm.Editor();
    if (!editor || !editor->Cfg || FForm.TrackCount() == 0) {
        FForm.BtnStart->SetDown(false);
        return;
    }
    // A run that burns at its end finds out first whether it can.
    if (FForm.CDBurnPage && FForm.CDBurnPage->BurnsAfterRun() && !FForm.CDBurnPage->CheckBurnDisc()) {
        FForm.BtnStart->SetDown(false);
        return;
    }
    TTrackProcessorSession session = FForm.SessionForRun();
    // Only a run that changes files in place can do without a target folder; in the other modes
    // the folder must exist, as it is not created here.
    const bool ownFolder = !session.FilesMode || !WritesInPlace(session.TrackFileMode);
    if (ownFolder && !QFileInfo(session.TargetDir).isDir()) {
        FForm.BtnStart->SetDown(false);
        ShowMessage(session.TargetDir + QStringLiteral("\n\n") + Text(QStringLiteral("ErrTargetDirNotExist")), BoxOk, 1);
        return;
    }
    // Display numbers to tracks of the list.
    const int first = session.TrackStartNr;
    // The boxes show track numbers, which begin at TrackStartNr. With a start number of 5, From 7
    // and To 9 become positions 3 and 5 of the list. To is cut at the last track, and a From
    // before the first one ends the start below.
    const int from = FForm.sedFromTrack->Value() - first + 1;
    const int to = std::min(FForm.sedToTrack->Value() - first + 1, FForm.TrackCount());
    if (from < 1 || from > to) {
        FForm.BtnStart->SetDown(false);
        return;
    }
    TWavFileType fileType = TWavFileType::Riff;
    TWavFileFormat fileFormat = TWavFileFormat::PCM;
    // A track format that has no file type of its own here is written as PCM WAV.
    if (!TrackProcessorOutputFormat(session.TrackFormat, fileType, fileFormat))
        TrackProcessorOutputFormat(TTrackFormat::WavPcm, fileType, fileFormat);
    FForm.BtnStart->SetDown(true);
    // A session list or the batch runs with nobody there to answer.
    const bool listRuns = FForm.SessionListPage && FForm.SessionListPage->SessionListRunning;
    const bool unattended = listRuns || FForm.BatchLinkActive;
    if (!unattended && !SongInfoWarning(fileType, from, to)) {
        FForm.BtnStart->SetDown(false);
        return;
    }

    TTrackProcessorWindowRunEvents events(*this, FForm);
    events.FPreprocess = FPreprocess;
    TTrackProcessorRun run(session, *editor->Cfg, events);
    // With files as the source the run gets no recording; otherwise it works on the one open in
    // the editor.
    run.Recording = FForm.FilesMode ? nullptr : editor->Wav;
    // The run counts from 0, so list positions 3 to 5 go in as 2 to 4.
    run.FromTrack = from - 1;
    run.ToTrack = to - 1;
    run.LogFile = cbLogFile->isChecked();
    run.Unattended = unattended;
    if (FForm.CDBurnPage)
        FForm.CDBurnPage->PrepareRun(run);
    // The count-down belongs to the Done page, after the run.
    run.Shutdown = false;
    // A request left from an earlier stop would end the new run at its first report.
    FForm.StopRequested = false;
    FForm.StatusMemo->clear();
    FForm.pgc->setCurrentIndex(tpProcess);
    // Points to a local object, so it is set just before Run() and cleared right after it.
    // QueryCancel and StopProcessing use it to pass on a stop and test it for null.
    FRun = &run;
    EnableRunControls(false);
    // Does not return until the run is over; clicks on the window are handled inside this call,
    // through the reports.
    const TTrackProcessorRunResult result = run.Run();
    FRun = nullptr;
    HideFilterWindow();
    QGuiApplication::setApplicationDisplayName(ProductName());
    FLogFileName = run.LogFileName;
    // A refused run leaves the user on the Process page with the controls usable again: no beep,
    // no Done page and no count-down.
    if (result == TTrackProcessorRunResult::NotStarted) {
        FForm.BtnStart->SetDown(false);
        EnableRunControls(true);
        SetProgress(0);
        // The list stops at this session: whoever comes back learns why.
        if (listRuns && !run.Refusal().isEmpty())
            ShowMessage(FForm.Session.SessionFileName + QStringLiteral("\n\n") + run.Refusal(), BoxOk, 1);
        return;
    }
    // Done only when every track was done; the run's last line says which.
    const bool finished = run.Done();
    FForm.Done = finished;
    DoneLabel->setText(QStringLiteral("\n") + run.EndText());
    // Stopped or done, the run ends with a beep.
    QApplication::beep();
    // A session list goes on with its next session unless this run was
    // stopped; the Done page comes after its last.
    if (listRuns) {
        // When another session was started, its own call has seen to the window, so this one
        // leaves without touching it. Otherwise the list has ended, and the Done page follows
        // below.
        if (result != TTrackProcessorRunResult::Stopped && FForm.SessionListPage->StartNextSessionListEntry())
            return;
        FForm.SessionListPage->SessionListRunning = false;
        FForm.SessionListPage->UpdateButtons();
    }

    // The Done page.
    FForm.BtnStart->SetDown(false);
    // START had to go up first, as StopProcessing unlocks the controls only then. It also sets the
    // stop flag, which is why that is cleared in the next line.
    StopProcessing();
    FForm.StopRequested = false;
    FForm.SetPageEnabled(tpDone, true);
    FForm.GotoPage(tpDone);
    // The page's own caption says all tracks are saved: a run that ended
    // early says what happened instead.
    if (!finished)
        FForm.SetTopLabel(1, run.EndText());
    // Burning is offered only for a run that finished.
    QWidget *burnPanel = FForm.findChild<QWidget *>(QStringLiteral("DoneCDBurnPanel"));
    const bool burnOffered = finished && FForm.CDBurnPage && FForm.CDBurnPage->cbCDBurn->isChecked();
    if (burnPanel)
        burnPanel->setVisible(burnOffered);
    QStringList help;
    // Up to nine help lines are looked up by numbered keys. Empty texts and those beginning with a
    // question mark are left out, so gaps in the numbering do not show as blank lines.
    for (int i = 1; i <= 9; ++i) {
        const QString line = Text(QStringLiteral("HelpMemoDone") + QString::number(i));
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('?')))
            help << line;
    }
    FForm.HelpLines = help;
    FForm.HelpMemo->setPlainText(help.join(QLatin1Char('\n')));
    SetProgress(0);
    // The burn button gets the focus only when burning is offered and a disc list file exists; in
    // other cases Enter should find Close.
    if (burnOffered && !FForm.CDBurnPage->CDListFileName.isEmpty())
        FForm.CDBurnPage->BtnCDBurn->setFocus();
    else
        BtnClose->setFocus();
    FForm.SelectTrack(1);
    FForm.BtnNext->setEnabled(false);
    // A stopped run counts down too: whoever ticked "shut down" may have
    // left, and the count-down can still be cancelled.
    // A burn the run started got the shutdown switch: the burner switches
    // the computer off when the disc is done, never this count-down midway.
    if (cbShutDown->isChecked() && run.CDBurnStarted().isEmpty())
        ShutdownCountdown();
    else if (editor->Cfg->AcousticEndSignal)
        PlayEndSignal();
}

// ---- the end of the run -----------------------------------------------------------------------------

bool TTrackProcessorProcessPage::ShutdownCountdown()
{
    // One list for hiding and showing, so what disappears here is also what comes back.
    const QList<QWidget *> hidden{BtnSaveSession, FForm.StatusMemo, FForm.BtnStart, cbLogFile, cbShutDown};
    for (QWidget *w : hidden)
        w->hide();
    DoneLabel->hide();
    ShutdownLabel->show();
    FStopCountdown = false;
    const bool asked = RunShutdownCountdown(
        60,
        [this](int Left) {
            ShutdownLabel->setText(QString::number(Left) + QLatin1Char(' ') + Text(QStringLiteral("shutdowncomputer"))
                                   + QStringLiteral(". \n\n") + Text(QStringLiteral("cancelshutdowncomputer"))
                                   + QLatin1Char('.'));
            // This method keeps control during the count-down, so without handling messages here
            // the new number would not be painted.
            QApplication::processEvents();
        },
        [this] {
            // The mouse press has to be delivered before the flag is read, or a cancel would be
            // noticed one query late.
            QApplication::processEvents();
            return FStopCountdown;
        },
        [this] { KeepUnsavedSession(); });
    ShutdownLabel->hide();
    ShutdownLabel->clear();
    DoneLabel->show();
    for (QWidget *w : hidden)
        w->show();
    // The tick counts for one run; the next one shuts down only if it is set again.
    cbShutDown->setChecked(false);
    return asked;
}

// Saves edits that would otherwise be lost when nobody is there to answer, and returns the file's
// path. The result is empty when there is nothing to keep or saving failed.
QString TTrackProcessorProcessPage::KeepUnsavedSession()
{
    if (!FForm.Modified || FForm.TrackCount() == 0)
        return QString();
    // Once per edit: the count-down's end and every close query after it ask
    // again.
    if (!FForm.KeptSessionFile.isEmpty() && QFileInfo::exists(FForm.KeptSessionFile))
        return FForm.KeptSessionFile;
    TTrackProcessorSession session = FForm.SessionForRun();
    // A file of its own: nothing the user has is overwritten on their behalf.
    QString folder = FLogFileName.isEmpty() ? QString() : QFileInfo(FLogFileName).absolutePath();
    // The file goes next to the last run's log. If there was no log, or its folder is gone, the
    // home folder is used.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QString file;
    // Takes the first number not yet in use: with files 1 and 2 present, the session goes into
    // number 3.
    for (int n = 1; n < 1000; ++n) {
        file = folder + QStringLiteral("/Klarisonic unsaved session %1.ktp").arg(n);
        if (!QFileInfo::exists(file))
            break;
    }
    QString error;
    // On failure KeptSessionFile stays as it was, so the next query tries again.
    if (!SaveTrackProcessorSession(file, session, error))
        return QString();
    AddStatusLine(TrackProcessorText(QStringLiteral("UnsavedEditsKept")) + QLatin1Char(' ') + file);
    FForm.KeptSessionFile = file;
    return file;
}

void TTrackProcessorProcessPage::BtnCloseClick()
{
    TWavEditor *editor = FForm.Editor();
    const bool ownEditor = editor && !FForm.KeepRecording;
    // Read before Close(), which may take the editor down. The QPointer turns null if the frame is
    // deleted on the way, and the plain document pointer is used only while the frame still
    // exists.
    QPointer<QWidget> frame = editor ? editor->Frame() : nullptr;
    TWav *doc = editor ? editor->Wav : nullptr;
    // A refused close leaves the form visible; the isHidden() test below then keeps the editor
    // open as well.
    FForm.Close();
    // A session that brought its own recording leaves no editor behind
    // (unless its close was refused).
    if (!ownEditor || !FForm.isHidden() || !frame)
        return;
    // The recording came with the session, so its changes are not to count as unsaved when the
    // editor closes.
    if (doc)
        doc->Modified = false;
    // Queued, so the frame closes only after this click handler has returned. If the frame is
    // destroyed before that, Qt drops the call.
    QMetaObject::invokeMethod(frame, &QWidget::close, Qt::QueuedConnection);
}
