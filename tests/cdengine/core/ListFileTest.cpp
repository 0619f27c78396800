// CD list files: what a writer puts down reads back the same (letters
// beyond ASCII, long paths, pauses, the [CD] section); hand-written lists
// with gaps and stray sections; damaged files from a table, each refused
// or read with defaults, never read as something else.
#include "cdengine/core/CDBurnListFile.h"
#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

TEST(ListFile, WhatIsWrittenReadsBackTheSame)
{
    klstest::TempFolder dir;
    QString deep = dir.path();
    for (int i = 0; i < 12; ++i)
        deep += QStringLiteral("Ordner mit Leerzeichen und Ümläuten %1/").arg(i);
    ASSERT_TRUE(QDir().mkpath(deep));
    TCDBurnList list;
    list.Title = QStringLiteral("Schöne Grüße – 日本語");
    list.Artist = QStringLiteral("Ærø Ensemble");
    const int pauses[] = {2000, 0, 4986, 13};
    for (int i = 0; i < 4; ++i) {
        TCDBurnListEntry e;
        e.File = deep + QStringLiteral("Spur %1 – Ça va.wav").arg(i + 1);
        e.Title = QStringLiteral("Título número %1 ♪").arg(i + 1);
        e.Artist = QStringLiteral("Dvořák; = [x]");
        e.Pause = pauses[i];
        list.Tracks.append(e);
    }
    const QString file = dir.file("list.kcd");
    ASSERT_TRUE(WriteCDBurnList(file, list, true));
    TCDBurnList back;
    ASSERT_EQ(ReadCDBurnList(file, back), TCDBurnListError::None);
    EXPECT_EQ(back.Title, list.Title);
    EXPECT_EQ(back.Artist, list.Artist);
    ASSERT_EQ(back.Tracks.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back.Tracks[i].Number, i + 1);
        EXPECT_EQ(back.Tracks[i].File, list.Tracks[i].File);
        EXPECT_EQ(back.Tracks[i].Title, list.Tracks[i].Title);
        EXPECT_EQ(back.Tracks[i].Artist, list.Tracks[i].Artist);
        EXPECT_EQ(back.Tracks[i].Pause, pauses[i]);
    }
    // The file as the other programs read it: sections in order, keys in
    // order, CR LF line ends.
    const QByteArray bytes = klstest::readAll(file);
    EXPECT_TRUE(bytes.startsWith("[CD]\r\nTitle="));
    EXPECT_TRUE(bytes.contains("\r\n\r\n[Track01]\r\nFile="));
    EXPECT_TRUE(bytes.contains("\r\nPause=4986\r\n\r\n[Track04]"));
    EXPECT_FALSE(bytes.contains("\n\n"));
    EXPECT_LT(bytes.indexOf("Title=Título número 1"), bytes.indexOf("Artist=Dvo"));

    // Without pauses (as the main program writes): every track reads 2 s.
    ASSERT_TRUE(WriteCDBurnList(file, list, false));
    ASSERT_EQ(ReadCDBurnList(file, back), TCDBurnListError::None);
    for (const TCDBurnListEntry &e : back.Tracks)
        EXPECT_EQ(e.Pause, 2000);
}

TEST(ListFile, ReadersVisitSectionsOneToNinetyNineWhateverTheirOrder)
{
    klstest::TempFolder dir;
    const QString file = dir.file("gaps.kcd");
    klstest::writeAll(file, "; written by hand\n"
                            "[track12]\nfile=/m/twelve.wav\npause=500\n"
                            "[Track05]\nFILE=/m/five.wav\nTitle=Five\n"
                            "[Track100]\nFile=/m/hundred.wav\n"
                            "[Track01]\nFile=/m/one.wav\nFile=/m/second-key.wav\n"
                            "[Other]\nFile=/m/other.wav\n");
    TCDBurnList list;
    ASSERT_EQ(ReadCDBurnList(file, list), TCDBurnListError::None);
    ASSERT_EQ(list.Tracks.size(), 3);
    EXPECT_EQ(list.Tracks[0].File, "/m/one.wav"); // the first key wins
    EXPECT_EQ(list.Tracks[1].File, "/m/five.wav");
    EXPECT_EQ(list.Tracks[1].Title, "Five");
    EXPECT_EQ(list.Tracks[2].Number, 12);
    EXPECT_EQ(list.Tracks[2].Pause, 500);
    EXPECT_EQ(list.Title, "");
}

