// The start wizard on the real main window: the chooser and what each choice
// starts, File > Wizard and the "-Y" start, and the step wizard driving the
// real recorder on the virtual-clock capture backend.
#include "ControlTestSupport.h"
#include "MainFormFixture.h"
#include "RecordPattern.h"

#include "devices/core/WavOut.h"
#include "devices/forms/KlsWizard.h"
#include "devices/forms/KlsRecorderStart.h"
#include "devices/forms/KlsRecorderWizard.h"
#include "editor/forms/EditorTrackProcessor.h"
#include "editor/forms/WavEditor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"
#include "mainwindow/forms/KlsMainWizard.h"
#include "platform/core/IniFile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

using namespace mainformtest;

class StartWizard : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        SetProgramLanguage(1);
        setIni("Default", "FileType", "0");
        setIni("Flags", "QueryRecord", "0");
        setIni("Flags", "QueryOverwrite", "0");
        setIni("Recorder", "WaveFormDisplay", "0");
        setIni("Path", "Recorder", folder.path());
        setIni("Path", "Load", folder.path());
        setIni("Audio", "TimeGrid", "75");
        vb().SetInputGenerator(recordtest::PatternGenerator(2));
    }
    void TearDown() override
    {
        MainFormTest::TearDown();
        SetProgramLanguage(1);
    }
    TMainForm &startShown(const QStringList &Arguments = {})
    {
        start(Arguments);
        holdTimers();
        form->resize(1000, 700);
        form->show();
        settle();
        return *form;
    }
    // Runs events until Done holds or two seconds have passed.
    static bool waitFor(const std::function<bool()> &Done)
    {
        QElapsedTimer t;
        t.start();
        while (!Done() && t.elapsed() < 2000)
            QTest::qWait(10);
        return Done();
    }
    // File > Wizard with Act run on the chooser; then the 100 ms until the
    // choice has run.
    void fromMenu(std::function<void(TKlsMainWizardForm *)> Act)
    {
        bool shown = false;
        ctltest::whenModalShows<TKlsMainWizardForm>([&](TKlsMainWizardForm *c) {
            shown = true;
            Act(c);
        });
        trigger("MnuFileWizard");
        EXPECT_TRUE(shown);
        QTest::qWait(150);
        settle();
    }
    static void choose(TKlsMainWizardForm *Chooser, int Choice) { Chooser->Buttons[size_t(Choice - 1)]->Click(); }
    TWav &wav() { return form->Documents->ActiveWav(); }
    bool playing() const { return form->Session->Output() && form->Session->Playing(); }
};

TEST_F(StartWizard, EscapeRunsNothingButKeepsTheShowAtStartBox)
{
    // Switched on after the start, which would show the chooser itself.
    startShown();
    setIni("Flags", "Wizard", "1");
    form->Cfg.Wizard = true;
    const QByteArray before = klstest::readAll(CfgIniFileName());
    fromMenu([](TKlsMainWizardForm *c) {
        EXPECT_TRUE(c->CheckBox1->isChecked()) << "from [Flags] Wizard";
        // A click on the box's text toggles it.
        QTest::mouseClick(c->Label1, Qt::LeftButton);
        EXPECT_FALSE(c->CheckBox1->isChecked());
        QTest::keyClick(c->CheckBox1, Qt::Key_Escape);
    });
    EXPECT_EQ(ini("Flags", "Wizard"), "0");
    EXPECT_FALSE(form->Cfg.Wizard);
    EXPECT_EQ(form->StepWizard, nullptr);
    EXPECT_EQ(form->RecorderWindow, nullptr);
    EXPECT_FALSE(form->Session->State.NewFileMode);
    EXPECT_FALSE(form->Session->State.EditMode);
    EXPECT_TRUE(form->MdiArea->subWindowList().isEmpty());

    // Escape again with the box as it is: the configuration stays as it was.
    const QByteArray after = klstest::readAll(CfgIniFileName());
    EXPECT_NE(after, before);
    fromMenu([](TKlsMainWizardForm *c) { QTest::keyClick(c, Qt::Key_Escape); });
    EXPECT_EQ(klstest::readAll(CfgIniFileName()), after);
}

