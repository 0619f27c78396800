/*
 * Checks the configuration record as a whole: ReadCfg fills a TCfg from the ini, validates its
 * values and matches its devices to those present, and WriteCfg stores it again. Tests set up the
 * virtual devices, write an ini text, read, and compare fields; the writing tests then look at the
 * keys or at the complete file. Device lists and JACK drivers are cached, so a test that changes
 * them after a read has to clear the caches before the next one. Two complete ini texts near the
 * end pin down the exact output, including its order.
 */
#include "CfgTestFixture.h"

#include "platform/core/IniFile.h"

#include <QDir>

#include <array>

namespace {

using RecordTest = CfgTest;

// Reading the record finds its devices on this system, for every reader:
// the driver mode falls back to one that works, the devices are found by
// their stored names.
TEST_F(RecordTest, ReadingFindsTheDevicesByName)
{
    using VM = kls::mixer::VirtualMixerBackend;
    VM::Device card;
    card.Name = "Card A";
    VM::Instance().SetDevices({card});
    kls::mm::VirtualPcmBackend::Instance().SetDevices({"Alpha", "Beta"}, {"Mic"});
    kls::jackio::VirtualDriverBackend::Instance().Reset(); // one driver
    // The stored numbers 0, 5 and 7 are all wrong for these devices, so a right index can only
    // come from the name.
    writeIni("[Audio]\nDriverMode=0\n[Playback]\nDeviceStr=Beta\nDevice=0\n"
             "[Recorder]\nDeviceStr=Mic\nDevice=5\n[Mixer]\nDeviceStr=Card A\nDevice=7\n");
    // Cleared after the devices are set, so the read below cannot use lists from before.
    ClearJackDriverCache();
    ResetCfgDeviceLists();
    TCfg c;
    ReadCfg(c);
    EXPECT_TRUE(c.DevicesResolved);
    EXPECT_EQ(c.PlaybackDevice, 1) << "Beta";
    EXPECT_EQ(c.RecorderDevice, 0) << "Mic";
    EXPECT_EQ(c.MixerDevice, 0) << "Card A";
}

// Any caller that reads the record and writes it back (the version check's
// reset does) stores the devices of this system: a driver mode that cannot
// run becomes 0, and a device found by its name is stored at its place.
TEST_F(RecordTest, ARecordWrittenBackStoresTheDevicesFound)
{
    kls::mm::VirtualPcmBackend::Instance().SetDevices({"Alpha", "Gamma"}, {"Mic"});
    writeIni("[Audio]\nDriverMode=2\n[Playback]\nDevice=0\nDeviceStr=Gamma\n"
             "[Recorder]\nDevice=3\nDeviceStr=Mic\n");
    ClearJackDriverCache();
    ResetCfgDeviceLists();
    TCfg c;
    ReadCfg(c);
    EXPECT_EQ(c.DriverMode, 0) << "no JACK driver is there";
    EXPECT_EQ(c.PlaybackDevice, 1);
    EXPECT_EQ(c.RecorderDevice, 0);
    c.Undo = 33;
    // Emptied before writing, so the keys checked below must come from WriteCfg and not from the
    // text that was read.
    writeIni("");
    WriteCfg(c);
    TIniFile file(CfgIniFileName());
    const struct {
        const char *section, *key, *value;
    } kept[] = {
        {"Audio", "DriverMode", "0"},         {"Playback", "Device", "1"}, {"Playback", "DeviceStr", "Gamma"},
        {"Recorder", "Device", "0"},          {"Recorder", "DeviceStr", "Mic"}, {"Flags", "Undo", "33"},
    };
    // The default "(none)" makes a missing key fail, and tells it from a key that is there but
    // empty.
    for (const auto &k : kept)
        EXPECT_EQ(file.ReadString(k.section, k.key, "(none)"), k.value) << k.section << "/" << k.key;
}

TEST_F(RecordTest, MissingFileReadsDefaults)
{
    TCfg c;
    // These two fields hold other values beforehand, which shows that a key missing from the file
    // resets its field instead of leaving it alone.
    c.Undo = 99;
    c.LoadPath = "x";
    ReadCfg(c);
    const TCfg d;
    EXPECT_EQ(c.Undo, 10);
    EXPECT_TRUE(c.LoadPath.isEmpty());
    EXPECT_EQ(c.Frequency, 44100);
    // In the file this is the decimal 11184810, as in kDefaultIni.
    EXPECT_EQ(c.BkColor, 0xAAAAAA);
    EXPECT_EQ(c.TempFileLimit, DefaultTempFileLimit());
    EXPECT_EQ(c.MP3Extern.FileName, "lame");
    EXPECT_EQ(c.MP3Encoder.Quality, 2);
    EXPECT_EQ(c.BkImageFile, "bkws.jpg");
    EXPECT_EQ(c.TempPath, QDir::tempPath() + "/");
    EXPECT_EQ(c.PeakPath, c.TempPath);
    EXPECT_EQ(c.DriverMode, 0);
    EXPECT_EQ(c.PlaybackDevice, 0);
    EXPECT_EQ(c.MixerLine, -1) << "no mixer device";
    EXPECT_EQ(c.Position, (TCfgRect{0, 0, 10, 10}));
    EXPECT_TRUE(CfgReadOnce());
}

// Bad values are repaired one by one, not refused together. An unsupported frequency becomes
// 44100, the plug-in extension is cut to seven characters, VBRQuality is held to 1 to 9 and
// Quality to 0 to 3. Folders get their closing slash, so /music reads as /music/, and an empty
// temporary folder becomes the system's.
TEST_F(RecordTest, ValuesAreValidated)
{
    writeIni("[Default]\nFrequency=12345\nSplitFiles=1\nEnumFiles=0\nAudioPluginExtension=abcdefghij\n"
             "[Playback]\nFrequency=11025\n"
             "[MP3Encoder]\nVBRQuality=0\nQuality=7\n"
             "[Path]\nLoad=/music\nSave=/out/\nTemp=\n"
             "[Flags]\nUndo=abc\n");
    TCfg c;
    ReadCfg(c);
    EXPECT_EQ(c.Frequency, 44100);
    EXPECT_EQ(c.PlaybackFrequency, 44100);
    // The file says EnumFiles=0, but SplitFiles=1 switches the numbering on.
    EXPECT_TRUE(c.EnumFiles);
    EXPECT_EQ(c.AudioPluginExtension, "abcdefg");
    EXPECT_EQ(c.MP3Encoder.VBRQuality, 1);
    EXPECT_EQ(c.MP3Encoder.Quality, 3);
    EXPECT_EQ(c.LoadPath, "/music/");
    EXPECT_EQ(c.RecorderPath, "/out/") << "an empty recorder folder takes the save folder";
    EXPECT_EQ(c.TempPath, QDir::tempPath() + "/");
    EXPECT_EQ(c.Undo, 10) << "a value that is no number reads as its default";

    // The other ends of the ranges: 12 comes down to 9 and -1 goes up to 0. A playback frequency
    // of 0 is a value of its own and stays, whereas 11025 above was replaced.
    writeIni("[Playback]\nFrequency=0\n[Default]\nFrequency=96000\n[MP3Encoder]\nVBRQuality=12\nQuality=-1\n");
    ReadCfg(c);
    EXPECT_EQ(c.PlaybackFrequency, 0);
    EXPECT_EQ(c.Frequency, 96000);
    EXPECT_EQ(c.MP3Encoder.VBRQuality, 9);
    EXPECT_EQ(c.MP3Encoder.Quality, 0);
}

// Modes 2 and 1 need a JACK driver and the sound-device library. The fixture provides neither, so
// both read as 0, without an error, until a driver appears.
TEST_F(RecordTest, DriverModeFallsBackWhenUnavailable)
{
    writeIni("[Audio]\nDriverMode=2\n");
    TCfg c;
    ReadCfg(c);
    EXPECT_EQ(c.DriverMode, 0) << "no JACK driver";

    writeIni("[Audio]\nDriverMode=1\n");
    ReadCfg(c);
    EXPECT_EQ(c.DriverMode, 0) << "no sound-device library";
    EXPECT_FALSE(SndPortLibraryLoaded());

    // The reads above may have cached that there is no driver, so the cache must go before the new
    // one can be found.
    ClearJackDriverCache();
    kls::jackio::VirtualDriverBackend::Instance().Reset(); // one driver
    writeIni("[Audio]\nDriverMode=2\n[Playback]\nDevice=-1\n");
    ReadCfg(c);
    EXPECT_EQ(c.DriverMode, 2);
    EXPECT_EQ(c.PlaybackDevice, 0) << "-1 is the wave mapper only for the multimedia devices";
}

// The order of choice is the name, then the stored number if it is valid, then 0. "gamma" finds
// Gamma at 2 because case does not count here, and the spaces around Beta do not matter. With the
// name Gone, a stored -1 is kept, but 7 is out of range for three devices and becomes 0. Recorder
// device 1 is out of range too, as there is one input.
TEST_F(RecordTest, DevicesResolveByNameFirst)
{
    kls::mm::VirtualPcmBackend::Instance().SetDevices({"Alpha", "Beta", "Gamma"}, {"Mic"});
    struct Case {
        const char *text;
        int playback, recorder;
    } cases[] = {
        {"[Playback]\nDeviceStr=gamma\nDevice=0\n", 2, 0},
        {"[Playback]\nDeviceStr= Beta \n[Recorder]\nDeviceStr=Gone\nDevice=-1\n", 1, -1},
        {"[Playback]\nDevice=-1\n", -1, 0},
        {"[Playback]\nDeviceStr=Gone\nDevice=7\n[Recorder]\nDevice=1\n", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        writeIni(c.text);
        TCfg cfg;
        ReadCfg(cfg);
        EXPECT_EQ(cfg.PlaybackDevice, c.playback);
        EXPECT_EQ(cfg.RecorderDevice, c.recorder);
        // Reads into the record that already holds resolved devices: the result must depend on the
        // file, not on the indices left in cfg.
        ReadCfg(cfg);
        EXPECT_EQ(cfg.PlaybackDevice, c.playback) << "the same on a second read";
    }
}

TEST_F(RecordTest, MixerDevicesAndLines)
{
    using VM = kls::mixer::VirtualMixerBackend;
    // In this test target 1 marks a playback destination and 2 a recording one. A mixer line is
    // the position in Destinations, not the LineId, which is why the ids 1 to 4 never show up in
    // the results.
    auto dest = [](uint32_t id, uint32_t target) {
        VM::Destination d;
        d.Own.Info.LineId = id;
        d.Own.Info.TargetType = target;
        return d;
    };
    VM::Device a, b;
    a.Name = "Card A";
    a.Destinations = {dest(1, 2), dest(2, 1)};
    b.Name = "Card B";
    b.Destinations = {dest(3, 1), dest(4, 2)};
    VM::Instance().SetDevices({a, b});
    writeIni("[Mixer]\nDeviceStr=Card B\nDevice=0\nRecorderDeviceStr=card b\nRecorderDevice=0\nRecorderLine=5\n");
    TCfg c;
    ReadCfg(c);
    EXPECT_EQ(c.MixerDevice, 1);
    EXPECT_EQ(c.MixerLine, 0) << "the playback destination of Card B";
    EXPECT_EQ(c.MixerRecorderDevice, 0) << "names match exactly";
    EXPECT_EQ(c.MixerRecorderLine, 5);
    // No names and a number below zero: both sides take Card A. Its recording destination comes
    // first and its playback destination second, so the lines are 0 and 1, the reverse of Card B.
    writeIni("[Mixer]\nDevice=-3\n");
    ReadCfg(c);
    EXPECT_EQ(c.MixerDevice, 0);
    EXPECT_EQ(c.MixerLine, 1);
    EXPECT_EQ(c.MixerRecorderLine, 0);
    // One device for both sides, neither line stored: each side its own destination.
    writeIni("[Mixer]\nDeviceStr=Card B\nRecorderDeviceStr=Card B\n");
    ReadCfg(c);
    EXPECT_EQ(c.MixerDevice, 1);
    EXPECT_EQ(c.MixerRecorderDevice, 1);
    EXPECT_EQ(c.MixerLine, 0) << "the playback destination of Card B";
    EXPECT_EQ(c.MixerRecorderLine, 1) << "the recording destination of Card B";
    // The same device with only the recording line stored.
    writeIni("[Mixer]\nDeviceStr=Card B\nRecorderDeviceStr=Card B\nRecorderLine=7\n");
    ReadCfg(c);
    EXPECT_EQ(c.MixerLine, 0);
    EXPECT_EQ(c.MixerRecorderLine, 7);
}

// Starts from a record that has been read, changes fields of several sections to values other than
// their defaults, and reads the file into a second record, so that nothing can be carried over in
// memory.
TEST_F(RecordTest, WriteThenReadKeepsEveryField)
{
    kls::mm::VirtualPcmBackend::Instance().SetDevices({"Alpha", "Beta"}, {"Mic", "Line"});
    TCfg c;
    ReadCfg(c);
    c.MainPanel = {10, 20, 300, 400};
    c.Maximized = true;
    c.Wizard = false;
    c.TempFiles = 2;
    c.TempFileLimit = 2048;
    c.Undo = 50;
    c.BkColor = 0x123456;
    c.Frequency = 48000;
    c.Language = 0;
    c.AudioPluginExtension = "vst";
    c.LoadPath = "/in/";
    c.TimeGrid = 25;
    c.PlaybackDevice = 1;
    c.RecorderDevice = 1;
    c.RecorderFilter[1] = "Rumble";
    c.CodecLowpass = 16000;
    c.MP3Encoder.kbps = 256;
    c.MP3Extern.OptionParams = "--quiet";
    WriteCfg(c);
    // WriteCfg also makes the record's language the program's current one.
    EXPECT_EQ(GetProgramLanguage(), 0);

    TCfg back;
    ReadCfg(back);
    EXPECT_EQ(back.MainPanel, c.MainPanel);
    EXPECT_TRUE(back.Maximized);
    EXPECT_FALSE(back.Wizard);
    EXPECT_EQ(back.TempFileLimit, 2048);
    EXPECT_EQ(back.Undo, 50);
    EXPECT_EQ(back.BkColor, 0x123456);
    EXPECT_EQ(back.Frequency, 48000);
    EXPECT_EQ(back.AudioPluginExtension, "vst");
    EXPECT_EQ(back.LoadPath, "/in/");
    EXPECT_EQ(back.TimeGrid, 25);
    EXPECT_EQ(back.PlaybackDevice, 1);
    EXPECT_EQ(back.RecorderFilter[1], "Rumble");
    EXPECT_EQ(back.CodecLowpass, 16000);
    EXPECT_EQ(back.MP3Encoder.kbps, 256);
    EXPECT_EQ(back.MP3Extern.OptionParams, "--quiet");
    TIniFile file(CfgIniFileName());
    EXPECT_EQ(file.ReadString("Playback", "DeviceStr", ""), "Beta") << "the name is stored beside the index";
    EXPECT_EQ(file.ReadString("Recorder", "DeviceStr", ""), "Line");
    // Filter keys count from 01 while the array counts from 0: the empty RecorderFilter[0] would
    // be Filter01, and "Rumble" in RecorderFilter[1] is Filter02.
    EXPECT_FALSE(file.ValueExists("Recorder", "Filter01")) << "an empty filter name is not stored";
    // The field is still true, and true is not stored; kChangedIni shows the key with 0.
    EXPECT_FALSE(file.ValueExists("Flags", "StartupWarning"));

    // A device that moved keeps its name: it is found at its new index.
    kls::mm::VirtualPcmBackend::Instance().SetDevices({"Beta", "Alpha"}, {"Line", "Mic"});
    // The backend now lists the devices in reverse, but the earlier reads may have cached the old
    // order. Without this call the old indices could come back.
    ResetCfgDeviceLists();
    ReadCfg(back);
    EXPECT_EQ(back.PlaybackDevice, 0);
    EXPECT_EQ(back.RecorderDevice, 0);

    // With TempFiles at 1 the limit is left out of the file; 2 and 3 do write it, as kDefaultIni
    // and kChangedIni show.
    c.TempFiles = 1;
    c.RecorderFilter[1].clear();
    writeIni("");
    WriteCfg(c);
    EXPECT_FALSE(TIniFile(CfgIniFileName()).ValueExists("Flags", "TempFileLimit"));
}

// The recording target's type and format are stored as numbers: every
// number read comes back written unchanged, also those without a name (a
// plug-in's type, any RIFF format tag), and a missing or broken key reads as
// a RIFF PCM file.
TEST_F(RecordTest, TheRecordingTargetKeepsItsNumbers)
{
    // Each row is read, checked through the number functions, and written to an emptied file. In
    // the last row both keys are present but hold no number, and each falls back to 1 just as a
    // missing key does.
    struct Case {
        const char *Ini;
        int Type, Format;
    } cases[] = {
        {"FileType=0\nFileFormat=1\n", 0, 1},   {"FileType=2\nFileFormat=3\n", 2, 3},
        {"FileType=3\nFileFormat=85\n", 3, 85}, {"FileType=12\nFileFormat=1\n", 12, 1},
        {"FileType=1\nFileFormat=17\n", 1, 17}, {"FileType=1\nFileFormat=65534\n", 1, 65534},
        {"", 1, 1},                               {"FileType=x\nFileFormat=\n", 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Ini);
        writeIni(QByteArray("[Default]\n") + c.Ini);
        TCfg cfg;
        ReadCfg(cfg);
        EXPECT_EQ(FileTypeNumber(cfg.FileType), c.Type);
        EXPECT_EQ(FileFormatNumber(cfg.FileFormat), c.Format);
        writeIni("");
        WriteCfg(cfg);
        TIniFile file(CfgIniFileName());
        // Compared as text, so the number must be stored in plain decimal and not as a name.
        EXPECT_EQ(file.ReadString("Default", "FileType", ""), QString::number(c.Type));
        EXPECT_EQ(file.ReadString("Default", "FileFormat", ""), QString::number(c.Format));
    }
}

// A fresh file lists its sections and keys in the order they are written.
TEST_F(RecordTest, WritesSectionsAndKeysInTheirOrder)
{
    TCfg c;
    // Chosen so that optional keys appear: 2 brings TempFileLimit into Flags, and filters 0 and 2
    // give Filter01 and Filter03 with no Filter02 between them.
    c.TempFiles = 2;
    c.RecorderFilter[0] = "Hum";
    c.RecorderFilter[2] = "Click";
    WriteCfg(c);
    TIniFile file(CfgIniFileName());
    QStringList sections;
    file.ReadSections(sections);
    // The comparison is of whole lists, so an added, missing or moved section fails. A new key in
    // the record has to be entered in the lists below, and in both ini texts, at the place where
    // it is written.
    EXPECT_EQ(sections, QStringList({"Window", "Flags", "Default", "Files", "Path", "Audio", "Mixer", "CDBurn",
                                     "Playback", "Recorder", "ExternMP3Encoder", "MP3Encoder", "VeltraxAudioCoDec"}));
    const struct {
        const char *section;
        QStringList keys;
    } cases[] = {
        {"Window",
         {"WelcomeScreen", "WelcomeSound", "MasterPanel", "FFTDisplay", "FFTDisplay3D", "Oscilloscope", "Lissjous",
          "Disco", "Maximized", "Position", "MainPanel", "ControlPanel", "OptionsPanel", "ExtraPanel", "LEDPanel",
          "PlayPosPanel"}},
        {"Flags",
         {"Mixer", "CDPlayer", "SpeedPitch", "Wizard", "DeviceWizardOk", "ReloadLastFile", "ReloadLastEditors",
          "SaveMDIPositions", "QueryRecord", "QueryOverwrite", "WarnHighCpuConsumption", "WarnMultipleInstance",
          "AutoOpenEditor", "NewOpenEditor", "WindowsWriteCache", "TempFiles", "TempFileLimit",
          "AutoCloseCommandLine", "PeakFiles", "Undo", "Redo", "ExtraEditorHints", "ToolWindows", "HelpOnTop",
          "SessionTime", "BkImage", "BkColor", "BkColorSystem", "EffectsOn", "PluginsOn", "AcousticEndSignal",
          "MainControlPanelAlignTop", "OpenDialogAutoPlay", "ShowID3Tags", "ProgressBarPosition",
          "FilterWindowsVisible", "TransposerMode", "TransposerQuality"}},
        {"Default",
         {"Frequency", "Stereo", "Bits", "PlayBits", "PlayStereo", "FileType", "FileFormat", "ExtensibleFormat",
          "EnumFiles", "SplitFiles", "SplitFileSeconds", "Priority", "PriorityAudio", "CPUaudio", "Language",
          "AudioPluginExtension"}},
        {"Files", {"BkImage"}},
        {"Path", {"Load", "Save", "Recorder", "Temp", "Peak"}},
        {"Audio", {"TimeGrid", "TimeGridQuery", "VolumeLevelRange", "VolumeLevelLEDSize", "DriverMode"}},
        {"Mixer", {"Device", "DeviceStr", "Line", "RecorderDevice", "RecorderDeviceStr", "RecorderLine"}},
        {"CDBurn", {"Typ"}},
        {"Playback", {"Device", "DeviceStr", "Buffer", "Frequency"}},
        {"Recorder",
         {"Device", "DeviceStr", "Buffer", "Stop", "StopTime", "AutoStop", "AutoStopTime", "AutoStopLevel",
          "AutoShutDown", "WaveFormDisplay", "EnterFileName", "RecorderPlaybackLoop", "PreviewPlaybackLoop",
          "Filter01", "Filter03"}},
        {"ExternMP3Encoder",
         {"FileName", "MonoParams", "StereoParams", "SongInfoParams", "OptionParams", "Visible", "Default"}},
        {"MP3Encoder",
         {"kbps", "CRC", "VBR", "VBRQuality", "VBRMaxkbps", "JointStereo", "AutoFrequency", "ResampleFrequency",
          "Quality"}},
        {"VeltraxAudioCoDec", {"kbps", "VBR", "FullRate", "Lowpass"}},
    };
    for (const auto &s : cases) {
        SCOPED_TRACE(s.section);
        QStringList keys;
        file.ReadSection(s.section, keys);
        EXPECT_EQ(keys, s.keys);
    }
}

// The program ini a fresh record writes, key by key; %1 is the temporary
// folder, %2 the default limit of temporary files.
const char *const kDefaultIni = R"([Window]
WelcomeScreen=1
WelcomeSound=1
MasterPanel=1
FFTDisplay=0
FFTDisplay3D=0
Oscilloscope=0
Lissjous=0
Disco=0
Maximized=0
Position=0,0,10,10
MainPanel=0,0,10,10
ControlPanel=0,0,10,10
OptionsPanel=0,0,10,10
ExtraPanel=0,0,10,10
LEDPanel=0,0,10,10
PlayPosPanel=0,0,10,10

[Flags]
Mixer=1
CDPlayer=1
SpeedPitch=1
Wizard=1
DeviceWizardOk=0
ReloadLastFile=1
ReloadLastEditors=1
SaveMDIPositions=1
QueryRecord=1
QueryOverwrite=1
WarnHighCpuConsumption=1
WarnMultipleInstance=1
AutoOpenEditor=1
NewOpenEditor=1
WindowsWriteCache=0
TempFiles=2
TempFileLimit=%2
AutoCloseCommandLine=0
PeakFiles=25
Undo=10
Redo=1
ExtraEditorHints=1
ToolWindows=0
HelpOnTop=1
SessionTime=0
BkImage=1
BkColor=11184810
BkColorSystem=0
EffectsOn=0
PluginsOn=0
AcousticEndSignal=0
MainControlPanelAlignTop=1
OpenDialogAutoPlay=0
ShowID3Tags=1
ProgressBarPosition=0
FilterWindowsVisible=1
TransposerMode=1
TransposerQuality=1

[Default]
Frequency=44100
Stereo=1
Bits=16
PlayBits=16
PlayStereo=1
FileType=1
FileFormat=1
ExtensibleFormat=1
EnumFiles=0
SplitFiles=0
SplitFileSeconds=2700
Priority=1
PriorityAudio=2
CPUaudio=80
Language=1
AudioPluginExtension=

[Files]
BkImage=bkws.jpg

[Path]
Load=
Save=
Recorder=
Temp=%1
Peak=%1

[Audio]
TimeGrid=75
TimeGridQuery=1
VolumeLevelRange=40
VolumeLevelLEDSize=2
DriverMode=0

[Mixer]
Device=0
DeviceStr=
Line=-1
RecorderDevice=0
RecorderDeviceStr=
RecorderLine=-1

[CDBurn]
Typ=0

[Playback]
Device=0
DeviceStr=
Buffer=1
Frequency=0

[Recorder]
Device=0
DeviceStr=
Buffer=5
Stop=0
StopTime=60
AutoStop=0
AutoStopTime=30
AutoStopLevel=-50
AutoShutDown=0
WaveFormDisplay=1
EnterFileName=1
RecorderPlaybackLoop=0
PreviewPlaybackLoop=0

[ExternMP3Encoder]
FileName=lame
MonoParams=-b 64 -m m <inputfile> <outputfile>
StereoParams=-b 128 <inputfile> <outputfile>
SongInfoParams=--tt <title> --ta <artist> --tl <album> --ty <year> --tc <comment> --tg <genre> --tn <track>
OptionParams=
Visible=1
Default=0

[MP3Encoder]
kbps=192
CRC=0
VBR=0
VBRQuality=4
VBRMaxkbps=320
JointStereo=0
AutoFrequency=1
ResampleFrequency=44100
Quality=2

[VeltraxAudioCoDec]
kbps=192
VBR=0
FullRate=0
Lowpass=18000

)";

// A file in which every key differs from its default (and one the record
// does not write stands among them): read and written back, it keeps every
// byte.
const char *const kChangedIni = R"([Window]
WelcomeScreen=0
WelcomeSound=0
MasterPanel=0
FFTDisplay=1
FFTDisplay3D=1
Oscilloscope=1
Lissjous=1
Disco=1
Maximized=1
Position=10,20,610,420
MainPanel=0,0,300,200
ControlPanel=5,5,105,55
OptionsPanel=1,2,301,202
ExtraPanel=3,4,503,304
LEDPanel=7,8,207,108
PlayPosPanel=9,10,409,110

[Flags]
Mixer=0
CDPlayer=0
SpeedPitch=0
Wizard=0
DeviceWizardOk=1
ReloadLastFile=0
ReloadLastEditors=0
SaveMDIPositions=0
QueryRecord=0
QueryOverwrite=0
WarnHighCpuConsumption=0
WarnMultipleInstance=0
AutoOpenEditor=0
NewOpenEditor=0
WindowsWriteCache=1
TempFiles=3
TempFileLimit=4096
AutoCloseCommandLine=1
PeakFiles=7
Undo=33
Redo=0
ExtraEditorHints=0
ToolWindows=2
HelpOnTop=0
SessionTime=1
BkImage=0
BkColor=1193046
BkColorSystem=1
StartupWarning=0
EffectsOn=1
PluginsOn=1
AcousticEndSignal=1
MainControlPanelAlignTop=0
OpenDialogAutoPlay=1
ShowID3Tags=0
ProgressBarPosition=1
FilterWindowsVisible=0
TransposerMode=0
TransposerQuality=2

[Default]
Frequency=48000
Stereo=0
Bits=24
PlayBits=32
PlayStereo=0
FileType=12
FileFormat=65534
ExtensibleFormat=0
EnumFiles=1
SplitFiles=0
SplitFileSeconds=600
Priority=2
PriorityAudio=3
CPUaudio=60
Language=0
AudioPluginExtension=so

[Files]
BkImage=/pictures/back.png

[Path]
Load=/in/
Save=/out/
Recorder=/rec/
Temp=/scratch/
Peak=/peaks/

[Audio]
TimeGrid=25
TimeGridQuery=0
VolumeLevelRange=60
VolumeLevelLEDSize=3
DriverMode=2

[Mixer]
Device=1
DeviceStr=Card B
Line=3
RecorderDevice=2
RecorderDeviceStr=Card C
RecorderLine=4

[CDBurn]
Typ=1

[Playback]
Device=3
DeviceStr=Speakers
Buffer=4
Frequency=96000

[Recorder]
Device=2
DeviceStr=Line In
Buffer=8
Stop=1
StopTime=90
AutoStop=1
AutoStopTime=12
AutoStopLevel=-40
AutoShutDown=1
WaveFormDisplay=0
EnterFileName=0
RecorderPlaybackLoop=1
PreviewPlaybackLoop=1
Filter01=Hum
Filter03=Click

[ExternMP3Encoder]
FileName=/usr/bin/lame
MonoParams=-b 32 <inputfile> <outputfile>
StereoParams=-b 256 <inputfile> <outputfile>
SongInfoParams=--tt <title>
OptionParams=--quiet
Visible=0
Default=1

[MP3Encoder]
kbps=256
CRC=1
VBR=1
VBRQuality=7
VBRMaxkbps=256
JointStereo=1
AutoFrequency=0
ResampleFrequency=48000
Quality=3

[VeltraxAudioCoDec]
kbps=128
VBR=1
FullRate=1
Lowpass=16000

)";

