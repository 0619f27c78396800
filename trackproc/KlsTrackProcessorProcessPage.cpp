/*
 * Puts the run controls on four pages of the window, checks the settings when START is pressed,
 * carries out the run and shows its result on the Done page. START leads through BtnProcessClick
 * to RunProcessing, which stays inside the run until it ends. The window answers meanwhile because
 * the run's reports handle its events, so button handlers work nested inside RunProcessing. Those
 * handlers reach the run through FRun, which is set just for the length of the run, and through
 * the window's StopRequested flag. The state of START also counts: StopProcessing reads it to
 * decide whether the controls may be used again.
 */
#include "trackproc/KlsTrackProcessorProcessPage.h"

#include "trackproc/KlsTrackProcessorCDBurnPage.h"
#include "trackproc/KlsTrackProcessorForm.h"
#include "trackproc/KlsTrackProcessorPageControls.h"
#include "trackproc/KlsTrackProcessorPreprocessPage.h"
#include "trackproc/core/KlsTrackProcessorMessages.h"
#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorRun.h"
#include "trackproc/core/KlsTrackProcessorSession.h"

#include "editor/WavEditor.h"
#include "foundation/config/KlsCfg.h"
#include "foundation/config/KlsCfgRecord.h"
#include "foundation/config/KlsEndSignal.h"
#include "foundation/config/KlsShutdownComputer.h"
#include "foundation/controls/VclxButton.h"
#include "foundation/controls/VclxSpinEdit.h"
#include "foundation/ui/ChkMsgBox.h"
#include "foundation/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"
#include "wavedata/formats/mp3id3.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

// What the run reports, shown on the window; while it waits for the next
// report the window's own events are handled, so START (to stop) and Pause
// answer during the run.
class TTrackProcessorWindowRunEvents : public TTrackProcessorRunEvents {
public:
    TTrackProcessorWindowRunEvents(TTrackProcessorProcessPage &Page, TTrackProcessorForm &Form)
        : FPage(Page), FForm(Form)
    {
        // Started here because elapsed() has no defined value on a timer that was never started,
        // and the first report may already ask for it.
        FPump.start();
    }
    void StatusLine(const QString &Line) override
    {
        // The line goes straight to the memo and not through AddStatusLine, so nothing is written
        // to a log from here.
        FForm.StatusMemo->appendPlainText(Line);
        Pump(true);
    }
    void TrackStep(const QString &Text) override { FForm.SetTopLabel(1, Text); }
    void Progress(int Percent) override
    {
        FPage.SetProgress(Percent);
        // Progress may be reported very often, so these calls are throttled: with reports 10 ms
        // apart, about every fourth one handles events.
        Pump(false);
    }
    void TrackStarted(int Index) override
    {
        // The run counts tracks from 0 and the window from 1, so index 0 selects track 1.
        // OnTrackStarted still gets the index counted from 0.
        const int n = Index + 1;
        FForm.SelectTrack(n);
        if (!FForm.FilesMode)
            FForm.ShowTrackRangeInEditor(n);
        if (FPage.OnTrackStarted)
            FPage.OnTrackStarted(Index);
        Pump(true);
    }
    bool AskYesNo(const QString &Text) override
    {
        // A hook on the page takes the place of the message box. In the box anything but Yes,
        // closing it included, counts as no.
        if (FPage.AskYesNo)
            return FPage.AskYesNo(Text);
        return kls::messageBox(Text, FForm.windowTitle(), kls::MsgButtons::YesNo, kls::MsgIcon::Question, 0, &FForm)
               == kls::MsgResult::Yes;
    }
    bool HasPreprocessWindows() const override { return FPreprocess && FPreprocess->PluginUsable(false); }
    bool PreprocessJob(TWav &Job, bool Riaa, bool Equalize) override
    {
        return FPreprocess && FPreprocess->PreprocessJob(Job, Riaa, Equalize);
    }
    // Set by RunProcessing after construction. It may stay null, and then both preprocessing calls
    // above answer false.
    TTrackProcessorPreprocessPage *FPreprocess = nullptr;

private:
    // Handles the window's events at most every 40 ms, and waits here while
    // Pause is down.
    void Pump(bool Now)
    {
        if (!Now && FPump.elapsed() < 40)
            return;
        // Restarted before the events are handled, so the time they take counts towards the next
        // 40 ms.
        FPump.restart();
        QApplication::processEvents();
        // The window's Cancel and close ask the run to stop through the
        // window's flag.
        if (FForm.StopRequested)
            FPage.StopProcessing();
        // The button is released from within processEvents, either by the user or by
        // StopProcessing, and that ends the wait. The short sleep keeps the loop from occupying a
        // processor core while nothing happens. Running() and the stop flag are tested on each
        // pass, so a stop is not held up by a Pause button that is still down.
        while (FPage.BtnPause->Down() && FPage.Running() && !FForm.StopRequested) {
            QThread::msleep(20);
            QApplication::processEvents();
        }
    }
    TTrackProcessorProcessPage &FPage;
    TTrackProcessorForm &FForm;
    QElapsedTimer FPump;
};

