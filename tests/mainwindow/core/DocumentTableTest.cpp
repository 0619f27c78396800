// The document table without a window: slots taken and freed, the limit of
// 100, what a close empties, and where the active place goes.
#include "mainwindow/core/KlsDocumentTable.h"

#include "devices/core/WavType.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/store/WavTmp.h"
#include "wavedata/core/store/WavTmpCache.h"
#include "wavedata/core/store/WavTmpFAT.h"
#include "wavedata/core/store/WavTmpStream.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every signal of the table in the order it came.
struct TSignalLog {
    std::vector<std::pair<char, int>> Events; // 'a' added, 'c' closed, 'v' active
    explicit TSignalLog(TDocumentTable &Table)
    {
        QObject::connect(&Table, &TDocumentTable::documentAdded, [this](int S) { Events.push_back({'a', S}); });
        QObject::connect(&Table, &TDocumentTable::documentClosed, [this](int S) { Events.push_back({'c', S}); });
        QObject::connect(&Table, &TDocumentTable::activeChanged, [this](int S) { Events.push_back({'v', S}); });
    }
};

TEST(DocumentTable, FreeSlotSearchFillsGapsFirstAndStopsAtTheLimit)
{
    TDocumentTable table;
    EXPECT_EQ(table.FreeSlot(), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(table.Add(), i);
    table.Close(1);
    table.Close(3);
    EXPECT_EQ(table.FreeSlot(), 1);
    EXPECT_EQ(table.Add(), 1);
    EXPECT_EQ(table.Add(), 3);
    EXPECT_EQ(table.Add(), 5);

    while (table.Add() >= 0) {
    }
    EXPECT_EQ(table.Count(), TDocumentTable::SlotCount);
    EXPECT_EQ(table.FreeSlot(), -1);
    TSignalLog log(table);
    EXPECT_EQ(table.Add(), -1);
    EXPECT_FALSE(table.Add(42)); // taken already
    EXPECT_FALSE(table.Add(TDocumentTable::SlotCount));
    EXPECT_FALSE(table.Add(-1));
    EXPECT_TRUE(log.Events.empty());
    table.Close(99);
    EXPECT_EQ(table.FreeSlot(), 99);
    EXPECT_TRUE(table.Add(99));
    EXPECT_EQ(table.Count(), TDocumentTable::SlotCount);
}

TEST(DocumentTable, CloseEmptiesTheDocumentAndKeepsItsCursor)
{
    QObject owner;
    TDocumentTable table;
    TWav &wav = table.Wavs[7];
    InitWav(wav, QStringLiteral("/music/take.wav"), 44100, 16, true,
            FileTypeFromNumber(1), FileFormatFromNumber(1), true);
    ASSERT_TRUE(OpenWaveTempBuffer(wav.Tmp.get(), nullptr));
    const TStereoFrame loud{0.5f, -0.5f};
    wav.Tmp->WriteFrame(0, loud);
    wav.NumSamples = 1000;
    wav.Position = 321;
    wav.Modified = wav.TagsModified = wav.TagsSupported = true;
    wav.ID3v1->SetTitle(QStringLiteral("Take one"));
    ASSERT_TRUE(table.Add(7));

    TSignalLog log(table);
    table.Close(7);
    EXPECT_FALSE(table.Taken(7));
    EXPECT_TRUE(wav.FileName.isEmpty());
    EXPECT_EQ(wav.NumSamples, 0);
    EXPECT_FALSE(wav.Modified || wav.TagsModified || wav.TagsSupported);
    EXPECT_FALSE(wav.Tmp->Opened());
    EXPECT_TRUE(wav.ID3v1->Title().isEmpty());
    EXPECT_EQ(wav.Position, 321); // a reopen goes back there
    // Slot 7 was not active: the active place stays.
    EXPECT_EQ(log.Events, (std::vector<std::pair<char, int>>{{'c', 7}}));

    // A slot that is not taken closes nothing and says nothing.
    wav.FileName = QStringLiteral("/music/kept.wav");
    table.Close(7);
    table.Close(-1);
    table.Close(TDocumentTable::SlotCount);
    EXPECT_EQ(wav.FileName, QStringLiteral("/music/kept.wav"));
    EXPECT_EQ(log.Events.size(), 1u);
}

// The table owns every slot's store and tags: a close gives the store's
// temporary file back at once, and the table takes the rest with it. The
// store unlinks its files as it makes them, so what is held is counted by
// this process's open descriptors on the temporary folder.
TEST(DocumentTable, ClosingAndDestroyingGiveTheStoresTemporaryFilesBack)
{
    klstest::TempFolder dir;
    klstest::ScopedEnv xdg("XDG_DATA_HOME", (dir.path() + "data/").toLocal8Bit().constData());
    InitKlsCfg(klstest::programFile());
    const QString temp = QFileInfo(dir.path() + QStringLiteral("temp/")).absoluteFilePath();
    ASSERT_TRUE(QDir().mkpath(temp));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(CfgIniFileName()).path()));
    // The stores go to temporary files in the test's folder.
    TCfg cfg;
    cfg.TempFiles = 1;
    cfg.TempPath = AddTrailingBackslash(temp);
    SetWavTempSettings(cfg);
    const auto handedBack = qScopeGuard([] { ClearWavTempSettings(); });
    const auto heldFiles = [&] {
        QStringList held;
        for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
            if (fd.symLinkTarget().startsWith(temp))
                held << fd.symLinkTarget();
        return held;
    };

    QPointer<TWavTmp> kept;
    QPointer<TMP3ID3v2> keptTag;
    {
        TDocumentTable table;
        std::vector<TStereoFrame> frames(3 * WavTmpBlockFrames, TStereoFrame{0.25f, -0.25f});
        for (int slot : {3, 4}) {
            TWav &wav = table.Wavs[size_t(slot)];
            InitWav(wav, QStringLiteral("take.wav"), 44100, 16, true,
                    FileTypeFromNumber(1), FileFormatFromNumber(1), true);
            ASSERT_TRUE(OpenWaveTempBuffer(wav.Tmp.get(), nullptr));
            wav.Tmp->WriteFrames(0, int(frames.size()), frames.data());
            wav.Tmp->Flush();
            wav.NumSamples = int32_t(frames.size());
            ASSERT_TRUE(table.Add(slot));
        }
        const QStringList both = heldFiles();
        ASSERT_EQ(both.size(), 2) << both.join(' ').toStdString();

        table.Close(3);
        const QStringList one = heldFiles();
        ASSERT_EQ(one.size(), 1) << one.join(' ').toStdString();
        EXPECT_TRUE(one[0].startsWith(table.Wavs[4].Tmp->Cache()->Map()->Stream()->TmpFileName(0)));
        kept = table.Wavs[4].Tmp.get();
        keptTag = table.Wavs[4].ID3v2.get();
    }
    EXPECT_TRUE(kept.isNull());
    EXPECT_TRUE(keptTag.isNull());
    EXPECT_TRUE(heldFiles().isEmpty()) << heldFiles().join(' ').toStdString();
    InitKlsCfg();
}

