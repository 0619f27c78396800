// What follows the start stages: the splash and the welcome sound (only
// without file arguments), the memory advice from an injected memory
// figure, the last editors restored in their order, place and state, the
// display windows reopened from their flags, and the welcome sound measured
// from what the virtual device played. Pictures of the splash and of the
// advice in both languages.
#include "MainFormFixture.h"

#include "ControlTestSupport.h"
#include "editor/forms/WavEditor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCmdLine.h"
#include "foundation/forms/controls/VclxButton.h"
#include "mainwindow/forms/KlsAbout.h"
#include "mainwindow/forms/KlsMainDisplays.h"
#include "mainwindow/core/KlsWelcomeSound.h"
#include "platform/core/IniFile.h"
#include "platform/core/MemoryStatus.h"
#include "platform/qtdialogs/QtDialogService.h"
#include "wavedata/dsp/DspTestUtil.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPainter>
#include <QTest>

#include <cmath>

#include <QFile>
#include <unistd.h>

namespace {

using namespace mainformtest;

// Drives the welcome stages in two ways: start() lets them run through, while startHeld() with
// tick() goes through them one timer tick at a time.
class Welcome : public MainFormTest {
protected:
    void TearDown() override
    {
        // The memory source is shared by the whole process, so an injected figure would otherwise
        // reach the tests that follow.
        kls::setMemoryStatusSource(nullptr);
        MainFormTest::TearDown();
    }
    // The start stages only: the welcome timer is left running but its
    // ticks are the test's.
    void startHeld(const QStringList &Arguments = {})
    {
        // The program file stands first, as in argv, so the given arguments begin at the second
        // place.
        ParseCommandLine(QStringList{klstest::programFile()} + Arguments);
        form = std::make_unique<TMainForm>();
        // The start stages run from the event loop, so up to 20 rounds are allowed for them to
        // reach the welcome timer.
        for (int i = 0; i < 20 && !form->WelcomeTimer->isActive(); ++i)
            settle();
        ASSERT_TRUE(form->WelcomeTimer->isActive());
        // Blocking the signals drops the timeouts but leaves the timer active. The handler then
        // runs only through tick(), and isActive() still tells whether the program has stopped the
        // timer itself.
        form->WelcomeTimer->blockSignals(true);
    }
    void tick()
    {
        form->WelcomeTimerTimer();
        settle();
    }
    static void setMemoryMB(quint64 MB)
    {
        // MB is captured by value because the source is called long after this function has
        // returned. For 1024 MB it reports 1024 * 1048576 = 1073741824 bytes in total and half of
        // that as available.
        kls::setMemoryStatusSource([MB](TMemoryStatusEx &S) {
            S = TMemoryStatusEx{};
            S.ullTotalPhys = MB * 1048576u;
            S.ullAvailPhys = S.ullTotalPhys / 2;
            return true;
        });
    }
    QString sox(const QString &Name, double Hz)
    {
        const QString path = file(Name);
        EXPECT_TRUE(SoxWav(path, {"1", "sine", QString::number(Hz)}));
        return path;
    }
    // WelcomeSound becomes null when the sound's thread has ended. The wait gives up after 30 s
    // without reporting it, so callers check the pointer afterwards.
    void waitForWelcomeSound()
    {
        QElapsedTimer waited;
        waited.start();
        while (form->WelcomeSound && waited.elapsed() < 30000)
            QTest::qWait(10);
    }
};

TEST_F(Welcome, SplashAndSoundOnlyWithoutFileArguments)
{
    setIni("Window", "WelcomeScreen", "1");
    setIni("Window", "WelcomeSound", "1");
    const QString take = sox("take.wav", 440);
    // A file argument suppresses both, -NOLOGO just the splash, and -DEBUG both again although it
    // names no file.
    struct {
        QStringList arguments;
        bool splash, sound;
    } cases[] = {{{}, true, true}, {{take}, false, false}, {{"-NOLOGO"}, false, true}, {{"-DEBUG"}, false, false}};
    // The sound's waits play the virtual device, so what it played tells
    // whether it was started however soon its thread has ended.
    PumpClock pump;
    const kls::ScopedClock scope(pump);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        form.reset();
        // The old form is gone before the device is emptied, so whatever is recorded afterwards
        // belongs to this case.
        vb().Reset();
        vb().KeepPlayed(true);
        startHeld(c.arguments);
        tick();
        EXPECT_EQ(bool(form->Splash), c.splash);
        // Without a splash one tick is enough to show the window; with one, the window stays back
        // until the splash has gone.
        EXPECT_EQ(form->WindowShown, !c.splash) << "the window waits for the splash";
        if (c.splash) {
            EXPECT_FALSE(form->Splash->OKBtn->isVisible());
        }
        waitForWelcomeSound();
        // The recording is read after the thread has ended, not while it may still be writing. It
        // also means no sound outlives the clock scope of this test.
        ASSERT_FALSE(form->WelcomeSound);
        EXPECT_EQ(!vb().Played().isEmpty(), c.sound);
    }
}

