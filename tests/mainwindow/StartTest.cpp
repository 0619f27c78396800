// The start stages, the switches they read, the private messages other
// programs send, closing (with only this process's temporary files
// deleted), the restart and the halt.
#include "MainFormFixture.h"

#include "devices/core/WavOutAlsa.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCmdLine.h"
#include "foundation/core/config/KlsStrLib.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/help/HtmlHelp.h"
#include "foundation/forms/ui/KlsWebBrowser.h"
#include "platform/core/IniFile.h"
#include "platform/core/ProcessPriority.h"
#include "ControlTestSupport.h"
#include "settings/forms/KlsSetup.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>

#include <unistd.h>

namespace {

using namespace mainformtest;

using Start = MainFormTest;

// Starts the window by hand instead of through the fixture's start(), so that its state can be
// checked between construction and the start stages that waitForStartup() lets run.
TEST_F(Start, StagesRunThenTheWindowShows)
{
    ParseCommandLine(QStringList{klstest::programFile()});
    form = std::make_unique<TMainForm>();
    EXPECT_FALSE(form->isVisible()) << "created hidden";
    // close() returns false here and true at the end of the test: the same call is only accepted
    // once the start stages are through.
    EXPECT_FALSE(form->close()) << "closing before the start stages ran is refused";
    waitForStartup();
    ASSERT_TRUE(form->WindowShown);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->ControlsEnabled);
    EXPECT_TRUE(form->TmrCheck->isActive());
    EXPECT_EQ(form->windowTitle(), "Klarisonic");
    // The cast gives null for an output of another class, so this proves which backend was made,
    // not merely that one exists.
    EXPECT_TRUE(dynamic_cast<TWavOutAlsa *>(form->Session->Output())) << "driver model 0";
    EXPECT_TRUE(form->SoundOutputAvailable);
    EXPECT_EQ(form->Documents->Active(), 0);
    // Before any file is loaded, every document slot must already have its helper objects and a
    // sample rate, and only the file name is empty.
    for (const TWav &wav : form->Documents->Wavs) {
        ASSERT_TRUE(wav.Tmp && wav.ID3v1 && wav.ID3v2);
        EXPECT_EQ(wav.Frequency, 44100);
        EXPECT_TRUE(wav.FileName.isEmpty());
    }
    EXPECT_TRUE(form->BtnLoad->isEnabled());
    EXPECT_FALSE(form->BtnPlay->isEnabled()) << "nothing to play";
    EXPECT_TRUE(form->close());
}