// A file that is no CD list is refused; in a list, what is missing or not
// understood takes its default and nothing is reported: a track section
// without a file stays a track (each program decides what to do with it).
TEST(ListFile, DamagedListsAreRefusedOrReadWithDefaultsFromATable)
{
    klstest::TempFolder dir;
    struct Case {
        const char *Name;
        QByteArray Bytes;
        TCDBurnListError Error;
        QStringList Files;
        QList<int> Pauses;
    };
    QByteArray binary(5000, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char(i * 37 % 256);
    const Case cases[] = {
        {"binary bytes", binary, TCDBurnListError::NotAList, {}, {}},
        {"a text without sections", "just a note\nnothing else\n", TCDBurnListError::NotAList, {}, {}},
        {"an empty file", "", TCDBurnListError::NotAList, {}, {}},
        {"only the CD section", "[CD]\r\nTitle=x\r\n", TCDBurnListError::None, {}, {}},
        {"tracks without files", "[CD]\n[Track01]\nTitle=a\n[Track02]\nFile=  \n", TCDBurnListError::None,
         {"", ""}, {2000, 2000}},
        {"pauses that are no milliseconds",
         "[Track01]\nFile=/a.wav\nPause=2 s\n[Track02]\nFile=/b.wav\nPause=-150\n[Track03]\nFile=/c.wav\n"
         "Pause=99999999999\n[Track04]\nFile=/d.wav\nPause=1500\n[Track05]\nFile=/e.wav\nPause=0\n",
         TCDBurnListError::None, {"/a.wav", "/b.wav", "/c.wav", "/d.wav", "/e.wav"}, {2000, 2000, 2000, 1500, 0}},
        {"a section repeated later: only its first block counts",
         "[Track01]\nFile=/a.wav\n[Stray]\nFile=/s.wav\n[TRACK01]\nFile=/b.wav\nPause=5\n[Track02]\npause=7\n"
         "Pause=8\nFile=/c.wav\n",
         TCDBurnListError::None, {"/a.wav", "/c.wav"}, {2000, 7}},
        {"a list cut off in the middle", "[CD]\nTitle=x\n[Track01]\nFile=/a.wav\n[Track02]\nFi",
         TCDBurnListError::None, {"/a.wav", ""}, {2000, 2000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = dir.file(QStringLiteral("damaged.kcd"));
        ASSERT_TRUE(klstest::writeAll(file, c.Bytes));
        TCDBurnList list;
        EXPECT_EQ(ReadCDBurnList(file, list), c.Error);
        QStringList files;
        QList<int> pauses;
        for (const TCDBurnListEntry &e : list.Tracks) {
            files << e.File;
            pauses << e.Pause;
        }
        EXPECT_EQ(files, c.Files);
        EXPECT_EQ(pauses, c.Pauses);
    }
    TCDBurnList list;
    EXPECT_EQ(ReadCDBurnList(dir.file("missing.kcd"), list), TCDBurnListError::CannotRead);
    // A file far larger than any list is not read as one.
    QByteArray huge("[Track01]\nFile=/a.wav\n");
    huge += QByteArray(5 * 1024 * 1024, ';');
    klstest::writeAll(dir.file("huge.kcd"), huge);
    EXPECT_EQ(ReadCDBurnList(dir.file("huge.kcd"), list), TCDBurnListError::NotAList);
}

// Lists the main program hands over for one burn, and lists only shown as
// new projects, by their names.
TEST(ListFile, HandOverAndTemporaryListsAreKnownByTheirNames)
{
    const struct {
        const char *Name;
        bool Temporary, HandOver;
    } cases[] = {
        {"/tmp/~kls1A2B~.tmp", true, true},   {"/tmp/~KLS0~.TMP", true, true},
        {"/tmp/~kls1A2B~.kcd", false, false}, {"/tmp/list.TMP", true, false},
        {"/tmp/~kls/list.tmp", true, false},  {"/tmp/a.kcd", false, false},
        {"tmp", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CDBurnListIsTemporary(QString::fromUtf8(c.Name)), c.Temporary) << c.Name;
        EXPECT_EQ(CDBurnListIsHandOver(QString::fromUtf8(c.Name)), c.HandOver) << c.Name;
    }
}

TEST(ListFile, AListThatCannotBeWrittenSaysSo)
{
    TCDBurnList list;
    list.Tracks.append(TCDBurnListEntry{1, QStringLiteral("/a.wav"), {}, {}, 2000});
    EXPECT_FALSE(WriteCDBurnList(QStringLiteral("/nonexistent-folder/x/list.kcd"), list, true));
}

// A file name a line of the list cannot hold as it is (a line break, blanks
// at its ends: both allowed in names here) would be read back as another
// file: the list is refused and an existing one stays as it was.
TEST(ListFile, AFileNameTheListCannotHoldIsRefused)
{
    klstest::TempFolder dir;
    const QString file = dir.file("list.kcd");
    TCDBurnList good;
    good.Tracks.append(TCDBurnListEntry{1, dir.file("a.wav"), QStringLiteral("A"), {}, 2000});
    ASSERT_TRUE(WriteCDBurnList(file, good, true));
    const QByteArray before = klstest::readAll(file);
    for (const QString &name : {dir.file("two\nlines.wav"), dir.file("cr\rhere.wav"), dir.file(" edge.wav "),
                                QLatin1Char(' ') + dir.file("start.wav")}) {
        TCDBurnList list = good;
        list.Tracks.append(TCDBurnListEntry{2, name, QStringLiteral("B"), {}, 2000});
        EXPECT_FALSE(WriteCDBurnList(file, list, true)) << name.toStdString();
        EXPECT_EQ(klstest::readAll(file), before) << name.toStdString();
    }
    // A blank inside a name, even at the start of its last part, is kept.
    TCDBurnList spaced = good;
    spaced.Tracks[0].File = dir.file(" spaced .wav");
    ASSERT_TRUE(WriteCDBurnList(file, spaced, true));
    TCDBurnList back;
    ASSERT_EQ(ReadCDBurnList(file, back), TCDBurnListError::None);
    EXPECT_EQ(back.Tracks.value(0).File, spaced.Tracks[0].File);
}

} // namespace
