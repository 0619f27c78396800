// The settings command: Cancel leaves the configuration exactly as it was,
// OK takes the dialog's record over and writes it, a language change asks
// for a restart and a refused restart keeps every change out.
#include "MainFormFixture.h"

#include "ControlTestSupport.h"
#include "devices/forms/KlsRecorderSettingsForm.h"
#include "devices/forms/KlsRecorderWizard.h"
#include "devices/core/WavInpPulse.h"
#include "devices/core/WavOutPulse.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "mainwindow/forms/KlsMainBackground.h"
#include "platform/core/IniFile.h"
#include "settings/forms/KlsSetup.h"
#include "settings/forms/SetupAudioDevicesPage.h"
#include "settings/forms/SetupGeneralPage.h"
#include "settings/forms/SetupRecorderFormatPage.h"
#include "settings/forms/SetupWindowPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMdiArea>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace {

using kls::MsgResult;
using mainformtest::MainFormTest;

// Runs the event loop (inside a modal dialog) until the dialog's one-shot
// page timers have all fired; false after a minute, a safety net only.
bool waitForOpeningTimers(TDlgSetup *d)
{
    QElapsedTimer clock;
    clock.start();
    const auto pending = [d] {
        return d->InitialPathPageTimer->isActive() || d->InitialSetPageIndexTimer->isActive() ||
               d->InitialAudioRecorderPageTimer->isActive();
    };
    while (pending()) {
        if (clock.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class Settings : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        for (const char *key : {"Load", "Save", "Recorder"})
            setIni("Path", key, folder.path());
    }
    // The user picks an entry of a drop-down list.
    static void choose(QComboBox *Box, int Index)
    {
        Box->setCurrentIndex(Index);
        emit Box->activated(Index);
    }
    // Runs the settings command with Act on the dialog from inside its
    // modal loop; the command's result.
    bool runSettings(int StartPage, std::function<void(TDlgSetup *)> Act, bool AllowMain = true,
                     bool AllowAudio = true)
    {
        bool shown = false;
        ctltest::whenModalShows<TDlgSetup>([&](TDlgSetup *d) {
            shown = true;
            Act(d);
        });
        const bool result = form->RunSettings(StartPage, AllowMain, AllowAudio);
        EXPECT_TRUE(shown);
        return result;
    }
};

TEST_F(Settings, CancelLeavesTheIniAsItWas)
{
    start();
    const QByteArray before = klstest::readAll(CfgIniFileName());
    const TCfg cfg = form->Cfg;
    EXPECT_FALSE(runSettings(0, [](TDlgSetup *d) {
        choose(d->Page<TSetupGeneralPage>()->cbxPriority, 3);
        d->findChild<QCheckBox *>("cbWelcomeSound")->click();
        d->CancelBtnClick();
    }));
    EXPECT_EQ(form->Cfg.Priority, cfg.Priority);
    EXPECT_EQ(form->Cfg.WelcomeSound, cfg.WelcomeSound);
    EXPECT_EQ(klstest::readAll(CfgIniFileName()), before);
}

TEST_F(Settings, OkTakesTheRecordOverAndWritesIt)
{
    start();
    const bool sound = form->Cfg.WelcomeSound;
    EXPECT_TRUE(runSettings(0, [](TDlgSetup *d) {
        d->findChild<QCheckBox *>("cbWelcomeSound")->click();
        choose(d->Page<TSetupRecorderFormatPage>()->cbxFrequency, 7);
        d->OKBtnClick();
    }));
    EXPECT_EQ(form->Cfg.WelcomeSound, !sound);
    EXPECT_EQ(form->Cfg.Frequency, 48000);
    TIniFile ini(CfgIniFileName());
    EXPECT_EQ(ini.ReadString("Window", "WelcomeSound", ""), sound ? "0" : "1");
    EXPECT_EQ(ini.ReadString("Default", "Frequency", ""), "48000");
    EXPECT_FALSE(form->RestartRequested);
    // The dialog comes back to the page it was left on.
    EXPECT_FALSE(runSettings(0, [](TDlgSetup *d) {
        d->pgcMain->tabBar()->setCurrentIndex(1);
        d->CancelBtnClick();
    }));
    EXPECT_EQ(form->SetupMainPage, 1);
}

// The session-time box takes effect without a restart: the strip at the
// master panel's foot grows to its designed height and shows the time, or
// shrinks to 5 pixels and goes blank.
TEST_F(Settings, TheSessionTimeBoxSwitchesTheStripAtOnce)
{
    setIni("Flags", "SessionTime", "0");
    start();
    holdTimers();
    ASSERT_EQ(form->SessionTimePanel->height(), 5);
    const int designed = ComponentTag(form->SessionTimePanel);
    ASSERT_GT(designed, 5);
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        EXPECT_TRUE(runSettings(0, [](TDlgSetup *d) {
            d->findChild<QCheckBox *>("cbSessionTime")->click();
            d->OKBtnClick();
        }));
        settle();
        form->TmrCheckTimer();
        EXPECT_EQ(form->Cfg.SessionTime, on);
        EXPECT_EQ(form->SessionTimePanel->height(), on ? designed : 5);
        EXPECT_EQ(form->SessionTimeLabel->text().isEmpty(), !on);
        EXPECT_EQ(form->DayTimeLabel->text().isEmpty(), !on);
    }
}

