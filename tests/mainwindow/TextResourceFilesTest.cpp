// The text-resource files the program opens, by the names it opens them
// under: each lies in the program folder and holds German and English. The
// table is checked against the sources too, so a name changed on one side
// only (the code or the file) fails here and not as raw "#key" texts on a
// user's screen.
#include "foundation/core/text/Txtrsc.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Every text-resource file the main program opens.
const char *const TextResourceFiles[] = {
    "klsabout.txr", "KlsAudioConfigWizard.txr", "klscdplayer.txr", "klscdplayerselect.txr",
    "klscdromdbeditor.txr", "klscfgconverter.txr", "klsdynamicprocessor.txr", "klsechoprocessor.txr",
    "klseditor.txr", "klseditorcolor.txr", "klseditordlginsovl.txr", "klseditorpreprocessconfig.txr",
    "klseditorsubform.txr", "klseditortrackassi.txr", "klseditsettrackstartstop.txr", "klsequalizer.txr",
    "klsequalizer10.txr", "klsfftdisplay.txr", "klsfftdisplay3d.txr", "klsfilter.txr", "klsfilterbandpass.txr",
    "klsfiltercfgmanager.txr", "klsfilterclick.txr", "klsfilterdcoffset.txr", "klsfilterdeesser.txr",
    "klsfilterdnr.txr", "klsfilterdynamic.txr", "klsfilterecho.txr", "klsfilterfftdnr.txr",
    "klsfilterfftnoise.txr", "klsfiltergap.txr", "klsfilterlimiter.txr", "klsfiltermultibanddynamic.txr",
    "klsfilternotch.txr", "klsfilterpluginvst.txr", "klsfilterreverb.txr", "klsfilterrumpel.txr",
    "klsfilterstereoexpander.txr", "klsfiltervibratotremolo.txr", "klsgeneral.txr", "klsimportcdromform.txr",
    "klslissajousdisplay.txr", "klsloudnessconfigdialog.txr", "klsmain.txr", "klsmainwizard.txr",
    "klsoscilloscope.txr", "klsrecorderstart.txr", "klsrecorderstartstream.txr", "klsrecorderwizard.txr",
    "klsreverbprocessor.txr", "klsselectmdichild.txr", "klssetup.txr", "klssetuplameexe.txr", "klssonglist.txr",
    "klsspecial.txr", "klstimer.txr", "klstrackprocessor.txr", "klstrackprocessorbatchwizard.txr",
    "klstrackprocessorcddb.txr", "klstrackprocessorexportsonglist.txr", "klstrackprocessorsortfiles.txr",
    "klstrackproselfilter.txr", "klswarning.txr", "klswizard.txr", "klswobble.txr",
    "MultiBandDynamicCompressorBandDialog.txr", "MultiBandDynamicCompressorDialog.txr",
    // The track processor's run and batch windows keep their texts apart.
    "klstrackprocessorbatch.txr", "klstrackprocessorcdburn.txr", "klstrackprocessorrun.txr",
    "klstrackprocessorrunpages.txr",
};

QSet<QString> TableNames()
{
    QSet<QString> names;
    for (const char *name : TextResourceFiles)
        names.insert(QString::fromLatin1(name));
    return names;
}

} // namespace

TEST(TextResourceFiles, EachLiesInTheProgramFolderInBothLanguages)
{
    const QString folder = QString::fromUtf8(klstest::paths::BinDir) + QLatin1Char('/');
    for (const char *name : TextResourceFiles) {
        SCOPED_TRACE(name);
        const QString file = folder + QLatin1String(name);
        ASSERT_TRUE(QFile::exists(file));
        for (int language : {0, 1}) {
            TTxtRsc texts;
            texts.SetLanguage(language);
            texts.SetFileName(file);
            texts.Load();
            EXPECT_GE(texts.GetLanguageCount(), 2);
            EXPECT_GT(texts.GetCount(), 0) << language;
        }
    }
}

// Every quoted ".txr" name in the program's sources is one of the table:
// the program opens no file the table (and so the first test) leaves out.
TEST(TextResourceFiles, TheSourcesOpenNoOtherName)
{
    QDir root(QString::fromUtf8(klstest::paths::TestDataDir));
    ASSERT_TRUE(root.cd(QStringLiteral("../..")));
    const QSet<QString> table = TableNames();
    const QRegularExpression quoted(QStringLiteral("\"([A-Za-z0-9_]+\\.txr)\""));
    const QStringList skipped{QStringLiteral("build"), QStringLiteral("tests"), QStringLiteral("bench"),
                              QStringLiteral("fuzz")};
    int found = 0;
    QDirIterator it(root.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = root.relativeFilePath(file);
        const QString top = relative.section(QLatin1Char('/'), 0, 0);
        if (skipped.contains(top) || top.startsWith(QStringLiteral("build")))
            continue;
        QFile source(file);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << file.toStdString();
        const QString text = QString::fromUtf8(source.readAll());
        for (auto match = quoted.globalMatch(text); match.hasNext();) {
            const QString name = match.next().captured(1);
            ++found;
            EXPECT_TRUE(table.contains(name)) << name.toStdString() << " in " << relative.toStdString();
        }
    }
    EXPECT_GT(found, 60);
}