TEST_F(Start, MenusAndHintsSpeakTheProgramLanguage)
{
    struct {
        const char *language;
        QStringList switches;
        QString open, run, hint;
    } cases[] = {
        {"1", {}, "&Open...", "&Run", "Open a file (F3)"},
        {"0", {}, QStringLiteral("Ö&ffnen..."), "&Wiedergabe", QStringLiteral("Datei öffnen (F3)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        form.reset();
        // The old window is gone before the language is written and the new one starts afterwards,
        // so each round reads its own value.
        setIni("Default", "Language", c.language);
        start(c.switches);
        EXPECT_EQ(form->Item("MnuFileOpen")->text(), c.open);
        EXPECT_EQ(form->findChild<QMenu *>("MnuRun")->title(), c.run);
        EXPECT_EQ(form->BtnLoad->Hint(), c.hint);
        EXPECT_FALSE(form->Item("MnuFileSave")->text().startsWith('#')) << "every caption has its text";
    }
    // "-L0" switches the program to German and stores the choice.
    form.reset();
    // The last round above left "0" in the file. Without this line the check for a stored "0"
    // would pass even if the switch wrote nothing.
    setIni("Default", "Language", "1");
    start({"-L0"});
    EXPECT_EQ(form->Cfg.Language, 0);
    EXPECT_EQ(TIniFile(CfgIniFileName()).ReadString("Default", "Language", ""), "0");
}

// The window's actions by name: the first of a name in the window, one
// made after the window was built, none once renamed or deleted, and none
// of the editors' own.
TEST_F(Start, ActionsAreFoundByNameAsTheyComeAndGo)
{
    start();
    QAction *open = form->Item(QStringLiteral("MnuFileOpen"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open, form->menuBar()->findChild<QAction *>(QStringLiteral("MnuFileOpen")));
    auto *late = new QAction(form->menuBar());
    late->setObjectName(QStringLiteral("MnuLateItem"));
    // Same name as the menu's action but made later and owned by the window itself, so a lookup
    // that lets the newest entry win would return this one.
    auto *twin = new QAction(form.get());
    twin->setObjectName(QStringLiteral("MnuFileOpen"));
    EXPECT_EQ(form->Item(QStringLiteral("MnuLateItem")), late);
    EXPECT_EQ(form->Item(QStringLiteral("MnuFileOpen")), open) << "the first of a name stays the one found";
    // Renaming must take effect at once in both directions: the old name finds nothing and the new
    // one finds the same object.
    late->setObjectName(QStringLiteral("MnuRenamedItem"));
    EXPECT_EQ(form->Item(QStringLiteral("MnuLateItem")), nullptr);
    EXPECT_EQ(form->Item(QStringLiteral("MnuRenamedItem")), late);
    // After the delete a remembered pointer would dangle, so the lookup has to answer null for
    // this name.
    delete late;
    EXPECT_EQ(form->Item(QStringLiteral("MnuRenamedItem")), nullptr);
    // Owned by the document area instead of the window or its menu bar, which puts it outside what
    // Item() may find.
    auto *editorsOwn = new QAction(form->MdiArea);
    editorsOwn->setObjectName(QStringLiteral("MnuEditorsOwnItem"));
    EXPECT_EQ(form->Item(QStringLiteral("MnuEditorsOwnItem")), nullptr);
    // Removing the later namesake must not take the first action's entry with it.
    delete twin;
    EXPECT_EQ(form->Item(QStringLiteral("MnuFileOpen")), open);
}

TEST_F(Start, SoundMixerAndBrowserSwitches)
{
    // Only the first of "-M", "-S" and "-X" present counts.
    struct {
        // Each row lists the switches and what must still be available. With "-S" and "-X" sound
        // is off but the browser stays on, because "-S" already counted and "-X" is passed over.
        QStringList switches;
        bool sound, mixer, browser;
    } cases[] = {{{}, true, true, true},           {{"-S"}, false, true, true},    {{"-M"}, true, false, true},
                 {{"-M", "-S"}, true, false, true}, {{"-X"}, true, true, false},    {{"-S", "-X"}, false, true, true},
                 {{"-M", "-X"}, true, false, true}};
    // The play button is disabled while nothing is loaded, so its state only tells something about
    // the sound output once a file is in the slot.
    const QString take = writeFile("take.wav", RampWav(44100));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.switches.join(' ').toStdString());
        form.reset();
        // This flag lives outside the window and survives it. The "-X" row turns it off, so it is
        // set again before each start, and once more after the loop for the tests that follow.
        WebBrowserAllowed = true;
        start(c.switches);
        EXPECT_EQ(form->SoundOutputAvailable, c.sound);
        EXPECT_EQ(form->MixerAllowed, c.mixer);
        auto *help = form->findChild<THtmlHelp *>();
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->Handler()->CanActiveX, c.browser) << "the help's browser control";
        EXPECT_EQ(WebBrowserAllowed, c.browser);
        ASSERT_TRUE(form->OpenFileIntoSlot(take, true, false, 1.0f));
        EXPECT_EQ(form->BtnPlay->isEnabled(), c.sound) << "no playing without sound output";
    }
    WebBrowserAllowed = true;
}

TEST_F(Start, MissingWorkFoldersOpenTheSettingsOnTheFoldersPageAndCancelClosesTheWindow)
{
    // The folder "gone" is never created, which is what makes the start find a missing work
    // folder.
    setIni("Path", "Temp", folder.path() + "gone/");
    int page = -1;
    // Registered before start(), because the dialog is modal and appears while the start is still
    // running. The handler notes the page and then cancels, so the start can go on.
    ctltest::whenModalShows<TDlgSetup>([&page](TDlgSetup *d) {
        page = d->InitialPage;
        d->CancelBtnClick();
    });
    start();
    EXPECT_EQ(page, TDlgSetup::InitialPagePath);
    EXPECT_TRUE(form->SettingsRefused);
    EXPECT_FALSE(form->WindowShown);
    EXPECT_FALSE(form->isVisible());
}