TEST_F(Settings, ALanguageChangeAsksForARestart)
{
    for (const MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
        QString program;
        QStringList arguments;
        // Put back however the case ends: the hook holds this case's locals.
        const auto restore = qScopeGuard([saved = TMainForm::StartDetached] { TMainForm::StartDetached = saved; });
        TMainForm::StartDetached = [&](const QString &p, const QStringList &a) {
            program = p;
            arguments = a;
            return true;
        };
        start();
        const QByteArray before = klstest::readAll(CfgIniFileName());
        const int language = form->Cfg.Language;
        dialogs->answer(answer);
        EXPECT_TRUE(runSettings(0, [language](TDlgSetup *d) {
            auto *general = d->Page<TSetupGeneralPage>();
            choose(general->coboxLanguage, language == 0 ? 1 : 0);
            choose(general->cbxPriority, 0);
            d->OKBtnClick();
        }));
        ASSERT_FALSE(dialogs->asked().isEmpty()) << "no restart question";
        const auto question = dialogs->asked().last();
        EXPECT_EQ(question.Text, form->Text("AskRestartProgram") + " ?");
        EXPECT_EQ(question.Caption, form->Text("Question"));
        if (answer == MsgResult::No) {
            // Nothing of that dialog is applied.
            EXPECT_EQ(form->Cfg.Language, language);
            EXPECT_NE(form->Cfg.Priority, 0);
            EXPECT_EQ(klstest::readAll(CfgIniFileName()), before);
            EXPECT_FALSE(form->RestartRequested);
            EXPECT_TRUE(form->isVisible());
        } else {
            EXPECT_EQ(form->Cfg.Language, language == 0 ? 1 : 0);
            EXPECT_EQ(TIniFile(CfgIniFileName()).ReadString("Default", "Priority", ""), "0");
            EXPECT_TRUE(form->RestartRequested);
            settle();
            form.reset();
            EXPECT_EQ(program, QCoreApplication::applicationFilePath());
            EXPECT_EQ(arguments, QStringList{"-NOCHECKMULTI"});
        }
        form.reset();
    }
}

TEST_F(Settings, TheRecorderWindowOpensTheLockedRecorderPage)
{
    start();
    EXPECT_TRUE(bool(TKlsRecorderSettingsForm::RunSetupDialog));
    EXPECT_TRUE(runSettings(2, [](TDlgSetup *d) {
        ASSERT_TRUE(waitForOpeningTimers(d));
        EXPECT_EQ(d->pgcMain->currentWidget(), d->TabAudio);
        EXPECT_EQ(d->pgcAudio->currentWidget(), d->TabAudioRecorder);
        d->pgcMain->tabBar()->setCurrentIndex(0);
        EXPECT_EQ(d->pgcMain->currentWidget(), d->TabAudio);
        choose(d->Page<TSetupRecorderFormatPage>()->cbxSound, 0);
        d->OKBtnClick();
    }, false, false));
    EXPECT_FALSE(form->Cfg.Stereo);
}

// The settings command stops the playback before the dialog opens; another
// driver model chosen there gives new playback and capture devices of that
// model, without a restart.
TEST_F(Settings, AnotherDriverModelMakesNewDevices)
{
    start({writeFile("take.wav", mainformtest::RampWav(44100 * 3))});
    holdTimers();
    settle();
    ASSERT_TRUE(form->Session->Playing());
    ASSERT_FALSE(dynamic_cast<TWavOutPulse *>(form->Session->Output()));
    bool playedOn = true;
    ctltest::whenModalShows<TDlgSetup>([&](TDlgSetup *d) {
        playedOn = form->Session->Playing();
        d->Page<TSetupAudioDevicesPage>()->rbDirectX->click();
        d->OKBtnClick();
    });
    // The command itself stops what plays before the dialog opens.
    form->BtnSetupClick();
    EXPECT_FALSE(playedOn);
    EXPECT_EQ(form->Cfg.DriverMode, 1);
    EXPECT_TRUE(dynamic_cast<TWavOutPulse *>(form->Session->Output()));
    EXPECT_TRUE(dynamic_cast<TWavInpPulse *>(form->RecordingSession->Input()));
    EXPECT_FALSE(form->RestartRequested);
    EXPECT_TRUE(form->isVisible());
}

// A picture chosen in the dialog shows behind the documents as soon as OK
// is pressed, in any of the formats the dialog offers.
TEST_F(Settings, APictureChosenInTheDialogShowsAtOnce)
{
    auto picture = [this](const QString &Name, QColor Colour, const char *Format) {
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Colour);
        const QString path = file(Name);
        EXPECT_TRUE(image.save(path, Format));
        return path;
    };
    auto middle = [this] {
        const QImage shown = form->MdiArea->viewport()->grab().toImage();
        return shown.pixelColor(shown.width() / 2, shown.height() / 2);
    };
    setIni("Files", "BkImage", picture("red.jpg", QColor(200, 30, 30), "JPG"));
    start();
    ASSERT_TRUE(form->isVisible());
    EXPECT_GT(middle().red(), 150);
    struct Case {
        const char *name;
        QColor colour;
        const char *format;
    };
    for (const Case c : {Case{"green.png", QColor(30, 200, 30), "PNG"}, Case{"blue.jpeg", QColor(30, 30, 200), "JPG"},
                         Case{"grey.bmp", QColor(120, 120, 120), "BMP"}}) {
        SCOPED_TRACE(c.name);
        const QString path = picture(QLatin1String(c.name), c.colour, c.format);
        dialogs->answerFile(path);
        EXPECT_TRUE(runSettings(0, [](TDlgSetup *d) {
            d->Page<TSetupWindowPage>()->BtnBkImage->Click();
            d->OKBtnClick();
        }));
        EXPECT_EQ(form->Cfg.BkImageFile, path);
        const QColor seen = middle();
        EXPECT_NEAR(seen.red(), c.colour.red(), 20);
        EXPECT_NEAR(seen.green(), c.colour.green(), 20);
        EXPECT_NEAR(seen.blue(), c.colour.blue(), 20);
    }
    EXPECT_TRUE(form->grab().save(klstest::artifactsFolder() + "main-background-chosen.png"));
}

} // namespace
