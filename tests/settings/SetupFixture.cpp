/*
 * Gives each dialog test a private home and plays the user's part. SetUp redirects the environment
 * before the configuration is initialised, then stores a record whose paths exist and sets up the
 * scripted answers. open shows a dialog and lets settle run the pending events, while choose and
 * clickTab act on its controls directly.
 */
#include "SetupFixture.h"

#include "foundation/core/config/KlsCfg.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTabBar>
#include <QTabWidget>

namespace setuptest {

void SetupTest::SetUp()
{
    home = makeFolder("home");
    xdg.emplace("XDG_DATA_HOME", folder.file("data").toUtf8().constData());
    tmp.emplace("TMPDIR", makeFolder("tmp").toUtf8().constData());
    homeEnv.emplace("HOME", home.toUtf8().constData());
    InitKlsCfg(klstest::programFile());
    TCfg cfg;
    ReadCfg(cfg);
    cfg.LoadPath = makeFolder("load");
    cfg.SavePath = makeFolder("save");
    cfg.RecorderPath = makeFolder("takes");
    cfg.TempPath = makeFolder("temp");
    cfg.PeakPath = makeFolder("peaks");
    WriteCfg(cfg);
    setLanguage(1);
    dialogs.emplace();
}

void SetupTest::TearDown()
{
    dialogs.reset();
    settle();
    InitKlsCfg();
}

TCfg SetupTest::readCfg()
{
    TCfg cfg;
    ReadCfg(cfg);
    return cfg;
}

std::unique_ptr<TDlgSetup> SetupTest::open(const TCfg &Cfg, int InitialPage, bool AllowMain, bool AllowAudio)
{
    auto dialog = std::make_unique<TDlgSetup>();
    dialog->InitialPage = InitialPage;
    dialog->AllowMainPageChange = AllowMain;
    dialog->AllowAudioPageChange = AllowAudio;
    dialog->Cfg = Cfg;
    dialog->show();
    settle();
    return dialog;
}

void SetupTest::choose(QComboBox *Box, int Index)
{
    Box->setCurrentIndex(Index);
    // Qt sends activated only for a user's own pick, not for setCurrentIndex, so it is sent by
    // hand once the index is in place.
    emit Box->activated(Index);
}

void SetupTest::clickTab(QTabWidget *Control, int Index)
{
    // What a click on the tab bar does.
    Control->tabBar()->setCurrentIndex(Index);
}

void SetupTest::settle(int Ms)
{
    QElapsedTimer clock;
    clock.start();
    // The loop tests at its end, so even 0 milliseconds gives one round of events.
    do
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    while (clock.elapsed() < Ms);
}

void SetupTest::setLanguage(int Index)
{
    SetProgramLanguage(Index);
}

QString SetupTest::makeFolder(const QString &Name)
{
    const QString path = folder.file(Name + "/");
    QDir().mkpath(path);
    return path;
}

} // namespace setuptest