// The audio set-up not confirmed at the start: the warning asks whether to go
// on; No closes the main window the normal way (the settings are written, as
// on every close after the layout was made), Yes shows it.
TEST_F(Start, AnUnconfirmedAudioSetUpAsksAndNoClosesTheProgram)
{
    const auto saved = TMainForm::ShowAudioConfigWizard;
    int wizards = 0;
    // Stands in for the real wizard: it counts the calls and returns false, meaning not confirmed.
    // The function is static and outlives the window, so the saved one is put back at the end.
    TMainForm::ShowAudioConfigWizard = [&wizards](QWidget *, TCfg &) {
        ++wizards;
        return false;
    };
    struct {
        kls::MsgResult answer;
        bool shown;
    } cases[] = {{kls::MsgResult::No, false}, {kls::MsgResult::Yes, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.answer));
        form.reset();
        wizards = 0;
        // Written anew in each round, so that the wizard is due whatever the previous round left
        // in the file.
        setIni("Flags", "DeviceWizardOk", "0");
        dialogs->answer(c.answer);
        start();
        EXPECT_EQ(wizards, 1);
        ASSERT_EQ(dialogs->asked().size(), 1);
        EXPECT_EQ(dialogs->asked().back().Text, "The audio configuration is not confirmed. Continue anyway?");
        EXPECT_EQ(dialogs->asked().back().Caption, "Warning");
        EXPECT_EQ(dialogs->asked().back().Buttons, kls::MsgButtons::YesNo);
        EXPECT_EQ(form->WindowShown, c.shown);
        EXPECT_EQ(form->isVisible(), c.shown);
        if (!c.shown) {
            EXPECT_EQ(TIniFile(CfgIniFileName()).ReadString("Flags", "WarnMultipleInstance", ""), "1")
                << "the close wrote the settings";
            EXPECT_EQ(TIniFile(CfgIniFileName()).ReadString("Flags", "DeviceWizardOk", ""), "0");
        }
        // A fresh dialog recorder starts with no questions, which keeps the check for exactly one
        // question valid in the second round.
        dialogs.reset();
        dialogs.emplace();
    }
    TMainForm::ShowAudioConfigWizard = saved;
}

TEST_F(Start, ClosingDeletesOnlyThisProcessesTemporaryFiles)
{
    // The process number as eight upper-case hex digits, padded with zeros: 43981 becomes
    // 0000ABCD, giving the file name kls0000ABCD0001.tmp.
    const QString own = QStringLiteral("%1").arg(uint32_t(getpid()), 8, 16, QLatin1Char('0')).toUpper();
    const QString other = QStringLiteral("%1").arg(uint32_t(getpid() + 1), 8, 16, QLatin1Char('0')).toUpper();
    const QStringList mine = {"kls" + own + "0001.tmp", "~kls" + own + "00A0B0C0~.tmp"};
    // Near misses, each differing in one respect: another process's number in both name forms, no
    // number at all, the right number with another extension, and another prefix.
    const QStringList theirs = {"kls" + other + "0001.tmp", "~kls" + other + "00A0B0C0~.tmp", "klsnotes.tmp",
                                "kls" + own + "0001.txt", "other.tmp"};
    for (const QString &name : mine + theirs)
        writeFile(name, "x");
    start();
    ASSERT_TRUE(form->close());
    for (const QString &name : mine)
        EXPECT_FALSE(QFile::exists(file(name))) << name.toStdString();
    for (const QString &name : theirs)
        EXPECT_TRUE(QFile::exists(file(name))) << "another instance's file stays: " << name.toStdString();
}

TEST_F(Start, ClosingStoresTheSettings)
{
    start();
    form->StartupComplete = true;
    // The place is the frame's corner, as View > Default position sets it.
    form->move(40, 50);
    form->resize(700, 500);
    ASSERT_TRUE(form->close());
    TIniFile ini(CfgIniFileName());
    // Stored as left, top, right, bottom and not as width and height: 40 + 700 = 740 and 50 + 500
    // = 550.
    EXPECT_EQ(ini.ReadString("Window", "Position", ""), "40,50,740,550");
    EXPECT_EQ(ini.ReadString("Flags", "WarnMultipleInstance", ""), "1") << "the whole record is written";
}

TEST_F(Start, RestartStartsTheProgramWithoutTheInstanceCheck)
{
    QString program;
    QStringList arguments;
    const auto saved = TMainForm::StartDetached;
    // Records the call and reports success, so no second program is started by the test.
    TMainForm::StartDetached = [&](const QString &p, const QStringList &a) {
        program = p;
        arguments = a;
        return true;
    };
    start();
    form->RestartRequested = true;
    EXPECT_TRUE(form->close());
    form.reset();
    // The real function returns only after the window is closed and destroyed, so a restart from
    // either step would still land in the recorder.
    TMainForm::StartDetached = saved;
    EXPECT_EQ(program, QCoreApplication::applicationFilePath());
    EXPECT_EQ(arguments, QStringList{"-NOCHECKMULTI"}) << "an argument list, no command line for a shell";
}