TEST_F(Welcome, ClosingTheSplashContinuesAtTheNextTickAndItClosesItselfAfterEightSeconds)
{
    setIni("Window", "WelcomeScreen", "1");
    startHeld();
    tick();
    ASSERT_TRUE(form->Splash);
    QTest::mouseClick(form->Splash->PaintBox1, Qt::LeftButton);
    settle();
    EXPECT_FALSE(form->Splash);
    EXPECT_FALSE(form->WindowShown) << "nothing happens before the next tick";
    // Closing by click moves the tick counter far beyond the splash's time instead of showing the
    // window itself; the next tick finds the time over and goes on.
    EXPECT_EQ(form->WelcomeTimer->Tag, 99999);
    tick();
    EXPECT_TRUE(form->WindowShown);
    EXPECT_FALSE(form->WelcomeTimer->isActive());

    // Left alone, the splash goes after 8000 ms of ticks.
    form.reset();
    startHeld();
    int ticks = 0;
    // Counts calls of tick(), so no real eight seconds pass. The first of the 81 brings up the
    // splash and the last shows the window; the bound of 200 ends the loop if that never happens.
    do {
        tick();
        ++ticks;
    } while (!form->WindowShown && ticks < 200);
    EXPECT_EQ(ticks, 81);
}

TEST_F(Welcome, MemoryAdviceFollowsTheMemoryFigure)
{
    // The value "1" switches the question off, so it is set to "0" for the advice to appear at
    // all.
    setIni("MainForm", "SkipCheckTempFile", "0");
    // 1024 MB with the automatic choice: switch temporary files on.
    setMemoryMB(1024);
    setIni("Flags", "TempFiles", "2");
    dialogs->answer(kls::MsgResult::Yes);
    start();
    ASSERT_EQ(dialogs->asked().size(), 1);
    const auto asked = dialogs->asked().first();
    EXPECT_TRUE(asked.Text.startsWith("This computer has 1024 MB")) << asked.Text.toStdString();
    EXPECT_TRUE(asked.Text.endsWith("Switch temporary files on now?")) << asked.Text.toStdString();
    EXPECT_EQ(asked.Caption, "Klarisonic");
    EXPECT_EQ(asked.Buttons, kls::MsgButtons::YesNoCancel);
    // Yes turns the automatic choice, 2, into always on, 1, both in the running settings and in
    // the ini file.
    EXPECT_EQ(form->Cfg.TempFiles, 1);
    EXPECT_EQ(TIniFile(CfgIniFileName()).ReadString("Flags", "TempFiles", ""), "1");
    EXPECT_TRUE(form->WindowShown);

    // 4096 MB with temporary files always on: the automatic choice back.
    form.reset();
    // The form starts with the value 1 stored by the run before. With 4096 MB the advice goes the
    // other way, and Yes sets it back to 2.
    setMemoryMB(4096);
    dialogs->answer(kls::MsgResult::Yes);
    start();
    EXPECT_EQ(form->Cfg.TempFiles, 2);
    EXPECT_GE(form->Cfg.TempFileLimit, 1024);

    // No, with the box ticked: never asked again.
    form.reset();
    setMemoryMB(1024);
    // The second argument ticks the box. No leaves TempFiles at 2, so the low memory would bring
    // the question again on the next start if the tick were not stored.
    dialogs->answer(kls::MsgResult::No, true);
    start();
    EXPECT_EQ(form->Cfg.TempFiles, 2);
    EXPECT_EQ(TIniFile(CfgIniFileName()).ReadString("MainForm", "SkipCheckTempFile", ""), "1");
    form.reset();
    start(); // an unexpected box would fail the test
    EXPECT_TRUE(form->WindowShown);
}

