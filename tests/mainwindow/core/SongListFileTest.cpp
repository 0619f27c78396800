// The song-list file read and written on hand-built files: the lists and
// their songs as stored, changes written back byte for byte, and files that
// are no song-list file left alone.
#include "mainwindow/core/SongListFile.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Checks the stored bytes as well as the parsed result. A test puts raw bytes at the fixture's
// path with write(), or leaves the path empty, then builds a TSongListFile on it and calls it.
// What the object reports is compared with the expected lists, and bytes() reads the file back
// independently of the class under test. Line endings, blank lines and comments therefore count in
// the comparisons.
class SongListFile : public ::testing::Test {
protected:
    QString write(const QByteArray &Bytes)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        return path;
    }
    QByteArray bytes() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    klstest::TempFolder folder;
    // Initialised from folder, so it must stay declared after it.
    QString path = folder.file("klarisonic.lst");
};

TEST_F(SongListFile, ReadsListsInFileOrderAndSongsByPositionAcrossGaps)
{
    // The keys stand in the order 5, 1, 2 with an empty 3, so a reader that kept file order or
    // stopped at the first gap would fail. The closing block has no Name and must not hide the
    // Rock selected at the top.
    write("[SelectedList]\nName=Rock\n\n[Jazz]\n_001=/m/a.wav\n\n"
          "[Rock]\n_005=/m/e.wav\n_001=/m/x y.mp3\nOther=/m/no.wav\n_002=/m/b.kls\n_003=\n\n[selectedlist]\n");
    TSongListFile f(path);
    EXPECT_EQ(f.State(), TSongListFile::TState::Valid);
    EXPECT_EQ(f.ListNames(), (QStringList{"Jazz", "Rock"})) << "SelectedList is never a list, in any case";
    EXPECT_EQ(f.Songs("rock"), (QStringList{"/m/x y.mp3", "/m/b.kls", "/m/e.wav"}))
        << "positions 001, 002, 005 in that order; an empty value and other keys are no songs";
    EXPECT_EQ(f.SelectedName(), "Rock");
    EXPECT_TRUE(f.Songs("Pop").isEmpty());
}

TEST_F(SongListFile, AMissingFileHasNoListsAndIsCreatedByTheFirstWrite)
{
    TSongListFile f(folder.file("sub/klarisonic.lst"));
    EXPECT_EQ(f.State(), TSongListFile::TState::Missing);
    EXPECT_TRUE(f.ListNames().isEmpty());
    EXPECT_TRUE(f.WriteSongs("Mix", {"/a.wav", "/b.wav"})) << f.Error().toStdString();
    EXPECT_TRUE(f.WriteSelectedName("Mix"));
    QFile written(f.FileName());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Songs are numbered from 001, and a blank line parts the sections but does not follow the
    // last one.
    EXPECT_EQ(written.readAll(), QByteArray("[Mix]\n_001=/a.wav\n_002=/b.wav\n\n[SelectedList]\nName=Mix\n"));
}

