/*
 * Gives each window test a private data folder, the burner's English texts, a simulated writer and
 * scripted dialogs, then takes them down in reverse.
 */
#include "BurnerFormFixture.h"

#include "cdengine/core/CdBurnLog.h"
#include "cdengine/core/CdBurnTrack.h"
#include "foundation/core/config/KlsCfg.h"
#include "platform/core/IniFile.h"
#include "support/TestPaths.h"

#include <QFile>

void BurnerForms::SetUp()
{
    // Comes before InitKlsCfg, so that the ini and burn log land in this test's folder.
    DataHome.emplace("XDG_DATA_HOME", QFile::encodeName(Dir.file(QStringLiteral("data"))).constData());
    InitKlsCfg(QString::fromUtf8(klstest::paths::BinDir) + QStringLiteral("/KlarisonicCDBurner"));
    // The window reads its language from this ini; Texts gets the same one, so T() matches what
    // the window shows.
    TIniFile(CfgFolder() + QStringLiteral("klarisonic.ini")).WriteInteger(QStringLiteral("Default"), QStringLiteral("Language"), 1);
    Texts.SetLanguage(1);
    Texts.SetFileName(ProgramFolder() + QStringLiteral("KlarisonicCDBurner.txr"));
    // A failure returns before Rig and Dialogs exist; TearDown's resets accept empty pointers.
    ASSERT_GT(Texts.GetCount(), 100) << "the program's texts are missing";
    Rig = std::make_unique<cdbtest::WriterRig>();
    Dialogs = std::make_unique<klstest::ScriptedDialogs>();
}

void BurnerForms::TearDown()
{
    Dialogs.reset();
    Rig.reset();
    DataHome.reset();
    InitKlsCfg(klstest::programFile());
}

QString BurnerForms::T(const char *Key) const { return Texts.GetText(QLatin1String(Key)); }

QStringList BurnerForms::MakeFiles(int Count)
{
    // No length is a multiple of a sector's 588 frames, so the last sector is partly filled: 45334
    // / 588 = 77.1, counted as 78 sectors.
    const int frames[] = {45334, 17657, 22053, 61111, 3001};
    QStringList files;
    for (int i = 0; i < Count; ++i)
        files << cdbtest::MakeTrack(Dir, QStringLiteral("Track %1.wav").arg(i + 1), frames[i % 5], i + 1);
    return files;
}

void BurnerForms::FillTracks(TCDBurnAudioTracks &Tracks, int Count)
{
    for (const QString &f : MakeFiles(Count))
        ASSERT_GE(Tracks.AddFile(f), 0);
}

QString BurnerForms::ReadLog() const { return QString::fromUtf8(klstest::readAll(CDBurnLogFileName())); }