TEST(DocumentTable, TheActivePlaceFollowsClosesToTheFirstTakenSlot)
{
    struct Case {
        std::vector<int> Taken;
        int Active;
        int Closed;
        int ActiveAfter;
        bool Moves;
    };
    const Case cases[] = {
        {{2, 5, 9}, 5, 5, 2, true},  // the first taken slot, before the closed one
        {{5, 9}, 5, 5, 9, true},     // ... or after it
        {{4}, 4, 4, 0, true},        // none left: slot 0, the player's
        {{0, 3}, 3, 0, 3, false},    // another slot closes: the active one stays
        {{0}, 0, 0, 0, false},       // the last one was slot 0 already
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "closing " << c.Closed << " while " << c.Active << " is active");
        TDocumentTable table;
        for (int slot : c.Taken)
            ASSERT_TRUE(table.Add(slot));
        table.SetActive(c.Active);
        ASSERT_EQ(table.Active(), c.Active);
        TSignalLog log(table);
        table.Close(c.Closed);
        EXPECT_EQ(table.Active(), c.ActiveAfter);
        std::vector<std::pair<char, int>> expected{{'c', c.Closed}};
        if (c.Moves && c.ActiveAfter != c.Active)
            expected.push_back({'v', c.ActiveAfter});
        EXPECT_EQ(log.Events, expected);
    }

    // SetActive signals a change only, and ignores slots out of range.
    TDocumentTable table;
    TSignalLog log(table);
    table.SetActive(0);
    table.SetActive(100);
    table.SetActive(-1);
    table.SetActive(12);
    EXPECT_EQ(table.Active(), 12);
    EXPECT_EQ(&table.ActiveWav(), &table.Wavs[12]);
    EXPECT_EQ(log.Events, (std::vector<std::pair<char, int>>{{'v', 12}}));
}

} // namespace