TEST_F(StartWizard, TheChoiceRunsOnlyWhenTheCloseTimerFires)
{
    startShown();
    fromMenu([](TKlsMainWizardForm *c) {
        choose(c, mwzPlay);
        EXPECT_TRUE(c->Marked(mwzPlay));
        EXPECT_TRUE(c->isVisible()) << "still open until the close timer fires";
        // A second click before then changes the choice.
        choose(c, mwzRecorder);
        EXPECT_TRUE(c->Marked(mwzRecorder));
        EXPECT_FALSE(c->Marked(mwzPlay));
    });
    ASSERT_NE(form->RecorderWindow, nullptr) << "the recorder, not the open dialog";
    EXPECT_TRUE(form->RecorderWindow->isVisible());
}

TEST_F(StartWizard, PlayOpensWithoutAnEditorAndPlays)
{
    setIni("Flags", "AutoOpenEditor", "1");
    startShown();
    const QString song = writeFile("song.wav", RampWav(44100));
    form->BtnEdit->SetDown(true);
    form->BtnEditClick();
    settle();
    ASSERT_TRUE(form->Session->State.EditMode);
    dialogs->answerFile(song);
    fromMenu([](TKlsMainWizardForm *c) { choose(c, mwzPlay); });
    EXPECT_FALSE(form->Session->State.EditMode) << "edit mode was left first";
    EXPECT_TRUE(form->MdiArea->subWindowList().isEmpty()) << "no editor after loading";
    EXPECT_TRUE(form->Cfg.AutoOpenEditor) << "the setting is back";
    EXPECT_EQ(wav().FileName, song);
    EXPECT_TRUE(waitFor([&] { return playing(); }));
    form->StopAll();
}

TEST_F(StartWizard, EditOpensTheFileInAnEditor)
{
    startShown();
    const QString song = writeFile("song.wav", RampWav(22050));
    dialogs->answerFile(song);
    fromMenu([](TKlsMainWizardForm *c) { choose(c, mwzEdit); });
    EXPECT_TRUE(form->Session->State.EditMode);
    ASSERT_NE(form->CurrentEditor(), nullptr);
    EXPECT_EQ(wav().FileName, song);
    EXPECT_EQ(wav().NumSamples, 22050);
    EXPECT_FALSE(playing());
}

TEST_F(StartWizard, ChoicesWhoseCommandIsDisabledAreOfferedDisabled)
{
    startShown();
    // Audio CD import stands disabled (as while something plays); track
    // processing does not.
    form->BtnAudioCD->setEnabled(false);
    ASSERT_TRUE(form->Item("MnuToolsTrackProcessor")->isEnabled());
    fromMenu([](TKlsMainWizardForm *c) {
        EXPECT_FALSE(c->Buttons[mwzCD - 1]->isEnabled());
        for (int k : {mwzWizard, mwzRecorder, mwzTrack, mwzPlay, mwzEdit})
            EXPECT_TRUE(c->Buttons[size_t(k - 1)]->isEnabled()) << k;
        QTest::keyClick(c, Qt::Key_Escape);
    });
    // Run anyway, it does nothing.
    form->RunStartChoice(mwzCD);
    settle();
    EXPECT_FALSE(form->Session->State.NewFileMode);
    EXPECT_TRUE(form->MdiArea->subWindowList().isEmpty());
}

