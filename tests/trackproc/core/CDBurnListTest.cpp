// The main program's CD list writer: new lists and appends, the 99-track
// limit, duplicates in any letter case and the caller's say on them; the
// result read back by the burners' own list reader and as text.
#include "trackproc/core/KlsCDBurnList.h"

#include "cdengine/core/CDBurnListFile.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QStringList Files(const TCDBurnList &List)
{
    QStringList files;
    for (const TCDBurnListEntry &e : List.Tracks)
        files << e.File;
    return files;
}

// The track sections' names in the file, in file order.
QStringList Sections(const QString &FileName)
{
    QStringList sections;
    for (const QByteArray &line : klstest::readAll(FileName).split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.startsWith('['))
            sections << QString::fromUtf8(l.mid(1, l.size() - 2));
    }
    return sections;
}

class CDBurnListWriter : public ::testing::Test {
protected:
    QString List() const { return m_dir.file(QStringLiteral("list.kcd")); }
    // A list of Count entries, Prefix + "t<n>.wav", owned by the fixture.
    TKlsCDBurnList &Of(int Count, const QString &Prefix = QStringLiteral("/music/"))
    {
        auto *l = new TKlsCDBurnList(&m_owner);
        for (int i = 1; i <= Count; ++i)
            l->AddTrack(Prefix + QStringLiteral("t%1.wav").arg(i), QStringLiteral("Title %1").arg(i),
                        QStringLiteral("Artist %1").arg(i));
        return *l;
    }
    QObject m_owner;
    klstest::TempFolder m_dir;
};

TEST_F(CDBurnListWriter, NewListHasTheCdSectionThenThreeKeysPerTrack)
{
    QFile old(List());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("[Track05]\r\nFile=/old.wav\r\n"); // gone after a new write
    old.close();
    TKlsCDBurnList &l = Of(2);
    EXPECT_EQ(l.AddTrack(QStringLiteral("/music/Ä b.wav"), QStringLiteral("Ü"), QString()), 3);
    ASSERT_TRUE(l.WriteList(List(), 0));
    EXPECT_EQ(Sections(List()), (QStringList{"CD", "Track01", "Track02", "Track03"}));
    const QString text = QString::fromUtf8(klstest::readAll(List()));
    EXPECT_FALSE(text.contains(QStringLiteral("Pause")));
    const qsizetype file = text.indexOf(QStringLiteral("File=/music/t1.wav"));
    const qsizetype title = text.indexOf(QStringLiteral("Title=Title 1"));
    const qsizetype artist = text.indexOf(QStringLiteral("Artist=Artist 1"));
    EXPECT_TRUE(file >= 0 && file < title && title < artist) << text.toStdString();

    TCDBurnList read;
    ASSERT_EQ(ReadCDBurnList(List(), read), TCDBurnListError::None);
    EXPECT_EQ(Files(read), (QStringList{"/music/t1.wav", "/music/t2.wav", "/music/Ä b.wav"}));
    EXPECT_EQ(read.Tracks[2].Title, "Ü");
    EXPECT_EQ(read.Tracks[0].Pause, 2000); // no pause written: the readers' default
}

// A file name a line cannot hold as it is (a line break, blanks at its
// ends) would reach the burner as another file: the list is refused, new or
// appended to, and the file stays as it was.
TEST_F(CDBurnListWriter, AFileNameALineCannotHoldIsRefused)
{
    ASSERT_TRUE(Of(2).WriteList(List(), 0));
    const QByteArray before = klstest::readAll(List());
    for (const QString &name : {QStringLiteral("/music/two\nlines.wav"), QStringLiteral("/music/cr\r.wav"),
                                QStringLiteral("/music/end.wav "), QStringLiteral(" /music/start.wav")}) {
        for (int mode : {0, 1}) {
            TKlsCDBurnList &l = Of(1, QStringLiteral("/other/"));
            l.AddTrack(name, QStringLiteral("T"), QString());
            EXPECT_FALSE(l.WriteList(List(), mode)) << name.toStdString() << " mode " << mode;
            EXPECT_EQ(klstest::readAll(List()), before) << name.toStdString() << " mode " << mode;
        }
    }
}

// A list that could not be written is no list written: the caller hears of
// it (a burn is not started on it).
TEST_F(CDBurnListWriter, AListThatCannotBeWrittenSaysSo)
{
    const QString nowhere = m_dir.file(QStringLiteral("missing-folder/list.kcd"));
    EXPECT_FALSE(Of(2).WriteList(nowhere, 0));
    EXPECT_FALSE(Of(2).WriteList(nowhere, 1));
    EXPECT_FALSE(QFile::exists(nowhere));
}

TEST_F(CDBurnListWriter, OnlyTheFirst99EntriesAreWritten)
{
    ASSERT_TRUE(Of(120).WriteList(List(), 0));
    const QStringList sections = Sections(List());
    EXPECT_EQ(sections.size(), 100);
    EXPECT_EQ(sections.last(), "Track99");
    TCDBurnList read;
    ASSERT_EQ(ReadCDBurnList(List(), read), TCDBurnListError::None);
    EXPECT_EQ(read.Tracks.last().File, "/music/t99.wav");
}

