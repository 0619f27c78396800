// The text-resource files the programs open, by the names they open them
// under: each lies in the program folder and holds German and English. The
// tables are checked against the sources too, so a name changed on one side
// only (the code or the file), or a window reading a file of its own beside
// the one it is meant to read, fails here and not as raw "#key" texts on a
// user's screen.
#include "foundation/core/text/Txtrsc.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

// Every text-resource file the main program opens; each window reads its
// texts from one of these and from no other file.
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
};

// The companion programs read the file named after their program file,
// beside it (folder relative to the program folder).
struct TCompanionProgram {
    const char *Folder;
    const char *Program;
};
const TCompanionProgram CompanionPrograms[] = {
    {"", "KlarisonicCDBurner"},
    {"", "KlarisonicCDBurn"},
    {"", "KlarisonicStreamer"},
    {"cddb/spurix/", "KlarisonicProSpurixFREEDB"},
};

// Names of the source tree that no program opens, with the one folder
// they may appear in.
struct TException {
    const char *Name;
    const char *Folder;
    const char *Reason;
};
const TException Exceptions[] = {
    {"escapes.txr", "fuzz", "a hand-made seed the fuzzing seed generator writes; no program reads it"},
};

QSet<QString> TableNames()
{
    QSet<QString> names;
    for (const char *name : TextResourceFiles)
        names.insert(QString::fromLatin1(name));
    return names;
}

QString CompanionFile(const TCompanionProgram &Companion)
{
    return QString::fromLatin1(Companion.Program) + QStringLiteral(".txr");
}

// The file exists and has texts in German (0) and English (1).
void ExpectBothLanguages(const QString &File)
{
    ASSERT_TRUE(QFile::exists(File)) << File.toStdString();
    for (int language : {0, 1}) {
        TTxtRsc texts;
        texts.SetLanguage(language);
        texts.SetFileName(File);
        texts.Load();
        EXPECT_GE(texts.GetLanguageCount(), 2) << File.toStdString();
        EXPECT_GT(texts.GetCount(), 0) << File.toStdString() << " " << language;
    }
}

QDir SourceRoot()
{
    QDir root(QString::fromUtf8(klstest::paths::TestDataDir));
    root.cd(QStringLiteral("../.."));
    return root;
}

// The files of the source tree that match Patterns, by their path below
// the root; the build folders and the tests' own fixtures are left out.
QStringList SourceFiles(const QDir &Root, const QStringList &Patterns)
{
    QStringList files;
    QDirIterator it(Root.path(), Patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = Root.relativeFilePath(it.next());
        const QString top = relative.section(QLatin1Char('/'), 0, 0);
        if (top == QStringLiteral("tests") || top.startsWith(QStringLiteral("build")) || top.startsWith(QLatin1Char('.')))
            continue;
        files << relative;
    }
    return files;
}

} // namespace

TEST(TextResourceFiles, EachLiesInTheProgramFolderInBothLanguages)
{
    const QString folder = QString::fromUtf8(klstest::paths::BinDir) + QLatin1Char('/');
    for (const char *name : TextResourceFiles) {
        SCOPED_TRACE(name);
        ExpectBothLanguages(folder + QLatin1String(name));
    }
}

TEST(TextResourceFiles, CompanionProgramsFindTheirFileBesideThem)
{
    const QString folder = QString::fromUtf8(klstest::paths::BinDir) + QLatin1Char('/');
    for (const TCompanionProgram &companion : CompanionPrograms) {
        SCOPED_TRACE(companion.Program);
        const QString beside = folder + QLatin1String(companion.Folder);
        EXPECT_TRUE(QFile::exists(beside + QLatin1String(companion.Program)));
        ExpectBothLanguages(beside + CompanionFile(companion));
    }
}

// Every quoted ".txr" name in the sources is one of the table: the program
// opens no file the table (and so the first test) leaves out.
TEST(TextResourceFiles, TheSourcesOpenNoOtherName)
{
    const QDir root = SourceRoot();
    const QSet<QString> table = TableNames();
    const QRegularExpression quoted(QStringLiteral("\"([A-Za-z0-9_]+\\.txr)\""));
    int found = 0;
    for (const QString &relative : SourceFiles(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")})) {
        QFile source(root.filePath(relative));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << relative.toStdString();
        const QString text = QString::fromUtf8(source.readAll());
        const QString top = relative.section(QLatin1Char('/'), 0, 0);
        for (auto match = quoted.globalMatch(text); match.hasNext();) {
            const QString name = match.next().captured(1);
            ++found;
            const bool excepted = std::any_of(std::begin(Exceptions), std::end(Exceptions), [&](const TException &e) {
                return name == QLatin1String(e.Name) && top == QLatin1String(e.Folder);
            });
            EXPECT_TRUE(table.contains(name) || excepted) << name.toStdString() << " in " << relative.toStdString();
        }
    }
    EXPECT_GT(found, 60);
}

// Every text file that ships is one of the table or a companion program's:
// a window cannot have a file of its own beside the one it is meant to read.
TEST(TextResourceFiles, EveryShippedFileHasItsName)
{
    QSet<QString> names = TableNames();
    for (const TCompanionProgram &companion : CompanionPrograms)
        names.insert(CompanionFile(companion));
    QStringList files = SourceFiles(SourceRoot(), {QStringLiteral("*.txr")});
    // One file ships under another name than its source's.
    const QStringList renamed = SourceFiles(SourceRoot(), {QStringLiteral("SignalDeskTexts.txr.in")});
    EXPECT_EQ(renamed.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(QString::fromUtf8(klstest::paths::BinDir) + QStringLiteral("/klsspecial.txr")));
    for (const QString &relative : files)
        EXPECT_TRUE(names.contains(QFileInfo(relative).fileName())) << relative.toStdString();
    files += renamed;
    EXPECT_EQ(files.size(), names.size()) << "one file of each name";
}