// The track choice runs the welcome dialogs (answered by their digit keys)
// and opens the track processor on a new document in its editor; a cancel
// in a dialog makes no document.
TEST_F(StartWizard, TrackChoiceOpensTheTrackProcessorOnANewDocument)
{
    startShown();
    auto answer = [](const QList<Qt::Key> &Keys) {
        auto keys = std::make_shared<QList<Qt::Key>>(Keys);
        auto *poll = new QTimer();
        QObject::connect(poll, &QTimer::timeout, poll, [keys, poll] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog || !dialog->objectName().startsWith(QStringLiteral("TrackProcessorWelcome")))
                return;
            if (keys->isEmpty()) {
                poll->deleteLater();
                return;
            }
            // The digit keys choose on the dialog's buttons.
            QWidget *button = dialog->findChild<QWidget *>(QStringLiteral("BitBtn1"));
            QTest::keyClick(button ? button : dialog, keys->takeFirst());
        });
        poll->start(20);
    };
    answer({Qt::Key_Escape});
    fromMenu([](TKlsMainWizardForm *c) { choose(c, mwzTrack); });
    EXPECT_TRUE(waitFor([] { return !QApplication::activeModalWidget(); }));
    EXPECT_TRUE(form->MdiArea->subWindowList().isEmpty());
    EXPECT_FALSE(form->Session->State.NewFileMode);

    // Single recordings, a new session, separate files: method 3.
    answer({Qt::Key_1, Qt::Key_1, Qt::Key_2});
    fromMenu([](TKlsMainWizardForm *c) { choose(c, mwzTrack); });
    ASSERT_TRUE(waitFor([this] { return form->CurrentEditor() && form->CurrentEditor()->TrackProcessor; }));
    TWavEditor *editor = form->CurrentEditor();
    EXPECT_TRUE(editor->TrackMode);
    EXPECT_EQ(editor->TrackProcessor->MethodNumber(), 3);
    EXPECT_EQ(editor->pgc->currentWidget(), editor->TabTrkPro);
    // The track processor's commands are off while it is open.
    settle();
    EXPECT_FALSE(form->BtnTrackProcessor->isEnabled());
}

// In edit mode the button offers its two-entry menu; the second entry puts
// the current document's editor into track-processor mode (the command runs
// after the menu has gone).
TEST_F(StartWizard, TrackProcessorButtonInEditModeOffersTheCurrentDocument)
{
    startShown();
    const QString song = writeFile("song.wav", RampWav(22050));
    dialogs->answerFile(song);
    fromMenu([](TKlsMainWizardForm *c) { choose(c, mwzEdit); });
    ASSERT_TRUE(form->Session->State.EditMode);
    TWavEditor *editor = form->CurrentEditor();
    ASSERT_NE(editor, nullptr);
    form->BtnTrackProcessor->Click();
    auto *menu = form->findChild<QMenu *>(QStringLiteral("TrackProcessorPopupMenu"));
    ASSERT_NE(menu, nullptr);
    QAction *current = menu->findChild<QAction *>(QStringLiteral("MnuTrkProEdit"));
    ASSERT_NE(current, nullptr);
    current->trigger();
    menu->close();
    ASSERT_TRUE(waitFor([editor] { return editor->TrackProcessor != nullptr; }));
    EXPECT_TRUE(editor->TrackMode);
    EXPECT_EQ(editor->TrackProcessor->MethodNumber(), 0);
    EXPECT_EQ(wav().NumSamples, 22050);
}

// In edit mode Tools > Track processor becomes a submenu of both commands,
// its shortcut on the current-document one; outside edit mode it is one
// command again with its shortcut. A command chosen from a menu opens its
// dialogs only after the menu has been freed.
TEST_F(StartWizard, TrackProcessorMenuFollowsEditModeAndItsCommandsRunAfterTheMenuHasGone)
{
    startShown();
    QAction *item = form->Item(QStringLiteral("MnuToolsTrackProcessor"));
    ASSERT_NE(item, nullptr);
    const QKeySequence shortcut(Qt::CTRL | Qt::ALT | Qt::Key_T);
    form->WMRefreshMenus();
    EXPECT_EQ(item->menu(), nullptr);
    EXPECT_EQ(item->shortcut(), shortcut);

    const QString song = writeFile("song.wav", RampWav(22050));
    dialogs->answerFile(song);
    fromMenu([](TKlsMainWizardForm *c) { choose(c, mwzEdit); });
    ASSERT_TRUE(form->Session->State.EditMode);
    form->WMRefreshMenus();
    QPointer<QMenu> sub = item->menu();
    ASSERT_FALSE(sub.isNull());
    ASSERT_EQ(sub->actions().size(), 2);
    EXPECT_EQ(sub->actions()[0]->objectName(), QStringLiteral("MnuTrkProNew"));
    EXPECT_EQ(sub->actions()[1]->objectName(), QStringLiteral("MnuTrkProEdit"));
    EXPECT_EQ(sub->actions()[1]->shortcut(), shortcut);
    EXPECT_TRUE(item->shortcut().isEmpty());
    form->WMRefreshMenus(); // made once
    EXPECT_EQ(item->menu(), sub.data());

    // The button's menu chosen by keys: the welcome dialog of a new session
    // comes up after the menu is gone.
    form->BtnTrackProcessor->Click();
    QPointer<QMenu> menu = form->findChild<QMenu *>(QStringLiteral("TrackProcessorPopupMenu"));
    ASSERT_FALSE(menu.isNull());
    bool shown = false, menuGone = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (shown || !dialog || !dialog->objectName().startsWith(QStringLiteral("TrackProcessorWelcome")))
            return;
        shown = true;
        menuGone = menu.isNull();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    poll.start(10);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shown && !QApplication::activeModalWidget(); }));
    EXPECT_TRUE(menuGone);
    EXPECT_TRUE(form->MdiArea->subWindowList().size() == 1); // cancelled: no new document

    // Out of edit mode the submenu goes and the shortcut comes back.
    form->BtnEdit->SetDown(false);
    form->BtnEditClick();
    settle();
    ASSERT_FALSE(form->Session->State.EditMode);
    form->WMRefreshMenus();
    settle();
    EXPECT_EQ(item->menu(), nullptr);
    EXPECT_TRUE(sub.isNull());
    EXPECT_EQ(item->shortcut(), shortcut);
}