TEST_F(CDBurnListWriter, AppendingContinuesAfterTheHighestSectionUpTo99)
{
    QFile f(List());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[CD]\r\nTitle=Kept\r\n[Track03]\r\nFile=/a.wav\r\n[Track97]\r\nFile=/b.wav\r\n");
    f.close();
    ASSERT_TRUE(Of(4, QStringLiteral("/new/")).WriteList(List(), 1));
    EXPECT_EQ(Sections(List()), (QStringList{"CD", "Track03", "Track97", "Track98", "Track99"}));
    EXPECT_TRUE(klstest::readAll(List()).contains("Title=Kept"));
    EXPECT_TRUE(klstest::readAll(List()).contains("File=/new/t2.wav"));
    EXPECT_FALSE(klstest::readAll(List()).contains("/new/t3.wav"));

    // A duplicate past the free room is still asked about, and Cancel there
    // cancels the append: nothing is written.
    {
        const QByteArray before = klstest::readAll(List());
        TKlsCDBurnList late;
        late.AddTrack(QStringLiteral("/late/new.wav"), {}, {});
        late.AddTrack(QStringLiteral("/A.WAV"), {}, {});
        QStringList asked;
        EXPECT_FALSE(late.WriteList(List(), 1, [&](QObject *, const QString &File, int &Action) {
            asked << File;
            Action = cdblCancel;
        }));
        EXPECT_EQ(asked, QStringList{QStringLiteral("/A.WAV")});
        EXPECT_EQ(klstest::readAll(List()), before);
    }

    // A list that already ends at Track99 takes nothing more; a missing
    // list simply starts at Track01 (and has no [CD] section).
    ASSERT_TRUE(Of(1, QStringLiteral("/more/")).WriteList(List(), 1));
    EXPECT_FALSE(klstest::readAll(List()).contains("/more/"));
    const QString fresh = m_dir.file(QStringLiteral("fresh.kcd"));
    ASSERT_TRUE(Of(1).WriteList(fresh, 1));
    EXPECT_EQ(Sections(fresh), (QStringList{"Track01"}));
}

TEST_F(CDBurnListWriter, DuplicatesInAnyLetterCaseAreSkippedOrAskedAbout)
{
    ASSERT_TRUE(Of(3).WriteList(List(), 0));
    // The same three again, without a handler: nothing written, success.
    const QByteArray before = klstest::readAll(List());
    ASSERT_TRUE(Of(3).WriteList(List(), 1));
    EXPECT_EQ(klstest::readAll(List()), before);

    // Upper case is the same file; a repeat inside the appended entries
    // counts as a duplicate too.
    TKlsCDBurnList l;
    l.AddTrack(QStringLiteral("/MUSIC/T1.WAV"), {}, {});
    l.AddTrack(QStringLiteral("/x/new.wav"), {}, {});
    l.AddTrack(QStringLiteral("/x/NEW.wav"), {}, {});
    QStringList asked;
    const struct {
        int Answer;
        bool Result;
        QStringList Sections;
    } cases[] = {
        {cdblSkip, true, {"CD", "Track01", "Track02", "Track03", "Track04"}},
        {cdblWrite, true, {"CD", "Track01", "Track02", "Track03", "Track04", "Track05", "Track06"}},
        {cdblCancel, false, {"CD", "Track01", "Track02", "Track03"}},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(Of(3).WriteList(List(), 0));
        asked.clear();
        const bool result = l.WriteList(List(), 1, [&](QObject *, const QString &File, int &Action) {
            EXPECT_EQ(Action, cdblWrite);
            asked << File;
            Action = c.Answer;
        });
        EXPECT_EQ(result, c.Result) << c.Answer;
        EXPECT_EQ(Sections(List()), c.Sections) << c.Answer;
        const QStringList expectedAsked = c.Answer == cdblCancel ? QStringList{"/MUSIC/T1.WAV"}
                                                                 : QStringList{"/MUSIC/T1.WAV", "/x/NEW.wav"};
        EXPECT_EQ(asked, expectedAsked) << c.Answer;
    }

    // Mode 0 writes every entry, duplicates included, and asks nothing.
    TKlsCDBurnList twice;
    twice.AddTrack(QStringLiteral("/a.wav"), {}, {});
    twice.AddTrack(QStringLiteral("/a.wav"), {}, {});
    ASSERT_TRUE(twice.WriteList(List(), 0, [](QObject *, const QString &, int &Action) { Action = cdblCancel; }));
    EXPECT_EQ(Sections(List()), (QStringList{"CD", "Track01", "Track02"}));
    // Two equal entries appended to an empty list: only the first.
    QFile::remove(List());
    ASSERT_TRUE(twice.WriteList(List(), 1));
    EXPECT_EQ(Sections(List()), (QStringList{"Track01"}));
}

} // namespace