// Cancel ends the run at once: nothing is asked or stored, but the run's
// own temporary files go.
TEST_F(Welcome, CancelInTheMemoryAdviceEndsTheProgram)
{
    setIni("MainForm", "SkipCheckTempFile", "0");
    setMemoryMB(1024);
    // The file name carries the process id as eight uppercase hex digits: id 4660 is 0x1234 and
    // gives "00001234", hence kls000012340001.tmp.
    const QString pid = QStringLiteral("%1").arg(uint32_t(::getpid()), 8, 16, QLatin1Char('0')).toUpper();
    const QString own = file("kls" + pid + "0001.tmp");
    ASSERT_TRUE(klstest::writeAll(own, "x"));
    // Read after the setup has written its own keys, so any difference later comes from the run
    // itself.
    const QByteArray settings = klstest::readAll(CfgIniFileName());
    // The box is ticked as well, to show that Cancel does not store even that.
    dialogs->answer(kls::MsgResult::Cancel, true);
    start();
    EXPECT_FALSE(form->WindowShown);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->Closing) << "the window closed";
    EXPECT_EQ(klstest::readAll(CfgIniFileName()), settings) << "nothing was stored";
    EXPECT_FALSE(QFile::exists(own)) << "the run's temporary file is left";
}

// An audio setup that the wizard did not confirm: Yes goes on to the main
// window, No ends the program.
TEST_F(Welcome, AnUnconfirmedAudioSetupAsksWhetherToGoOn)
{
    const auto wizard = TMainForm::ShowAudioConfigWizard;
    int runs = 0;
    // Stands in for the wizard and reports that it was not confirmed. The comma expression counts
    // the call and then returns false; the count at the end proves one run per answer.
    TMainForm::ShowAudioConfigWizard = [&runs](QWidget *, TCfg &) { return ++runs, false; };
    for (const kls::MsgResult answer : {kls::MsgResult::Yes, kls::MsgResult::No}) {
        SCOPED_TRACE(int(answer));
        // Set again for each answer, so the second start does not depend on what the first one
        // stored.
        setIni("Flags", "DeviceWizardOk", "0");
        dialogs->answer(answer);
        start();
        ASSERT_GE(dialogs->asked().size(), 1);
        // The last question is examined because others may come before it. The expected texts are
        // looked up through the form and so follow the program language.
        EXPECT_EQ(dialogs->asked().back().Caption, form->Text(QStringLiteral("Warning")));
        EXPECT_EQ(dialogs->asked().back().Text, form->Text(QStringLiteral("ErrAudioConfigNotOk")));
        EXPECT_EQ(form->WindowShown, answer == kls::MsgResult::Yes);
        form.reset();
    }
    EXPECT_EQ(runs, 2);
    TMainForm::ShowAudioConfigWizard = wizard;
}

TEST_F(Welcome, ThreeEditorsComeBackInTheirOrderWithTheSecondActive)
{
    setIni("Flags", "ReloadLastEditors", "1");
    const QStringList files{sox("first.wav", 300), sox("second.wav", 500), sox("third.wav", 700)};
    start();
    // A window whose document area holds the three places (it comes back
    // in this size): an editor that would reach beyond the area is moved
    // into it.
    form->resize(1000, 750);
    settle();
    const QList<QRect> places{{10, 10, 500, 300}, {60, 40, 520, 310}, {110, 70, 540, 320}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(form->OpenFileIntoSlot(files[i], false, false, 1.0f));
        // Edit mode is switched on for the first file and stays on, so the later files get their
        // editors without another press of the button.
        if (!form->Session->State.EditMode) {
            form->BtnEdit->SetDown(true);
            form->BtnEditClick();
        }
        settle();
        ASSERT_TRUE(form->CurrentEditor());
        form->CurrentEditor()->Frame()->setGeometry(places[i]);
    }
    // Finds an editor by its file, since the pointers change with the restart. It reads form at
    // the time of the call and so serves both the first and the second form. Editors may hold null
    // entries.
    auto editorOf = [this](const QString &File) -> TWavEditor * {
        for (TWavEditor *e : form->Editors)
            if (e && e->Wav->FileName == File)
                return e;
        return nullptr;
    };
    // Activating the second editor raises it to the top, so the stacking from bottom to top
    // becomes first, third, second.
    form->MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(editorOf(files[1])->Frame()));
    settle();
    ASSERT_TRUE(form->close());
    form.reset();

    TCfgEditorHistory history;
    ReadEditorHistory(history);
    ASSERT_EQ(history.size(), 3);
    // The history is kept from bottom to top with the active editor last. Reopening in that order
    // restores the stacking, and the last one opened ends up active.
    EXPECT_EQ(history[0].File, files[0]);
    EXPECT_EQ(history[1].File, files[2]);
    EXPECT_EQ(history[2].File, files[1]);

    start();
    QStringList order; // bottom to top: the order they were opened in
    for (QMdiSubWindow *w : form->MdiArea->subWindowList(QMdiArea::StackingOrder))
        if (auto *e = qobject_cast<TWavEditor *>(w->widget()))
            order << e->Wav->FileName;
    EXPECT_EQ(order, (QStringList{files[0], files[2], files[1]}));
    ASSERT_TRUE(form->MdiArea->activeSubWindow());
    EXPECT_EQ(form->MdiArea->activeSubWindow()->widget(), editorOf(files[1]));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(editorOf(files[i])->Frame()->geometry(), places[i]) << i;
}

