/*
 * Redirects process-wide state (environment, current folder, the static hooks of TKlsStart) for
 * each test and puts it back afterwards. SetUp changes the environment before it initialises the
 * configuration, and TearDown likewise drops the overrides before initialising again. Simulated
 * instances answer with the hash of their lower-cased folder.
 */
#include "KlsStartFixture.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsStrLib.h"
#include "foundation/core/text/Txtrsc.h"
#include "platform/core/IniFile.h"
#include "mainwindow/forms/KlsMainWindowLink.h"
#include "mainwindow/forms/KlsStart.h"

#include <QDir>

void KlsStartFixture::SetUp()
{
    for (const char *d : {"runtime", "data", "Work Folder", "elsewhere"})
        QDir().mkpath(dir.file(d));
    runtime.emplace("XDG_RUNTIME_DIR", dir.file("runtime").toLocal8Bit().constData());
    data.emplace("XDG_DATA_HOME", dir.file("data").toLocal8Bit().constData());
    InitKlsCfg(klstest::programFile());
    SetProgramLanguage(1);
    // Must be read before setCurrent, or TearDown would return to the test's own folder.
    previousFolder = QDir::currentPath();
    // Mixed case: the check compares folders without regard to case.
    QDir::setCurrent(dir.file("Work Folder"));
    // The static hook captures this fixture, so TearDown has to replace it.
    TKlsStart::HaltProcess = [this](int ExitCode) { haltedWith = ExitCode; };
}

void KlsStartFixture::TearDown()
{
    TKlsStart::HaltProcess = [](int ExitCode) { std::_Exit(ExitCode); };
    // Static too: a test's shortened wait, such as 50 ms, would otherwise carry over to the next.
    TKlsStart::HaltTimeoutMs = 10000;
    TKlsStart::InstanceReplyTimeoutMs = 3000;
    QDir::setCurrent(previousFolder);
    data.reset();
    runtime.reset();
    InitKlsCfg();
}

std::unique_ptr<kls::IpcWindow> KlsStartFixture::otherInstance(const QString &Folder)
{
    auto window = std::make_unique<kls::IpcWindow>();
    // The counter keeps names distinct within a test: other1, then other2.
    EXPECT_TRUE(window->Listen(TKlsMainWindowLink::WindowClass, QStringLiteral("other%1").arg(++instances)));
    const qint64 hash = TextHash(Folder.toLower());
    // Captures the hash by value because the handler outlives this call.
    window->OnMessage = [hash](quint32 Msg, qint64, qint64) -> qint64 {
        return Msg == TKlsMainWindowLink::WM_INSTANCEHASH ? hash : 0;
    };
    return window;
}

void KlsStartFixture::writeWarnMultipleInstance(bool On)
{
    TIniFile(CfgIniFileName()).WriteBool(QStringLiteral("Flags"), QStringLiteral("WarnMultipleInstance"), On);
}

QString KlsStartFixture::here() const
{
    return QDir::currentPath();
}

QString KlsStartFixture::generalText(const QString &Key) const
{
    TTxtRsc texts;
    texts.SetLanguage(GetProgramLanguage());
    texts.SetFileName(ProgramFolder() + QStringLiteral("klsgeneral.txr"));
    return texts.GetText(Key);
}
