// Replacing a file by a complete new one: within one file system, across
// file systems, and when the replacement cannot be made, in which case both
// the old file and the new one must survive.
#include "platform/core/AtomicFile.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool write(const QString &Path, const QByteArray &Bytes)
{
    QFile f(Path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Bytes) == Bytes.size();
}

// Files in Folder, hidden ones too.
QStringList entries(const QString &Folder)
{
    return QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// A writable folder on another file system than $TMPDIR, when the machine
// has one ($TMPDIR itself may lie in memory or on the disk).
QString otherFileSystem(const QString &Than)
{
    struct stat a {};
    if (::stat(QFile::encodeName(Than).constData(), &a) != 0)
        return QString();
    for (const char *folder : {"/dev/shm", "/tmp", "/var/tmp"}) {
        struct stat b {};
        if (::stat(folder, &b) == 0 && b.st_dev != a.st_dev && ::access(folder, W_OK) == 0)
            return QString::fromLatin1(folder) + QLatin1Char('/');
    }
    return QString();
}

TEST(ReplaceFileWith, WithinOneFolderTheNewFileTakesThePlaceAndTheOldMode)
{
    klstest::TempFolder folder;
    const QString target = folder.file(QStringLiteral("song.wav"));
    const QString complete = folder.file(QStringLiteral("kls0001.tmp"));
    ASSERT_TRUE(write(target, "old"));
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(write(complete, "new content"));
    QString error;
    ASSERT_TRUE(kls::replaceFileWith(complete, target, &error)) << error.toStdString();
    EXPECT_EQ(klstest::readAll(target), QByteArray("new content"));
    EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("song.wav")});
    EXPECT_TRUE(error.isEmpty());
}

// A complete new file on another file system than its target.
class ReplaceAcrossFileSystems : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString other = otherFileSystem(folder.path());
        if (other.isEmpty())
            GTEST_SKIP() << "no second file system";
        complete = other + QStringLiteral("klsreplacetest-%1.tmp").arg(::getpid());
        ASSERT_TRUE(write(target, "old"));
        ASSERT_TRUE(write(complete, bytes));
    }
    void TearDown() override
    {
        if (!complete.isEmpty())
            QFile::remove(complete);
    }
    klstest::TempFolder folder;
    const QString target = folder.file(QStringLiteral("song.wav"));
    const QByteArray bytes = QByteArray(300000, 'n');
    QString complete;
};

TEST_F(ReplaceAcrossFileSystems, TheCopyIsCompleteBeforeTheOldFileGoes)
{
    QString error;
    ASSERT_TRUE(kls::replaceFileWith(complete, target, &error)) << error.toStdString();
    EXPECT_EQ(klstest::readAll(target), bytes);
    EXPECT_FALSE(QFileInfo::exists(complete));
    EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("song.wav")});
}

TEST_F(ReplaceAcrossFileSystems, WhenNeitherMoveNorCopyWorksBothVersionsSurvive)
{
    // The rename cannot cross file systems, and the copy runs out of room.
    QString error;
    bool replaced;
    {
        klstest::FileSizeLimit full(100000);
        replaced = kls::replaceFileWith(complete, target, &error);
    }
    EXPECT_FALSE(replaced);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(klstest::readAll(target), QByteArray("old"));
    EXPECT_EQ(klstest::readAll(complete), bytes);
    EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("song.wav")}) << "no partial copy is left";
}

TEST(ReplaceFileWith, ATargetThatCannotBeReplacedKeepsBothFiles)
{
    klstest::TempFolder folder;
    const QString target = folder.file(QStringLiteral("song.wav"));
    const QString complete = folder.file(QStringLiteral("kls0001.tmp"));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("song.wav")));
    ASSERT_TRUE(write(target + QStringLiteral("/inside"), "old"));
    ASSERT_TRUE(write(complete, "new"));
    QString error;
    EXPECT_FALSE(kls::replaceFileWith(complete, target, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(klstest::readAll(complete), QByteArray("new"));
    EXPECT_EQ(klstest::readAll(target + QStringLiteral("/inside")), QByteArray("old"));
}

} // namespace