// The form is the QObject parent and therefore deletes this object. Preprocess may be null and is
// handed on to each run.
TTrackProcessorProcessPage::TTrackProcessorProcessPage(TTrackProcessorForm &Form,
                                                       TTrackProcessorPreprocessPage *Preprocess)
    : QObject(&Form), FForm(Form), FPreprocess(Preprocess)
{
    // The texts must be loaded before the Build methods run, since these fetch their captions
    // through Text().
    FTexts = new TTxtRscAdapter(this);
    FTexts->SetLanguage(GetProgramLanguage());
    FTexts->SetFileName(ProgramFolder() + QStringLiteral("klstrackprocessorrunpages.txr"));
    BuildPreparePage();
    BuildReadyPage();
    BuildProcessControls();
    BuildDonePage();
    Form.OnStartProcessing = [this] { BtnProcessClick(); };
}

TTrackProcessorProcessPage::~TTrackProcessorProcessPage() = default;

QString TTrackProcessorProcessPage::Text(const QString &Key) const
{
    return FTexts->GetText(Key);
}

// Icon 2 is a question, 3 a warning and any other value an error. Any Buttons value but MB_YESNO
// gives a single OK button. The result is a kls::MsgResult as int, so callers compare it with
// int(kls::MsgResult::Yes).
int TTrackProcessorProcessPage::ShowMessage(const QString &Message, int Buttons, int Icon)
{
    const auto icon = Icon == 2 ? kls::MsgIcon::Question : Icon == 3 ? kls::MsgIcon::Warning : kls::MsgIcon::Error;
    const auto buttons = Buttons == MB_YESNO ? kls::MsgButtons::YesNo : kls::MsgButtons::Ok;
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
    auto *row = new QHBoxLayout();
    row->addWidget(BtnSaveSession);
    row->addStretch();
    // Inserting at count() - 1 keeps the layout's last item last. With three items the row goes to
    // index 2; the count is then 4 and the check box goes to index 3, still before that item.
    l->insertLayout(l->count() - 1, row);
    l->insertWidget(l->count() - 1, cbUseParamsAsDefault);
    // The Tag property records the outcome: 1 after a successful save, 0 after a failed one.
    // Without a hook it is left as it was.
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
    row->addWidget(cbLogFile);
    row->addWidget(cbShutDown);
    row->addStretch();
    l->addLayout(row);
    ProGauge = new QProgressBar(ProcessPanel);
    ProGauge->setObjectName(QStringLiteral("ProGauge"));
    ProGauge->setRange(0, 100);
    ProGauge->setValue(0);
    l->addWidget(ProGauge);
    if (grid) {
        // Row 2 holds the panel across both columns and row 3 gets the spare height. PageChanged
        // puts the status memo in row 3, so the two numbers must be changed together.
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
            // The box must leave the grid before it joins the new row layout, or two layouts would
            // manage the same widget. Label and box then share one cell of row 0, From in column 0
            // and To in column 1.
            grid->removeWidget(spin);
            box->addWidget(label);
            box->addWidget(spin, 1);
            grid->addLayout(box, 0, spin == FForm.sedFromTrack ? 0 : 1);
        }
    }
    // START and Pause latch: down while a run goes, or while it waits.
    for (TVclxButton *b : {FForm.BtnStart, BtnPause}) {
        // Each button has a group of its own, so pressing one does not release the other. Allowing
        // all up lets the single button of a group be released again by a click.
        b->SetGroupIndex(b == BtnPause ? 92 : 91);
        b->SetAllowAllUp(true);
    }
    BtnPause->OnClick = [this](QObject *) { BtnPauseClick(); };
    // Both boxes share one handler because START depends on the pair of values, not on either
    // alone.
    FForm.sedFromTrack->OnChange = [this](QObject *) { sedFromTrackChange(); };
    FForm.sedToTrack->OnChange = [this](QObject *) { sedFromTrackChange(); };
}