TEST_F(Welcome, MaximisedAndMinimisedEditorsComeBackSoAndMissingFilesAreSkipped)
{
    setIni("Flags", "ReloadLastEditors", "1");
    const QString small = sox("small.wav", 400), big = sox("big.wav", 600);
    // A hand-built history: minimised, gone, maximised.
    for (const auto &[n, name, left] : {std::tuple{"00", small, "-99999"}, std::tuple{"01", file("gone.wav"), "10"},
                                        std::tuple{"02", big, "99999"}}) {
        setIni("EditorHistory", QStringLiteral("File%1").arg(n), name);
        setIni("EditorHistory", QStringLiteral("Left%1").arg(n), left);
        for (const char *key : {"Top", "Width", "Height"})
            setIni("EditorHistory", QStringLiteral("%1%2").arg(key, n), "100");
    }
    start();
    int editors = 0;
    for (TWavEditor *e : form->Editors)
        if (e) {
            ++editors;
            if (e->Wav->FileName == small)
                EXPECT_TRUE(e->Frame()->isMinimized());
            else if (e->Wav->FileName == big)
                EXPECT_TRUE(e->Frame()->isMaximized());
            else
                ADD_FAILURE() << e->Wav->FileName.toStdString();
        }
    // The middle entry leaves no editor behind, and it does not keep the one after it from
    // opening.
    EXPECT_EQ(editors, 2);
}

TEST_F(Welcome, LastFileIsReopenedAndAMissingOneLeavesAnEmptySlot)
{
    setIni("Flags", "ReloadLastFile", "1");
    const QString take = sox("take.wav", 440);
    setIni("FileHistory", "File1", take);
    start();
    EXPECT_EQ(form->Documents->ActiveWav().FileName, take);
    form.reset();
    // The file goes while the history still names it, so this start must cope with an entry that
    // cannot be opened.
    QFile::remove(take);
    start();
    EXPECT_TRUE(form->Documents->ActiveWav().FileName.isEmpty());
}

TEST_F(Welcome, DisplayWindowsReopenFromTheirFlagsAndStoreThemOnClosing)
{
    setIni("Window", "FFTDisplay", "1");
    setIni("Window", "Oscilloscope", "1");
    setIni("Window", "Disco", "0");
    start();
    for (int i = 0; i < 10; ++i)
        settle();
    EXPECT_TRUE(form->Displays->Window("FFT"));
    EXPECT_TRUE(form->Displays->Window("Oscilloscope"));
    EXPECT_FALSE(form->Displays->Window("Disco"));
    EXPECT_FALSE(form->Displays->Window("FFT3D"));
    EXPECT_TRUE(form->BtnFFTdisplay->Down());

    // One display is closed, one opened and FFT left alone, so the flags read below, 1, 0 and 1,
    // must come from the state at closing and not from the values set at the top.
    form->Displays->Close(*form->Displays->Find("Oscilloscope"));
    form->Displays->Open(*form->Displays->Find("Disco"));
    settle();
    ASSERT_TRUE(form->close());
    TIniFile ini(CfgIniFileName());
    EXPECT_EQ(ini.ReadString("Window", "FFTDisplay", ""), "1");
    EXPECT_EQ(ini.ReadString("Window", "Oscilloscope", ""), "0");
    EXPECT_EQ(ini.ReadString("Window", "Disco", ""), "1");
}