TEST_F(StartWizard, FromTheMenuTheToolWindowsAndEditModeCloseFirst)
{
    startShown();
    form->ShowSpecials(1);
    form->BtnEdit->SetDown(true);
    form->BtnEditClick();
    form->ShowRecorderWindow();
    settle();
    ASSERT_NE(form->Specials, nullptr);
    ASSERT_TRUE(form->Session->State.EditMode);
    fromMenu([](TKlsMainWizardForm *c) {
        // Centred over the documents once the window is placed.
        QTest::keyClick(c, Qt::Key_Escape);
    });
    EXPECT_EQ(form->Specials, nullptr);
    EXPECT_EQ(form->RecorderWindow, nullptr);
    EXPECT_FALSE(form->Session->State.EditMode);

    // At start nothing is closed but the recorder window.
    form->BtnEdit->SetDown(true);
    form->BtnEditClick();
    ctltest::whenModalShows<TKlsMainWizardForm>([](TKlsMainWizardForm *c) { QTest::keyClick(c, Qt::Key_Escape); });
    EXPECT_FALSE(form->ShowStartWizard(false));
    EXPECT_TRUE(form->Session->State.EditMode);
}

TEST_F(StartWizard, TheChooserIsCentredOverTheDocuments)
{
    startShown();
    form->StartupComplete = true;
    QRect placed;
    fromMenu([&](TKlsMainWizardForm *c) {
        placed = c->frameGeometry();
        QTest::keyClick(c, Qt::Key_Escape);
    });
    const QRect client(form->MdiArea->mapToGlobal(QPoint(0, 0)), form->MdiArea->size());
    const QRect work = form->screen()->availableGeometry();
    EXPECT_NEAR(placed.center().x(), std::min(client.center().x(), work.right() - placed.width() / 2), 2);
    EXPECT_LE(placed.bottom(), work.bottom());
    EXPECT_LE(placed.right(), work.right());
}

TEST_F(StartWizard, TheYSwitchShowsTheChooserInPlaceOfOpeningTheFile)
{
    setIni("Flags", "Wizard", "1");
    const QString song = writeFile("song.wav", RampWav(1000));
    bool shown = false;
    ctltest::whenModalShows<TKlsMainWizardForm>([&](TKlsMainWizardForm *c) {
        shown = true;
        QTest::keyClick(c, Qt::Key_Escape);
    });
    start({song, "-Y"});
    EXPECT_TRUE(shown);
    EXPECT_TRUE(wav().FileName.isEmpty()) << "the file is not opened";
    EXPECT_FALSE(playing());
}

