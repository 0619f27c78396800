// The list of unfinished files: what a process that died (or ran before the
// last boot) left under one of our temporary names goes at the next start;
// files of living processes, other names and links stay.
#include "platform/core/PendingFiles.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

QStringList entries(const QString &Folder)
{
    return QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The number of a process that has ended.
qint64 deadProcess()
{
    QProcess p;
    p.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    if (!p.waitForStarted())
        return 0;
    const qint64 pid = p.processId();
    p.kill();
    p.waitForFinished();
    return pid;
}

QByteArray line(const QByteArray &Boot, qint64 Pid, const QString &Path)
{
    return Boot + ' ' + QByteArray::number(Pid) + " 4711 " + QFile::encodeName(Path).toPercentEncoding() + '\n';
}

} // namespace

TEST(PendingFiles, TheFilesOfEndedProcessesGoAtTheNextStart)
{
    klstest::TempFolder data, files;
    klstest::ScopedEnv env("XDG_DATA_HOME", QFile::encodeName(data.path()).constData());
    const QString list = data.file(QStringLiteral("Klarisonic/unfinished-files"));
    QFile bootFile(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    ASSERT_TRUE(bootFile.open(QIODevice::ReadOnly));
    const QByteArray boot = bootFile.readAll().trimmed();
    const qint64 dead = deadProcess();
    ASSERT_GT(dead, 0);

    const QStringList left = {
        QStringLiteral(".song.wav.Ab3xYz"),             // beside a target
        QStringLiteral("~kls0000ABCD12345678~.wav"),    // in the temporary folder
        QStringLiteral(".old boot.mp3.q1w2e3"),         // of this process number, before the last boot
        QStringLiteral(".name\nwith break.wav.zzzzzz"), // any name a folder can hold
    };
    const QStringList kept = {
        QStringLiteral("song.wav"),         // no name of ours
        QStringLiteral(".song.wav.abc"),    // no six-character suffix
        QStringLiteral(".link.wav.Link12"), // a link: what it points at is no temporary file
    };
    QByteArray noted;
    for (const QString &name : left + kept) {
        if (name != kept[2]) {
            ASSERT_TRUE(klstest::writeAll(files.file(name), "x"));
        }
        noted += line(name == left[2] ? QByteArray("another-boot") : boot, name == left[2] ? ::getpid() : dead,
                      files.file(name));
    }
    ASSERT_EQ(::symlink(QFile::encodeName(files.file(kept[0])).constData(),
                        QFile::encodeName(files.file(kept[2])).constData()),
              0);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(list).path()));
    ASSERT_TRUE(klstest::writeAll(list, noted + "a line that is no entry\n"));

    // This process's own file stays while it lives.
    const QString own = files.file(QStringLiteral(".own.wav.Own123"));
    ASSERT_TRUE(klstest::writeAll(own, "mine"));
    kls::notePendingFile(own);

    EXPECT_EQ(kls::removeStalePendingFiles(), int(left.size()));
    QStringList expected = kept;
    expected << QFileInfo(own).fileName();
    expected.sort();
    EXPECT_EQ(entries(files.path()), expected);
    // Only the living entry is left on the list; taken off, the list goes.
    EXPECT_EQ(klstest::readAll(list).count('\n'), 1);
    kls::forgetPendingFile(own);
    EXPECT_FALSE(QFileInfo::exists(list));
    EXPECT_EQ(kls::removeStalePendingFiles(), 0);
    EXPECT_TRUE(QFileInfo::exists(own));
}