void TTrackProcessorProcessPage::BuildDonePage()
{
    QWidget *page = FForm.Page(tpDone);
    auto *l = qobject_cast<QVBoxLayout *>(page->layout());
    if (!l)
        l = new QVBoxLayout(page);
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
    // Without this the label would not paint the red Window colour set in the palette below.
    ShutdownLabel->setAutoFillBackground(true);
    QPalette pal = ShutdownLabel->palette();
    pal.setColor(QPalette::Window, Qt::red);
    pal.setColor(QPalette::WindowText, Qt::white);
    ShutdownLabel->setPalette(pal);
    ShutdownLabel->hide();
    // QLabel has no click signal, so the mouse press is caught in eventFilter.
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
        // Just a flag is set here. ShutdownCountdown hands out a callback that reads it, so the
        // count-down ends at its next poll. Returning true keeps the press from going any further.
        FStopCountdown = true;
        return true;
    }
    return QObject::eventFilter(Watched, Event);
}

// There is one status memo for the whole window, and it moves to the page being shown. At is a row
// in a grid layout but a position in a box layout.
void TTrackProcessorProcessPage::PlaceStatusMemo(QWidget *Page, int At)
{
    if (FForm.StatusMemo->parentWidget() == Page)
        return;
    if (auto *grid = qobject_cast<QGridLayout *>(Page->layout()))
        grid->addWidget(FForm.StatusMemo, At, 0, 1, 2);
    else if (auto *box = qobject_cast<QBoxLayout *>(Page->layout()))
        box->insertWidget(At, FForm.StatusMemo, 1);
    // Qt hides a widget when its parent changes, so the memo has to be shown again after the move.
    FForm.StatusMemo->show();
}

void TTrackProcessorProcessPage::PageChanged(int Page)
{
    switch (Page) {
    case tpWelcome: PlaceStatusMemo(FForm.Page(tpWelcome), 0); break;
    case tpProcess:
        // The status lines belong to the run once a session has started.
        PlaceStatusMemo(FForm.Page(tpProcess), 3);
        sedFromTrackChange();
        break;
    // The list is built anew at each visit, so changes made on earlier pages show up in it.
    case tpReadyForStart: FillTargetFiles(); break;
    default: break;
    }
}

void TTrackProcessorProcessPage::FillTargetFiles()
{
    TTrackProcessorSession s = FForm.SessionForRun();
    // An unknown track format falls back to format 0. RunProcessing does the same, and the two
    // must stay alike so that the names listed here have the file type it works with.
    int32_t fileType = 1, formatTag = 1;
    if (!TrackProcessorOutputFormat(s.TrackFormat, fileType, formatTag))
        TrackProcessorOutputFormat(0, fileType, formatTag);
    QStringList lines;
    // The number is padded to at least four digits: index 0 gives "0001 " and index 11 gives "0012
    // " before the file name.
    for (int i = 0; i < int(s.Tracks.size()); ++i)
        lines << QStringLiteral("%1 ").arg(i + 1, 4, 10, QLatin1Char('0')) + TrackTargetFileName(s, i, fileType);
    TargetFilesMemo->setPlainText(lines.join(QLatin1Char('\n')));
}

// ---- controls ---------------------------------------------------------------------------------------

void TTrackProcessorProcessPage::sedFromTrackChange()
{
    // During a run START is the button that stops it, so it must not be disabled by a change of
    // the boxes or by Pause.
    if (Running())
        return;
    // From and To may be equal, which processes one track.
    FForm.BtnStart->setEnabled(!BtnPause->Down() && FForm.TrackCount() > 0
                               && FForm.sedToTrack->Value() >= FForm.sedFromTrack->Value());
}