// The record writes its file as it always did: a fresh record every key with
// its default, in its order; a changed file read and written again, byte for
// byte as it stood, but for the devices, which are those this system has (on
// this one: no JACK driver, no mixer, no sound device).
TEST_F(RecordTest, AFileWrittenAgainIsTheSame)
{
    // No outputs and no inputs, so the stored sound devices cannot be found and end up as number 0
    // with an empty name.
    kls::mm::VirtualPcmBackend::Instance().SetDevices({}, {});
    TCfg fresh;
    ReadCfg(fresh);
    WriteCfg(fresh);
    // Compares the complete text, blank lines between sections included. The first arg fills both
    // places marked %1, the temporary and the peak folder, and the second fills %2.
    EXPECT_EQ(QString::fromUtf8(ini()),
              QString::fromLatin1(kDefaultIni).arg(QDir::tempPath() + "/").arg(DefaultTempFileLimit()));

    writeIni(kChangedIni);
    TCfg changed;
    ReadCfg(changed);
    WriteCfg(changed);
    QString expected = QString::fromLatin1(kChangedIni);
    // What the missing devices change in the text. The mixer keeps its stored numbers and lines
    // and loses just the names, while playback and recorder lose number and name. replace changes
    // every match, and "DeviceStr=Card B" would also match inside a RecorderDeviceStr line, so the
    // two cards need different names. The section headers in the last two pairs tie the change to
    // the right section.
    for (const auto &[from, to] : std::initializer_list<std::pair<const char *, const char *>>{
             {"DriverMode=2\n", "DriverMode=0\n"},
             {"DeviceStr=Card B\n", "DeviceStr=\n"},
             {"RecorderDeviceStr=Card C\n", "RecorderDeviceStr=\n"},
             {"[Playback]\nDevice=3\nDeviceStr=Speakers\n", "[Playback]\nDevice=0\nDeviceStr=\n"},
             {"[Recorder]\nDevice=2\nDeviceStr=Line In\n", "[Recorder]\nDevice=0\nDeviceStr=\n"}}) {
        // replace does nothing when the text is not found, so a pair that no longer fits
        // kChangedIni stops the test here with its text.
        ASSERT_TRUE(expected.contains(QLatin1String(from))) << from;
        expected.replace(QLatin1String(from), QLatin1String(to));
    }
    EXPECT_EQ(QString::fromUtf8(ini()), expected);
}

// Blocking concerns writing; the record can still be read and changed in memory. Undo goes from
// the stored 5 to 20, so a write that slipped through would alter the file.
TEST_F(RecordTest, BlockedWritesLeaveTheFileAlone)
{
    writeIni("[Flags]\nUndo=5\n");
    const auto before = klstest::snapshotOf(CfgIniFileName());
    TCfg c;
    ReadCfg(c);
    c.Undo = 20;
    KlsCfgFlags.CfgWritesBlocked = true;
    WriteCfg(c);
    // Cleared before the comparison, so the global flag does not stay set if that expectation
    // fails.
    KlsCfgFlags.CfgWritesBlocked = false;
    EXPECT_EQ(klstest::snapshotOf(CfgIniFileName()), before);
}

} // namespace