TEST_F(StartWizard, TheWizardButtonOffersThreeWizards)
{
    startShown();
    ASSERT_TRUE(form->BtnWizard->isEnabled());
    ASSERT_NE(form->BtnWizardPopupMenu, nullptr);
    QStringList names;
    for (QAction *a : form->BtnWizardPopupMenu->actions())
        names << a->objectName();
    EXPECT_EQ(names, (QStringList{"MnuBtnWizardAudio", "MnuBtnWizardStart", "MnuBtnWizardRecorder"}));
    EXPECT_EQ(form->BtnWizardPopupMenu->actions()[1]->text(), form->Item("MnuFileWizard")->text());
    form->BtnWizardPopupMenu->actions()[2]->trigger();
    EXPECT_NE(form->RecorderWindow, nullptr);
}

// The step wizard from the chooser records through the real recorder: a
// recording straight into a file, started from its record page through the
// start dialog, gives a file of the recorded length.
TEST_F(StartWizard, TheStepWizardRecordsIntoAFile)
{
    // New opens an editor, which must not take the recording meant for the file.
    setIni("Flags", "NewOpenEditor", "1");
    startShown();
    fromMenu([](TKlsMainWizardForm *c) { choose(c, mwzWizard); });
    TKlsWizardForm *w = form->StepWizard;
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    form->RequestMenuRefresh();
    settle();
    EXPECT_TRUE(form->Item("MnuFileWizard")->isChecked());
    EXPECT_TRUE(w->Button2->isEnabled());

    // The level page monitors; leaving it stops monitoring.
    w->BtnNextClick();
    settle();
    EXPECT_TRUE(form->BtnRecordLevel->Down());
    w->BtnNextClick();
    settle();
    EXPECT_FALSE(form->BtnRecordLevel->Down());
    ASSERT_EQ(w->PageIndex(), 2);

    // The start dialog, cancelled: nothing records, the page stays.
    const QByteArray before = klstest::readAll(CfgIniFileName());
    ctltest::whenModalShows<TKlsRecorderStartForm>([](TKlsRecorderStartForm *d) { d->BtnCancel->Click(); });
    w->BtnRecordClick();
    settle();
    EXPECT_FALSE(form->IsRecording());
    EXPECT_FALSE(form->Session->State.NewFileMode);
    EXPECT_EQ(w->PageIndex(), 2);
    EXPECT_EQ(w->RecordTag, 0);
    EXPECT_EQ(klstest::readAll(CfgIniFileName()), before);

    // Started into a file: the dialog goes over the wizard, inside the work area.
    QRect dialogRect;
    ctltest::whenModalShows<TKlsRecorderStartForm>([&](TKlsRecorderStartForm *d) {
        dialogRect = d->frameGeometry();
        const int i = d->coboxTarget->findText(d->coboxTarget->itemText(TKlsRecorderSettingsForm::TargetFile));
        d->coboxTarget->setCurrentIndex(i);
        emit d->coboxTarget->activated(i);
        d->edFileName->setText("wizard take");
        emit d->edFileName->textEdited("wizard take");
        d->BtnStart->Click();
    });
    w->BtnRecordClick();
    settle();
    ASSERT_TRUE(form->IsRecording());
    EXPECT_EQ(w->RecordTag, 1);
    EXPECT_TRUE(w->lblRecIsRun->isVisibleTo(w));
    EXPECT_FALSE(form->Item("MnuFileWizard")->isEnabled()) << "not while recording";
    const QRect wizardRect = w->frameGeometry();
    const QRect work = form->screen()->availableGeometry();
    EXPECT_NEAR(dialogRect.center().x(), std::min(wizardRect.center().x(), work.right() - dialogRect.width() / 2), 2);
    EXPECT_EQ(dialogRect.top(), std::min(wizardRect.top() - 30, work.bottom() - dialogRect.height() + 1));
    EXPECT_LE(dialogRect.bottom(), work.bottom());

    record(2000);
    w->BtnRecordClick();
    settle();
    EXPECT_FALSE(form->IsRecording());
    EXPECT_EQ(w->PageIndex(), 4) << "a recording into a file skips the save page";
    const QString take = file("wizard take.wav");
    ASSERT_TRUE(QFileInfo::exists(take)) << "not only in a document named after it";
    const std::vector<int64_t> got = recordtest::SoxFrameIndices(take);
    EXPECT_NEAR(double(got.size()), 2.0 * 44100, 0.03 * 44100) << "two seconds recorded";
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], int64_t(i)) << i;

    // Edit: the recording opens in an editor; the wizard closes.
    w->Button1Click();
    settle();
    EXPECT_EQ(form->StepWizard, nullptr);
    EXPECT_TRUE(form->Session->State.EditMode);
    ASSERT_NE(form->CurrentEditor(), nullptr);
    EXPECT_EQ(wav().FileName, take);
    EXPECT_EQ(form->CurrentEditor()->pgc->currentWidget(), form->CurrentEditor()->TabWizard)
        << "the editor shows its restoration wizard";
}