void TTrackProcessorProcessPage::BtnPauseClick()
{
    // Without a run there is nothing to pause, so the button springs back and START stays usable.
    if (!Running())
        BtnPause->SetDown(false);
    // The run waits at its next report while the button is down.
    FPaused = BtnPause->Down();
    sedFromTrackChange();
}

void TTrackProcessorProcessPage::SetProgress(int Percent)
{
    if (ProGauge->value() != Percent)
        ProGauge->setValue(Percent);
}

// Asks whether to stop and returns true if the user agrees. During a run this is reached from the
// events handled inside a report, so the run waits there until the question is answered.
bool TTrackProcessorProcessPage::QueryCancel()
{
    const bool yes = (AskYesNo ? AskYesNo(Text(QStringLiteral("AskCancelProcess")))
                               : ShowMessage(Text(QStringLiteral("AskCancelProcess")), MB_YESNO, 2)
                                     == int(kls::MsgResult::Yes));
    if (yes) {
        FForm.StopRequested = true;
        // FRun is null outside a run; then the flag alone carries the request.
        if (FRun)
            FRun->Stop();
    }
    return yes;
}

void TTrackProcessorProcessPage::BtnProcessClick()
{
    if (Running()) {
        // START stays down unless the run is really stopped.
        QueryCancel();
        // The click has released the latching button, so it is pressed again whatever the answer.
        // After a Yes the run still has to return, and RunProcessing then lets the button up.
        FForm.BtnStart->SetDown(true);
        return;
    }
    RunProcessing();
}

// Called from the run's event handling while a stop is pending, possibly several times, and once
// more by RunProcessing after the run. Releasing Pause matters in the first case, as a waiting run
// would otherwise not go on to its end.
void TTrackProcessorProcessPage::StopProcessing()
{
    FForm.StopRequested = true;
    if (FRun)
        FRun->Stop();
    BtnPause->SetDown(false);
    FPaused = false;
    // START is still down while the run winds down, so the controls stay locked then. They are
    // released by the call RunProcessing makes after letting START up.
    EnableRunControls(!FForm.BtnStart->Down());
}

void TTrackProcessorProcessPage::EnableRunControls(bool On)
{
    // cbShutDown is not among the locked controls. RunProcessing reads it after the run, so a tick
    // changed midway counts if no burn was started. cbLogFile is read before the run and is
    // locked.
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
    if (!cbLogFile->isChecked() || FLogFileName.isEmpty())
        return;
    // The log is opened and closed for each line. If it cannot be opened, the line is still in the
    // memo and the failure is not reported.
    QFile log(FLogFileName);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        log.write((line + QLatin1Char('\n')).toUtf8());
}

// Returns true when the run may go on, either because there is nothing to warn about or because
// the user agreed. From and To count from 1, as FForm.Track does.
bool TTrackProcessorProcessPage::SongInfoWarning(int FileType, int From, int To)
{
    const TTrackProcessorSession &s = FForm.Session;
    const bool chosenFormat = !FForm.FilesMode || s.UseOutputFormat || s.TrackFileMode == 0;
    // With files as the source the question comes up only if an output format was chosen or
    // TrackFileMode is 0.
    if (!chosenFormat || FileType != 1)
        return true;
    bool present = false;
    // The search ends at the first track with a filled ID3v1 or ID3v2 tag. Numbers without a track
    // are skipped.
    for (int n = From; n <= To && !present; ++n)
        if (const TTrackProcessorTrack *t = FForm.Track(n))
            present = !t->ID3v1->IsEmpty() || !t->ID3v2->IsEmpty();
    if (!present)
        return true;
    const QString section = QStringLiteral("Trackprocessor.Warning"), key = QStringLiteral("SongInfo");
    {
        TIniFile ini(CfgIniFileName());
        // A missing entry reads as true, so the warning appears until it has been switched off.
        if (!ini.ReadBool(section, key, true))
            return true;
    }
    if (AskYesNo)
        return AskYesNo(Text(QStringLiteral("AskFormatNotSupportSongTitles")));
    bool ticked = false;
    const int answer = MessageBoxWithCheck(&FForm, Text(QStringLiteral("AskFormatNotSupportSongTitles")),
                                           FForm.windowTitle(), MB_YESNO | MB_ICONWARNING,
                                           FForm.Text(QStringLiteral("DontShowThisWarningAgain")), ticked);
    // The tick is stored whatever the answer was, and later runs then go on without the question.
    if (ticked) {
        TIniFile ini(CfgIniFileName());
        ini.WriteBool(section, key, false);
    }
    return answer == int(kls::MsgResult::Yes);
}

