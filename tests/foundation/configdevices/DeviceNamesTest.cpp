#include "devices/core/SndPortLoader.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgDevices.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

// The test servers, before the library is loaded (it lists devices on load).
const bool serverChosen = (setenv("PULSE_SERVER", klstest::paths::PulseServer, 1),
                           setenv("JACK_DEFAULT_SERVER", klstest::paths::JackServer, 1), true);

class DeviceNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        xdg.emplace("XDG_DATA_HOME", (dir.path() + "data/").toLocal8Bit().constData());
        InitKlsCfg(klstest::programFile());
        ClearJackDriverCache();
        ResetCfgDeviceLists();
    }
    void TearDown() override
    {
        ClearJackDriverCache();
        ResetCfgDeviceLists();
        xdg.reset();
        InitKlsCfg();
    }
    klstest::TempFolder dir;
    std::optional<klstest::ScopedEnv> xdg;
};

TEST_F(DeviceNames, MultimediaDevicesWithTheWaveMapperLine)
{
    QStringList capture, playback;
    int playCount = -1, capCount = -1;
    GetAudioDeviceNames(0, &capture, &playback, &playCount, &capCount);
    ASSERT_GE(playCount, 1) << "ALSA lists at least its null device";
    EXPECT_EQ(playback.size(), playCount + 1);
    EXPECT_EQ(playback[0], "Standard-Gerät (Wave-Mapper)") << "German until the configuration says otherwise";
    KlsCfgFlags.LanguageIndex = 1;
    GetAudioDeviceNames(0, &capture, nullptr, nullptr, nullptr);
    EXPECT_EQ(capture[0], "Default device (wave mapper)");
    EXPECT_EQ(capture.size(), capCount + 1);
    const QString name = playback[1];
    EXPECT_EQ(GetPlaybackDeviceName(0, 0), name);
    EXPECT_EQ(FindPlaybackDevice("  " + name.toUpper() + " ", 0), 0) << "trimmed, any case";
    EXPECT_EQ(FindPlaybackDevice("", 0), -1);
    EXPECT_EQ(FindPlaybackDevice("No such device", 0), -1);
    EXPECT_EQ(GetPlaybackDeviceName(playCount, 0), "");
    int onlyCount = 0;
    GetAudioDeviceNames(0, nullptr, nullptr, &onlyCount, nullptr);
    EXPECT_EQ(onlyCount, playCount);
}

TEST_F(DeviceNames, SoundDeviceLibraryOnTheTestServer)
{
    ASSERT_TRUE(LoadSndPortLibrary());
    QStringList capture, playback;
    int playCount = 0, capCount = 0;
    GetAudioDeviceNames(1, &capture, &playback, &playCount, &capCount);
    EXPECT_EQ(playback.size(), playCount) << "no wave-mapper line";
    const int general = FindPlaybackDevice("klarisonic-general", 1);
    ASSERT_GE(general, 0) << playback.join(", ").toStdString();
    EXPECT_EQ(GetPlaybackDeviceName(general, 1), "Klarisonic-General");
    EXPECT_EQ(FindPlaybackDevice(" Klarisonic-General ", 1), -1) << "not trimmed";
    EXPECT_GE(FindCaptureDevice("Monitor of Klarisonic-General", 1), 0);

    ASSERT_TRUE(klstest::writeAll(CfgIniFileName(), QByteArray("[Audio]\nDriverMode=1\n[Playback]\nDeviceStr=") +
                                                        "Klarisonic-General\nDevice=0\n"));
    TCfg cfg;
    ReadCfg(cfg);
    ResolveCfgDevices(cfg);
    EXPECT_EQ(cfg.DriverMode, 1) << "the library and its server are there";
    EXPECT_EQ(cfg.PlaybackDevice, general);
    UnloadSndPortLibrary();
}

TEST_F(DeviceNames, TheDriversAreTheJackServers)
{
    const QString server = QString::fromUtf8(klstest::paths::JackServer);
    const int index = FindPlaybackDevice(server.toUpper(), 2);
    ASSERT_GE(index, 0);
    EXPECT_EQ(GetCaptureDeviceName(index, 2), server);
    EXPECT_EQ(FindCaptureDevice(server, 2), index) << "one list serves both directions";
    EXPECT_EQ(GetAsioDriverName(JackDriverCount()), "");

    ASSERT_TRUE(klstest::writeAll(CfgIniFileName(), ("[Audio]\nDriverMode=2\n[Recorder]\nDeviceStr=" + server +
                                                     "\nDevice=5\n")
                                                        .toUtf8()));
    TCfg cfg;
    ReadCfg(cfg);
    ResolveCfgDevices(cfg);
    EXPECT_EQ(cfg.DriverMode, 2);
    EXPECT_EQ(cfg.RecorderDevice, index);
}

// Without their servers the sound-device library lists nothing and no JACK
// server is a JACK driver: both driver models fall back to the multimedia one.
TEST_F(DeviceNames, DriverModesFallBackWithoutTheirServers)
{
    const QByteArray nothing = "unix:" + dir.file(QStringLiteral("native")).toUtf8();
    klstest::ScopedEnv pulse("PULSE_SERVER", nothing.constData());
    klstest::ScopedEnv jack("JACK_DEFAULT_SERVER", "klsabsent");
    klstest::ScopedEnv named("KLARISONIC_JACK_SERVERS", nullptr);
    TCfg cfg;
    for (const char *mode : {"1", "2"}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(klstest::writeAll(CfgIniFileName(), QByteArray("[Audio]\nDriverMode=") + mode + "\n"));
        ReadCfg(cfg);
        ResolveCfgDevices(cfg);
        EXPECT_EQ(cfg.DriverMode, 0);
    }
    EXPECT_FALSE(SndPortLibraryLoaded()) << "released again";
}

} // namespace