TEST_F(Welcome, TheWelcomeSoundPlaysItsTwoTones)
{
    setIni("Window", "WelcomeSound", "1");
    PumpClock pump;
    const kls::ScopedClock scope(pump);
    start();
    ASSERT_TRUE(QFile::exists(ProgramFolder() + "welcome.mp3"));
    waitForWelcomeSound();
    ASSERT_FALSE(form->WelcomeSound) << "the thread ended and freed itself";
    const QByteArray played = vb().Played();
    std::vector<float> left;
    const auto *s = reinterpret_cast<const int16_t *>(played.constData());
    // The recording is 16-bit stereo: size() / 2 samples, left and right in turn. Stepping by two
    // picks the left channel, and i + 1 must still be inside so that a half frame at the end is
    // dropped.
    for (qsizetype i = 0; i + 1 < played.size() / 2; i += 2)
        left.push_back(s[i] / 32768.0f);
    size_t first = 0;
    // Skips the silence before the chime, taken as anything below 0.01 of full scale, so the
    // offsets below count from the first audible sample.
    while (first < left.size() && std::abs(left[first]) < 0.01f)
        ++first;
    // At 44100 Hz, 40000 samples are about 0.91 s, just under the chime's length.
    ASSERT_LT(first + 40000, left.size()) << "the whole chime (0.95 s) was played";
    // The chime: 880 Hz for 0.35 s, then 660 Hz.
    auto strongest = [&](size_t From, size_t Count) {
        double best = 0, bestHz = 0;
        for (int hz = 200; hz <= 2000; hz += 2) {
            const double a = dsptest::ToneAmplitude(left.data() + From, Count, 1, hz, 44100);
            if (a > best) {
                best = a;
                bestHz = hz;
            }
        }
        return bestHz;
    };
    // The first tone lasts 0.35 * 44100 = 15435 samples. This window covers 2000 to 10192 and
    // stays inside it; the next starts at 17000, after the change, and ends at 25192.
    EXPECT_NEAR(strongest(first + 2000, 8192), 880, 6);
    EXPECT_NEAR(strongest(first + 17000, 8192), 660, 6);
}

TEST_F(Welcome, AHiddenStartStaysInTheTrayUnlessEachFileGetsItsEditor)
{
    const auto tray = TMainForm::TrayAvailable;
    TMainForm::TrayAvailable = [] { return true; };
    const QString take = sox("take.wav", 440);
    // -Q alone starts hidden. Together with -E and a file it does not, because the editor has to
    // be seen.
    struct {
        QStringList arguments;
        bool hidden;
    } cases[] = {{{"-Q"}, true}, {{"-Q", "-E", take}, false}, {{}, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        form.reset();
        start(c.arguments);
        EXPECT_TRUE(form->WindowShown);
        EXPECT_EQ(bool(form->TrayIcon), c.hidden);
        EXPECT_EQ(form->isVisible(), !c.hidden);
        if (c.hidden) {
            // Called directly in place of a real click, for which the test would need a system
            // tray.
            form->WMTrayIcon(); // a click on the icon brings it back
            EXPECT_TRUE(form->isVisible());
        }
    }
    TMainForm::TrayAvailable = tray;
}

TEST_F(Welcome, Pictures)
{
    for (const char *language : {"1", "0"}) {
        SCOPED_TRACE(language);
        const QString suffix = QString(language) == "1" ? "en" : "de";
        form.reset();
        setIni("Default", "Language", language);
        setIni("Window", "WelcomeScreen", "1");
        // The held start keeps the splash up for as long as the picture takes, since no tick
        // arrives to close it.
        startHeld();
        tick();
        ASSERT_TRUE(form->Splash);
        TDlgAbout *splash = form->Splash;
        // The program keeps the main window back while the splash is up, so it is shown by hand to
        // serve as the background.
        form->setGeometry(0, 0, 900, 620);
        form->show();
        settle();
        QPixmap picture = form->grab();
        {
            QPainter p(&picture);
            // The splash is a separate window and missing from the form's grab, so it is painted
            // in at the centre.
            p.drawPixmap((picture.width() - splash->width()) / 2, (picture.height() - splash->height()) / 2,
                         splash->grab());
        }
        EXPECT_TRUE(picture.save(klstest::artifactsFolder() + "welcome-splash-" + suffix + ".png"));

        // The memory advice as the program shows it.
        form.reset();
        setIni("Window", "WelcomeScreen", "0");
        setIni("MainForm", "SkipCheckTempFile", "0");
        setMemoryMB(1024);
        // The real dialog service replaces the recording one until the end of this pass, so that
        // an actual message box can be pictured. It is declared before its scope and therefore
        // outlives it.
        kls::QtDialogService qt;
        const kls::ScopedDialogService qtScope(qt);
        kls::setMessageBoxLanguage([] { return GetProgramLanguage(); });
        bool shown = false;
        // Registered before start(), which blocks inside the modal box until the callback clicks
        // No.
        ctltest::whenModalShows<QMessageBox>([&](QMessageBox *box) {
            shown = true;
            box->checkBox()->setChecked(true);
            ctltest::saveArtifact(box, "welcome-memory-advice-" + suffix);
            box->button(QMessageBox::No)->click();
        });
        start();
        EXPECT_TRUE(shown);
        // Both hooks are global; they are cleared so that the next language begins without them.
        kls::setMessageBoxLanguage(nullptr);
        kls::setMemoryStatusSource(nullptr);
    }
}

} // namespace
