/*
 * Checks how the streamer's start options and station list are read and stored. The command line
 * cases go through a table; the settings tests write raw ini text to a temporary folder, load it
 * through the station functions and compare the result. What was saved is checked through a second
 * ini object opened on the same path, so the values come from the file and not from the object
 * that wrote them. Remote mode must read like the file but leave it unchanged.
 */
#include "streamer/core/KlarisonicStreamerParams.h"
#include "streamer/core/KlarisonicStreamerTools.h"

#include "platform/core/IniFile.h"

#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(StreamerCommandLine, SwitchesAndTheirValues)
{
    // One argument list and the full result expected from it. Unset fields are 0 for the id, -1
    // for the positions and false for the flags. A later value replaces an earlier one: "-left 10
    // 20" ends at 20, and "-id 5 -id x" falls back to 0 because x is no number. The id 9000000000
    // needs more than 32 bits.
    struct Case {
        QStringList Args;
        int64_t Id;
        int Left, Top;
        bool Hidden, TopMost, Remote;
    } cases[] = {
        {{}, 0, -1, -1, false, false, false},
        {{"-id", "5", "-left", "10", "-top", "30", "-hide", "-topmost", "-remote"}, 5, 10, 30, true, true, true},
        {{"-id", "5", "-id", "x"}, 0, -1, -1, false, false, false},
        {{"-left", "10", "20"}, 0, 20, -1, false, false, false},
        {{"/id", "5"}, 0, -1, -1, false, false, false},
        {{"-ID", "9000000000", "-LEFT", "-5", "-top", "abc", "stray", "-unknown", "3"}, 9000000000LL, -1, -1, false,
         false, false},
        {{"-top", "7", "-left", "-1"}, 0, -1, 7, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Args.join(' ').toStdString());
        const TStreamerParams p = ParseStreamerCommandLine(c.Args);
        EXPECT_EQ(p.StreamerId, c.Id);
        EXPECT_EQ(p.StartLeft, c.Left);
        EXPECT_EQ(p.StartTop, c.Top);
        EXPECT_EQ(p.StartHidden, c.Hidden);
        EXPECT_EQ(p.StartTopMost, c.TopMost);
        EXPECT_EQ(p.RemoteMode, c.Remote);
    }
}

TEST(StreamerSettings, StationsLoadInFileOrderAndSaveRenumbered)
{
    klstest::TempFolder tmp;
    const QString path = tmp.file("KlarisonicStreamer.ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Section names are deliberately out of sequence: 7, 0003 and 0009 become list entries 0, 1
    // and 2 by their place in the file, not by their number.
    f.write("[Window]\nMain.X=5\n[7]\nName=Seven\nURL=http://seven/\nCMD=init\n[0003]\nName=\n[Notes]\nText=kept\n"
            "[0009]\nName=Old\nURL=http://old/\n[Current]\nSection=2\n");
    f.close();
    TIniFile ini(path);
    TStationList list;
    LoadStationList(ini, list);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].Name, "Seven");
    EXPECT_EQ(list[0].CMD, "init");
    // The default name counts list positions, so section 0003 with an empty name becomes "Stream
    // 2".
    EXPECT_EQ(list[1].Name, "Stream 2");
    EXPECT_EQ(list[1].URL, DefaultStationUrl) << "a station without URL gets the default";
    // The file counts stations from 1 and the code from 0, so Section=2 reads as 1.
    EXPECT_EQ(ReadCurrentStation(ini), 1);
    list.removeLast();
    SaveStationList(ini, list);
    WriteCurrentStation(ini, -1);
    TIniFile again(path);
    QStringList sections;
    again.ReadSections(sections);
    // Two stations remain, so the old headers 7, 0003 and 0009 must be gone, or deleted stations
    // would return at the next load.
    EXPECT_EQ(sections.filter(QRegularExpression("^\\d+$")), (QStringList{"0001", "0002"}));
    EXPECT_TRUE(sections.contains("Notes")) << "a section that is no station survives";
    EXPECT_EQ(again.ReadString("0002", "URL", ""), DefaultStationUrl);
    EXPECT_EQ(again.ReadString("0002", "Name", ""), "Stream 2") << "the default name is saved as it stands";
    EXPECT_EQ(ReadCurrentStation(again), -1);
    EXPECT_EQ(FormatStationSection(12, 4), "0012");
    // The width only pads: a longer number keeps all its digits, and a width of 20 is held to ten.
    EXPECT_EQ(FormatStationSection(12345, 4), "12345");
    EXPECT_EQ(FormatStationSection(1, 20), "0000000001");
}

TEST(StreamerSettings, RemoteModeNeverWritesTheFile)
{
    klstest::TempFolder tmp;
    const QByteArray data = tmp.path().toLocal8Bit();
    klstest::ScopedEnv env("XDG_DATA_HOME", data.constData());
    const QString path = StreamerSettingsPath("/opt/x/KlarisonicStreamer");
    EXPECT_EQ(path, tmp.path() + "Klarisonic/Streamer/KlarisonicStreamer.ini");
    {
        auto normal = OpenStreamerSettings(path, false);
        normal->WriteBool("Window", "TopMost", false);
        normal->WriteString("0001", "Name", "Kept");
    }
    {
        // Appends a second window block in other letter case with the opposite value, after the
        // first object is gone.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("[window]\ntopmost=1\n[0002]\nURL=http://127.0.0.1:9/\n");
    }
    {
        // The remote copy starts as the file, first match winning as in it.
        auto remote = OpenStreamerSettings(path, true);
        // The default is the opposite of the expected value, so a key that was not found would
        // fail here too.
        EXPECT_FALSE(remote->ReadBool("Window", "TopMost", true));
        TStationList stations;
        LoadStationList(*remote, stations);
        ASSERT_EQ(stations.size(), 2);
        EXPECT_EQ(stations[0].Name, "Kept");
        EXPECT_EQ(stations[1].URL, "http://127.0.0.1:9/");
        remote->WriteBool("Window", "TopMost", true);
        EXPECT_TRUE(remote->ReadBool("Window", "TopMost", false));
        // Even an explicit flush must leave the file as it was; the reopened file below still
        // gives false.
        remote->UpdateFile();
    }
    auto check = OpenStreamerSettings(path, false);
    EXPECT_FALSE(check->ReadBool("Window", "TopMost", true));
}

// Remote mode reads a copy: it must read as the file does, a header
// without keys being a station, a later block of a name hidden by the
// first.
TEST(StreamerSettings, RemoteModeReadsTheStationsTheFileHolds)
{
    klstest::TempFolder tmp;
    const QString path = tmp.file("KlarisonicStreamer.ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The second [7] block has the URL that the first lacks. It must not be merged in, so station
    // 0 gets the default URL.
    f.write("[7]\nName=Seven\n[8]\n[7]\nURL=http://later/\nName=Hidden\n[Current]\nSection=2\n");
    f.close();
    for (bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "remote" : "file");
        auto ini = OpenStreamerSettings(path, remote);
        TStationList list;
        LoadStationList(*ini, list);
        ASSERT_EQ(list.size(), 2);
        EXPECT_EQ(list[0].Name, "Seven");
        EXPECT_EQ(list[0].URL, DefaultStationUrl);
        EXPECT_EQ(list[1].Name, "Stream 2");
        EXPECT_EQ(ReadCurrentStation(*ini), 1);
    }
}
