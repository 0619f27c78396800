// Every test executable makes per-user, runtime, temporary and home folders
// of its own, whatever starts it, so that no test reads or writes the
// user's: this process's folders, and two suites run alone from a "shell"
// whose home holds a lookup result left there by an earlier run.
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Every name below Folder with its size and a hash of its bytes.
QStringList snapshot(const QString &Folder)
{
    QStringList entries;
    QDirIterator it(Folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString entry = path.mid(Folder.size());
        if (info.isFile())
            entry += QStringLiteral(" %1 %2").arg(info.size()).arg(QString::fromLatin1(
                QCryptographicHash::hash(klstest::readAll(path), QCryptographicHash::Sha1).toHex()));
        entries << entry;
    }
    entries.sort();
    return entries;
}

TEST(OwnFolders, ThisSuiteKeepsToFoldersOfItsOwn)
{
    const QString home = QDir::homePath();
    ASSERT_TRUE(QFileInfo(home).isDir());
    // The home folder is the suite's own: made for this process, so every
    // other folder lies inside it.
    EXPECT_TRUE(QFileInfo(home).fileName().startsWith(QStringLiteral("kt-"))) << home.toStdString();
    for (const char *name : {"XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        SCOPED_TRACE(name);
        const QString folder = qEnvironmentVariable(name);
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
        EXPECT_TRUE(folder.startsWith(home + QLatin1Char('/'))) << folder.toStdString();
    }
    EXPECT_EQ(QFileInfo(qEnvironmentVariable("XDG_RUNTIME_DIR")).permissions() & 0x0077, 0);
    EXPECT_TRUE(QDir::tempPath().startsWith(home + QLatin1Char('/')));
}

// The two suites that once failed beside a lookup result left in the real
// data folder, run alone with nothing but a home and a runtime folder set,
// as a shell has them: both pass, and that home is as it was.
TEST(OwnFolders, SuitesRunAloneLeaveTheUsersHomeAsItWas)
{
    klstest::TempFolder user;
    const QString home = user.file(QStringLiteral("home"));
    const QString result = home + QStringLiteral("/.local/share/Klarisonic/CDDB/Spurix/KlarisonicProSpurix.out");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(result).path()));
    ASSERT_TRUE(klstest::writeAll(result, "[info]\r\nalbum=left / over\r\n[track]\r\n01=from an earlier run\r\n"));
    {
        QFile f(result);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addDays(30), QFileDevice::FileModificationTime);
    }
    const QString runtime = user.file(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QStringList before = snapshot(user.path());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "TMPDIR",
                             "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    const QString folder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    const struct {
        const char *Suite, *Test;
    } runs[] = {{"test_trackproc_cd", "LookupLink.ANewResultFileFillsTheTracks"},
                {"test_trackproc_core", "CDBurnDiscCheck.TheFrontEndAnswersTheSameQuestions"}};
    for (const auto &run : runs) {
        SCOPED_TRACE(run.Test);
        QProcess suite;
        suite.setProcessEnvironment(env);
        suite.setProcessChannelMode(QProcess::MergedChannels);
        suite.start(folder + QLatin1String(run.Suite), {QStringLiteral("--gtest_filter=") + QLatin1String(run.Test)});
        ASSERT_TRUE(suite.waitForFinished(300000));
        const QByteArray output = suite.readAll();
        EXPECT_EQ(suite.exitCode(), 0) << output.constData();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
        EXPECT_EQ(snapshot(user.path()), before);
    }
}

} // namespace