void TTrackProcessorProcessPage::RunProcessing()
{
    // A click leaves START down, so each early return below lets it up again; otherwise the window
    // would look as if a run were going.
    BtnPause->SetDown(false);
    FPaused = false;
    TWavEditor *editor = FForm.Editor();
    if (!editor || !editor->Cfg || FForm.TrackCount() == 0) {
        FForm.BtnStart->SetDown(false);
        return;
    }
    TTrackProcessorSession session = FForm.SessionForRun();
    // The target folder must exist when a recording is processed, and for files in modes 0 and 3.
    // In the other file modes it is not checked.
    const bool ownFolder = !session.FilesMode || session.TrackFileMode == 0 || session.TrackFileMode == 3;
    if (ownFolder && !QFileInfo(session.TargetDir).isDir()) {
        FForm.BtnStart->SetDown(false);
        ShowMessage(session.TargetDir + QStringLiteral("\n\n") + Text(QStringLiteral("ErrTargetDirNotExist")), MB_OK, 1);
        return;
    }
    // Display numbers to tracks of the list.
    const int first = session.TrackStartNr;
    // With a TrackStartNr of 5, From 7 and To 9 become tracks 3 and 5 of the list. If the list has
    // just 4 tracks, To is cut to 4. The run counts from 0 and would then get 2 and 3.
    const int from = FForm.sedFromTrack->Value() - first + 1;
    const int to = std::min(FForm.sedToTrack->Value() - first + 1, FForm.TrackCount());
    if (from < 1 || from > to) {
        FForm.BtnStart->SetDown(false);
        return;
    }
    int32_t fileType = 1, formatTag = 1;
    if (!TrackProcessorOutputFormat(session.TrackFormat, fileType, formatTag))
        TrackProcessorOutputFormat(0, fileType, formatTag);
    FForm.BtnStart->SetDown(true);
    if (!SongInfoWarning(fileType, from, to)) {
        FForm.BtnStart->SetDown(false);
        return;
    }
    // A run that burns at its end finds out first whether it can.
    if (FForm.CDBurnPage && FForm.CDBurnPage->BurnsAfterRun() && !FForm.CDBurnPage->CheckBurnDisc()) {
        FForm.BtnStart->SetDown(false);
        return;
    }

    TTrackProcessorWindowRunEvents events(*this, FForm);
    events.FPreprocess = FPreprocess;
    TTrackProcessorRun run(session, *editor->Cfg, events);
    // In files mode the run gets no recording, even if the editor has one open.
    run.Recording = FForm.FilesMode ? nullptr : editor->Wav;
    run.FromTrack = from - 1;
    run.ToTrack = to - 1;
    run.LogFile = cbLogFile->isChecked();
    if (FForm.CDBurnPage)
        FForm.CDBurnPage->PrepareRun(run);
    // The count-down belongs to the Done page, after the run.
    run.Shutdown = false;
    // Cleared last, after all the checks: a flag left over from an earlier stop would end the run
    // at its first report.
    FForm.StopRequested = false;
    FForm.StatusMemo->clear();
    FForm.pgc->setCurrentWidget(FForm.Page(tpProcess));
    // From here on the button handlers can reach the run. It is a local object, so the pointer is
    // cleared as soon as Run() returns.
    FRun = &run;
    EnableRunControls(false);
    const TTrackProcessorRunResult result = run.Run();
    FRun = nullptr;
    // The name outlives the run because AddStatusLine and KeepUnsavedSession use it afterwards.
    FLogFileName = run.LogFileName;
    // A run that never started leads to no Done page. The window stays on the process page with
    // its controls unlocked.
    if (result == TTrackProcessorRunResult::NotStarted) {
        FForm.BtnStart->SetDown(false);
        EnableRunControls(true);
        SetProgress(0);
        return;
    }
    const bool finished = result == TTrackProcessorRunResult::Finished;
    FForm.Done = finished;
    DoneLabel->setText(QStringLiteral("\n") + TrackProcessorText(QLatin1String(finished ? "done" : "aborted")));
    if (!finished)
        QApplication::beep();

    // The Done page.
    FForm.BtnStart->SetDown(false);
    // START must be up before this call, or the controls would stay locked. The call also sets
    // StopRequested, which is why the flag is cleared right after it.
    StopProcessing();
    FForm.StopRequested = false;
    FForm.SetPageEnabled(tpDone, true);
    FForm.GotoPage(tpDone);
    QStringList help;
    // Empty texts and those beginning with a question mark are passed over without ending the
    // loop, so the numbering may have gaps.
    for (int i = 1; i <= 9; ++i) {
        const QString line = Text(QStringLiteral("HelpMemoDone") + QString::number(i));
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('?')))
            help << line;
    }
    FForm.HelpLines = help;
    FForm.HelpMemo->setPlainText(help.join(QLatin1Char('\n')));
    SetProgress(0);
    BtnClose->setFocus();
    FForm.SelectTrack(1);
    // This has to follow StopProcessing, which enables Next together with the other controls.
    FForm.BtnNext->setEnabled(false);
    if (!finished)
        return;
    // A stopped run never comes here: whoever stopped it is there.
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
    // The same list is used to show the widgets again, so a widget added here also comes back
    // after the count-down.
    const QList<QWidget *> hidden{BtnSaveSession, FForm.StatusMemo, FForm.BtnStart, cbLogFile, cbShutDown};
    for (QWidget *w : hidden)
        w->hide();
    DoneLabel->hide();
    ShutdownLabel->show();
    // A click from an earlier count-down would otherwise cancel this one at once.
    FStopCountdown = false;
    const bool asked = RunShutdownCountdown(
        60,
        [this](int Left) {
            ShutdownLabel->setText(QString::number(Left) + QLatin1Char(' ') + Text(QStringLiteral("shutdowncomputer"))
                                   + QStringLiteral(". \n\n") + Text(QStringLiteral("cancelshutdowncomputer"))
                                   + QLatin1Char('.'));
            // Handling events here gets the new text painted, since the count-down keeps control
            // and does not return to the event loop.
            QApplication::processEvents();
        },
        [this] {
            // The click on the red label is delivered here, so the flag has to be read after the
            // events and not before.
            QApplication::processEvents();
            return FStopCountdown;
        },
        [this] {
            SetComputerShuttingDown(true);
            KeepUnsavedSession();
        });
    ShutdownLabel->hide();
    ShutdownLabel->clear();
    DoneLabel->show();
    for (QWidget *w : hidden)
        w->show();
    // The tick holds for one run; the next one counts down only if it is set again.
    cbShutDown->setChecked(false);
    return asked;
}

