// The song-list export on real ini files: appending after the highest of
// the keys, replacing, the duplicate question in any letter case with its
// three answers, and the last three-digit key as the limit for both the
// search and the writes.
#include "trackproc/core/KlsTrackProcessorSongListExport.h"

#include "platform/core/IniFile.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary folder with a fresh ini file. The export is called with the
// file's path, and the result is read back from disk through Entries.
class SongListExport : public ::testing::Test {
protected:
    // WriteOnly truncates the file, so a second call in the same test restores the starting lists.
    // The file is closed when f goes out of scope. Other shares the key _001 with Party, which
    // shows up an export that touches the wrong section.
    void SetUp() override
    {
        QFile f(Ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Other]\r\n_001=/x.wav\r\n[Party]\r\n_001=/a.wav\r\n_002=/B.wav\r\n_003=/c.wav\r\n");
    }
    QString Ini() const { return m_dir.file(QStringLiteral("lists.ini")); }
    // Opens the file anew on each call, so it sees what the export left on disk. Gives "key=value"
    // strings in the order ReadSection lists the keys, and nothing for an empty section.
    QStringList Entries(const QString &List)
    {
        TIniFile ini(Ini());
        QStringList keys, out;
        ini.ReadSection(List, keys);
        for (const QString &k : keys)
            out << k + QLatin1Char('=') + ini.ReadString(List, k, QString());
        return out;
    }
    klstest::TempFolder m_dir;
};

TEST_F(SongListExport, AppendsAfterTheHighestKeyAndReplacesFromOne)
{
    const auto r = ExportTrackProcessorSongList(Ini(), QStringLiteral("Party"), {"/d.wav", "/e.wav"}, false, nullptr);
    EXPECT_FALSE(r.Cancelled);
    EXPECT_EQ(r.Written, 2);
    EXPECT_EQ(Entries(QStringLiteral("Party")),
              (QStringList{"_001=/a.wav", "_002=/B.wav", "_003=/c.wav", "_004=/d.wav", "_005=/e.wav"}));
    // Replacing drops all five Party entries and numbers from _001 again.
    ExportTrackProcessorSongList(Ini(), QStringLiteral("Party"), {"/f.wav"}, true, nullptr);
    EXPECT_EQ(Entries(QStringLiteral("Party")), QStringList{"_001=/f.wav"});
    EXPECT_EQ(Entries(QStringLiteral("Other")), QStringList{"_001=/x.wav"});
    ExportTrackProcessorSongList(Ini(), QStringLiteral("New"), {"/g.wav"}, false, nullptr);
    EXPECT_EQ(Entries(QStringLiteral("New")), QStringList{"_001=/g.wav"});
}

TEST_F(SongListExport, DuplicatesInAnyCaseAreAskedAbout)
{
    // The answers are dialog-style numbers: 6 writes the duplicate, 7 skips it and 2 cancels the
    // export. After 7, /n.wav takes _004, so a skipped file uses up no key.
    const struct {
        int Answer;
        bool Cancelled;
        QStringList After;
    } cases[] = {
        {6, false, {"_001=/a.wav", "_002=/B.wav", "_003=/c.wav", "_004=/b.wav", "_005=/n.wav"}},
        {7, false, {"_001=/a.wav", "_002=/B.wav", "_003=/c.wav", "_004=/n.wav"}},
        {2, true, {"_001=/a.wav", "_002=/B.wav", "_003=/c.wav"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Answer);
        // Undoes the previous case's writes; without it /n.wav would already be listed and be
        // asked about too.
        SetUp();
        QStringList asked;
        const auto r = ExportTrackProcessorSongList(Ini(), QStringLiteral("Party"), {"/b.wav", "/n.wav"}, false,
                                                    [&](const QString &File) {
                                                        asked << File;
                                                        return c.Answer;
                                                    });
        // /b.wav matches /B.wav under _002, while /n.wav is new and raises no question.
        EXPECT_EQ(asked, QStringList{"/b.wav"});
        EXPECT_EQ(r.Cancelled, c.Cancelled);
        EXPECT_EQ(Entries(QStringLiteral("Party")), c.After);
    }
}

TEST_F(SongListExport, TheLastThreeDigitKeyIsTheLimitForBoth)
{
    // A list at 998 entries: one more fits, the next is dropped; a second
    // export finds the list full rather than starting over at 999.
    {
        TIniFile ini(Ini());
        QList<std::pair<QString, QString>> keys;
        // Keys are padded to three digits, so 7 gives _007 and the last one is _998.
        for (int i = 1; i <= 998; ++i)
            keys.append({QStringLiteral("_%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("/s%1.wav").arg(i)});
        ASSERT_TRUE(ini.WriteSection(QStringLiteral("Big"), keys));
    }
    auto r = ExportTrackProcessorSongList(Ini(), QStringLiteral("Big"), {"/y.wav", "/z.wav"}, false, nullptr);
    EXPECT_EQ(r.Written, 1);
    EXPECT_EQ(r.Dropped, 1);
    // With _999 taken there is no key left, so the single file is counted as dropped.
    r = ExportTrackProcessorSongList(Ini(), QStringLiteral("Big"), {"/w.wav"}, false, nullptr);
    EXPECT_EQ(r.Written, 0);
    EXPECT_EQ(r.Dropped, 1);
    const QStringList entries = Entries(QStringLiteral("Big"));
    EXPECT_EQ(entries.size(), 999);
    EXPECT_EQ(entries.last(), "_999=/y.wav");
}

} // namespace