TEST_F(SongListFile, ChangesRewriteOnlyTheirSectionAndKeepEverythingElse)
{
    write("; my lists\r\n[Jazz]\r\n_001=/m/a.wav\r\n_002=/m/b.wav\r\n; keep me\r\n_004=/m/d.wav\r\n\r\n"
          "[Rock]\r\n_001=/m/r.wav\r\n\r\n[JAZZ]\r\n_009=/m/old.wav\r\n\r\n[SelectedList]\r\nName=Rock\r\n");
    TSongListFile f(path);
    ASSERT_TRUE(f.WriteSongs("Jazz", {"/m/d.wav", "/m/a.wav"}));
    // The old keys 001, 002 and 004 go, and the new ones are numbered afresh below the kept
    // comment, with the file's own CRLF endings. The second block matches although it is spelled
    // JAZZ.
    EXPECT_EQ(bytes(), QByteArray("; my lists\r\n[Jazz]\r\n; keep me\r\n_001=/m/d.wav\r\n_002=/m/a.wav\r\n\r\n"
                                  "[Rock]\r\n_001=/m/r.wav\r\n\r\n[SelectedList]\r\nName=Rock\r\n"))
        << "the list's keys are replaced in order, a second block of its name goes, the rest stays";
    EXPECT_EQ(f.Songs("Jazz"), (QStringList{"/m/d.wav", "/m/a.wav"}));

    ASSERT_TRUE(f.WriteSongs("New", {}));
    ASSERT_TRUE(f.WriteSelectedName("New"));
    ASSERT_TRUE(f.EraseList("Rock"));
    // Erasing Rock takes the blank line after it too, the selected name changes in place, and the
    // new section is added at the end.
    EXPECT_EQ(bytes(), QByteArray("; my lists\r\n[Jazz]\r\n; keep me\r\n_001=/m/d.wav\r\n_002=/m/a.wav\r\n\r\n"
                                  "[SelectedList]\r\nName=New\r\n\r\n[New]\r\n"));
    EXPECT_EQ(f.ListNames(), (QStringList{"Jazz", "New"})) << "an empty list stays as its bare section";
}

TEST_F(SongListFile, NamesThatCannotBeStoredAreRefused)
{
    TSongListFile f(path);
    // A name is stored as a [name] header line, which a closing bracket or a line break would cut
    // short, and SelectedList is taken by the section that holds the selection.
    for (const char *name : {"", "SelectedList", "selectedLIST", "a]b", " Mix", "two\nlines"}) {
        EXPECT_FALSE(TSongListFile::StorableName(QString::fromUtf8(name))) << name;
        EXPECT_FALSE(f.WriteSongs(QString::fromUtf8(name), {"/a.wav"})) << name;
    }
    EXPECT_EQ(bytes(), "<none>") << "nothing was written";
    EXPECT_TRUE(TSongListFile::StorableName("Rock & Roll (1956)"));
}

TEST_F(SongListFile, ADamagedFileIsNeitherReadNorWrittenOver)
{
    // The explicit length keeps the NUL and the bytes after it. Built from the bare pointer, the
    // array would end after the 21 readable bytes and look like an intact list.
    const QByteArray damaged("[Jazz]\n_001=/m/a.wav\n\0\x01\xff garbage", 29);
    write(damaged);
    TSongListFile f(path);
    EXPECT_EQ(f.State(), TSongListFile::TState::Damaged);
    EXPECT_TRUE(f.ListNames().isEmpty());
    EXPECT_TRUE(f.Songs("Jazz").isEmpty());
    EXPECT_FALSE(f.WriteSongs("Jazz", {"/b.wav"}));
    EXPECT_FALSE(f.WriteSelectedName("Jazz"));
    EXPECT_FALSE(f.EraseList("Jazz"));
    EXPECT_FALSE(f.Error().isEmpty());
    EXPECT_EQ(bytes(), damaged) << "what the file held is kept";

    // A folder where the file belongs.
    const QString dir = folder.file("dir.lst");
    ASSERT_TRUE(QDir().mkpath(dir));
    TSongListFile d(dir);
    EXPECT_EQ(d.State(), TSongListFile::TState::Damaged);
    EXPECT_FALSE(d.WriteSongs("Jazz", {"/b.wav"}));
    EXPECT_TRUE(QFileInfo(dir).isDir());
}

TEST_F(SongListFile, AtMost999SongsAreStored)
{
    QStringList songs;
    for (int i = 1; i <= 1000; ++i)
        songs << QStringLiteral("/m/%1.wav").arg(i);
    TSongListFile f(path);
    // False does not mean that nothing was written here: the first 999 songs are stored and only
    // the 1000th is dropped, unlike a refused name, which leaves no file.
    EXPECT_FALSE(f.WriteSongs("Big", songs)) << "the one that does not fit is reported";
    const QStringList back = f.Songs("Big");
    ASSERT_EQ(back.size(), 999);
    EXPECT_EQ(back.last(), "/m/999.wav");
}

} // namespace