// Saves unsaved changes without asking and returns the file's path. The result is empty if there
// was nothing to save or if saving failed.
QString TTrackProcessorProcessPage::KeepUnsavedSession()
{
    if (!FForm.Modified || FForm.TrackCount() == 0)
        return QString();
    TTrackProcessorSession session = FForm.SessionForRun();
    // A file of its own: nothing the user has is overwritten on their behalf.
    QString folder = FLogFileName.isEmpty() ? QString() : QFileInfo(FLogFileName).absolutePath();
    // The folder of the last log is preferred. Without a log, or if that folder is gone, the home
    // folder is used.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QString file;
    // Takes the first free number: with files 1 and 2 present, the session goes to number 3.
    for (int n = 1; n < 1000; ++n) {
        file = folder + QStringLiteral("/Klarisonic unsaved session %1.ktp").arg(n);
        if (!QFileInfo::exists(file))
            break;
    }
    QString error;
    if (!SaveTrackProcessorSession(file, session, error))
        return QString();
    // Reported after the save has succeeded, so the line never names a file that was not written.
    // It also goes to the log if logging is ticked and a log name is known.
    AddStatusLine(TrackProcessorText(QStringLiteral("UnsavedEditsKept")) + QLatin1Char(' ') + file);
    return file;
}

void TTrackProcessorProcessPage::BtnCloseClick()
{
    FForm.Close();
}