TEST_F(Start, HaltEndsWithoutQuestionsOrWriting)
{
    int exitCode = -1;
    const auto saved = TMainForm::HaltProcess;
    // Takes down the exit code instead of ending the process, which is the test program itself.
    // The initial -1 shows whether it was called.
    TMainForm::HaltProcess = [&](int code) { exitCode = code; };
    start();
    form->Cfg.Frequency = 22050; // would be written by a normal close
    // Taken after the start, so that anything the start itself writes does not count as a change.
    const klstest::FileSnapshot before = klstest::snapshotOf(CfgIniFileName());
    form->PostMessage(TMainMessage::Halt);
    // The message is posted, so it is handled only when events run here. Restoring the real
    // function before this would let the halt end the test program.
    settle();
    TMainForm::HaltProcess = saved;
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(klstest::snapshotOf(CfgIniFileName()), before);
    EXPECT_EQ(dialogs->asked().size(), 0);
}

TEST_F(Start, InstanceHashIsTheHashOfTheLowerCasedFolder)
{
    const QString saved = QDir::currentPath();
    QDir(folder.path()).mkdir("Work Folder");
    start();
    ASSERT_TRUE(QDir::setCurrent(folder.path() + "Work Folder"));
    const qint64 here = form->Perform(TMainMessage::InstanceHash);
    // The whole path is lower-cased before hashing, so "Work Folder" counts as "work folder", and
    // no separator follows the last folder.
    EXPECT_EQ(here, qint64(TextHash((folder.path() + "work folder").toLower())));
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    // The hash follows the current directory at the time of the call; a value remembered from the
    // start would be equal here.
    EXPECT_NE(form->Perform(TMainMessage::InstanceHash), here);
    QDir::setCurrent(saved);
}

TEST_F(Start, PriorityMenuShowsTheSchedulersClass)
{
    start();
    form->SetPriority(1);
    settle();
    EXPECT_EQ(kls::processPriorityClass(), kls::PriorityClass::Normal);
    EXPECT_TRUE(form->Item("MnuFilePriorityNormal")->isChecked());
    // The Normal class is checked for every user. Only the step up to High needs root, so the test
    // stops here for others.
    if (geteuid() != 0)
        GTEST_SKIP() << "raising the priority needs privileges";
    form->Item("MnuFilePriorityHigh")->trigger();
    settle();
    EXPECT_EQ(kls::processPriorityClass(), kls::PriorityClass::High);
    EXPECT_TRUE(form->Item("MnuFilePriorityHigh")->isChecked());
    EXPECT_FALSE(form->Item("MnuFilePriorityNormal")->isChecked());
    // The priority belongs to the whole process, so it is set back to Normal for the tests that
    // run after this one.
    form->SetPriority(1);
    EXPECT_EQ(kls::processPriorityClass(), kls::PriorityClass::Normal);
}

TEST(ProcessPriority, ClassesAndNiceValues)
{
    using kls::PriorityClass;
    // The rows sit on the edges of the bands: 10 is still Idle and 9 is Normal, -5 is Normal and
    // -6 is High, while -16 is already Realtime.
    struct {
        int nice;
        PriorityClass cls;
    } cases[] = {{19, PriorityClass::Idle}, {10, PriorityClass::Idle},   {9, PriorityClass::Normal},
                 {0, PriorityClass::Normal}, {-5, PriorityClass::Normal}, {-6, PriorityClass::High},
                 {-10, PriorityClass::High}, {-16, PriorityClass::Realtime}, {-20, PriorityClass::Realtime}};
    for (const auto &c : cases)
        EXPECT_EQ(kls::classOfNice(c.nice), c.cls) << c.nice;
    // The nice value chosen for a class must fall inside that class's own band, otherwise a
    // priority just set would be read back as a different one.
    for (PriorityClass c : {PriorityClass::Idle, PriorityClass::Normal, PriorityClass::High, PriorityClass::Realtime})
        EXPECT_EQ(kls::classOfNice(kls::niceOfClass(c)), c);
}

} // namespace