// The step wizard's track-processor step runs the command while the wizard
// is still open: its questions come before the wizard closes.
TEST_F(StartWizard, TheStepWizardsTrackProcessorStepRunsBeforeTheWizardCloses)
{
    startShown();
    form->RunStartChoice(mwzWizard);
    TKlsWizardForm *w = form->StepWizard;
    ASSERT_NE(w, nullptr);
    bool shown = false, wizardOpen = false;
    ctltest::whenModalShows(std::function<bool(QWidget *)>([&](QWidget *W) {
        if (!W->objectName().startsWith(QStringLiteral("TrackProcessorWelcome")))
            return false;
        shown = true;
        wizardOpen = form->StepWizard != nullptr && form->StepWizard->isVisible();
        QTest::keyClick(W, Qt::Key_Escape);
        return true;
    }));
    w->Button4Click();
    settle();
    EXPECT_TRUE(waitFor([&] { return shown && !QApplication::activeModalWidget(); }));
    EXPECT_TRUE(wizardOpen);
    EXPECT_EQ(form->StepWizard, nullptr);
    EXPECT_TRUE(form->MdiArea->subWindowList().isEmpty()) << "the welcome was cancelled";
}

// Coming back to the program brings an open step wizard to the top (a
// raised window is told so by its z-order event); leaving it does not.
TEST_F(StartWizard, ActivatingTheProgramRaisesTheStepWizard)
{
    class RaiseCount : public QObject {
    public:
        int Count = 0;
        bool eventFilter(QObject *, QEvent *Event) override
        {
            Count += Event->type() == QEvent::ZOrderChange;
            return false;
        }
    } raised;
    startShown();
    form->RunStartChoice(mwzWizard);
    ASSERT_NE(form->StepWizard, nullptr);
    settle();
    form->StepWizard->installEventFilter(&raised);
    QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
    QCoreApplication::sendEvent(qApp, &inactive);
    EXPECT_EQ(raised.Count, 0);
    QApplicationStateChangeEvent active(Qt::ApplicationActive);
    QCoreApplication::sendEvent(qApp, &active);
    EXPECT_EQ(raised.Count, 1);
    form->StepWizard->close();
    settle();
    ASSERT_EQ(form->StepWizard, nullptr);
    QCoreApplication::sendEvent(qApp, &active); // nothing left to raise
}

// Calling the start wizard while the step wizard is open only closes it.
TEST_F(StartWizard, TheMenuClosesAnOpenStepWizard)
{
    startShown();
    form->RunStartChoice(mwzWizard);
    ASSERT_NE(form->StepWizard, nullptr);
    bool chooser = false;
    ctltest::whenModalShows<TKlsMainWizardForm>([&](TKlsMainWizardForm *c) {
        chooser = true;
        c->reject();
    });
    EXPECT_FALSE(form->ShowStartWizard(true));
    settle();
    EXPECT_FALSE(chooser);
    EXPECT_EQ(form->StepWizard, nullptr);
    form->RequestMenuRefresh();
    settle();
    EXPECT_FALSE(form->Item("MnuFileWizard")->isChecked());
}

TEST_F(StartWizard, PicturesInEnglishAndGerman)
{
    for (const int language : {1, 0}) {
        SetProgramLanguage(language);
        TKlsMainWizardForm chooser;
        chooser.SetShowOnStart(true);
        chooser.SetChoiceEnabled(mwzTrack, false);
        chooser.SetChoiceEnabled(mwzCD, false);
        chooser.show();
        chooser.ButtonEnter(chooser.Buttons[mwzRecorder - 1]);
        ctltest::saveArtifact(&chooser, language ? "start-wizard-english" : "start-wizard-german");
    }
}

} // namespace
