/*
 * Loads the program's settings from the INI file into a TCfg and stores them back. ReadCfg fills
 * missing keys with defaults, corrects some values, and settles the driver mode before it
 * enumerates and resolves the audio devices. WriteCfg uses the same sections and keys and stores
 * each audio device as index and name, so that the next read can find it by name. The device
 * counts of the last enumeration are kept here between calls, while KlsCfgFlags tells which mode
 * they belong to and can block writing.
 */
#include "foundation/config/KlsCfgRecord.h"

#include "devices/core/sndportdll.h"
#include "foundation/config/CacheIniFile.h"
#include "foundation/config/KlsCfg.h"
#include "foundation/config/KlsCfgAccess.h"
#include "foundation/config/KlsCfgDevices.h"
#include "platform/core/IniFile.h"

#include <QDir>

#include <algorithm>

namespace {

// Set at the end of ReadCfg and not cleared again in this code.
bool g_readOnce = false;
// Both counts belong to the mode in KlsCfgFlags.DeviceListsDriverMode and are the upper bounds for
// stored device indexes in ReadCfg.
int g_playbackCount = 0;
int g_captureCount = 0;

// Section names shared by reading and writing. Changing one makes the values already stored under
// the old name fall back to their defaults.
const QString W = QStringLiteral("Window"), F = QStringLiteral("Flags"), D = QStringLiteral("Default"),
              P = QStringLiteral("Path"), A = QStringLiteral("Audio"), M = QStringLiteral("Mixer"),
              PB = QStringLiteral("Playback"), R = QStringLiteral("Recorder"), X = QStringLiteral("ExternMP3Encoder"),
              E = QStringLiteral("MP3Encoder"), V = QStringLiteral("VeltraxAudioCoDec");

// The key at each index must name the member at the same index in rects(), and the loops in
// ReadCfg and WriteCfg run over exactly these seven. A new rectangle has to be added in all four
// places.
const char *const kRects[] = {"Position", "MainPanel", "ControlPanel", "OptionsPanel", "ExtraPanel", "LEDPanel",
                              "PlayPosPanel"};

// Returns a pointer into c, so it is valid as long as c is. The index is not checked and must be 0
// to 6.
TCfgRect *rects(TCfg &c, int i)
{
    TCfgRect *r[] = {&c.Position, &c.MainPanel, &c.ControlPanel, &c.OptionsPanel, &c.ExtraPanel, &c.LEDPanel,
                     &c.PlayPosPanel};
    return r[i];
}

// Gives the system folder the same trailing separator as the paths read from the INI file, so that
// file names can be appended to either in the same way.
QString systemTempFolder()
{
    return AddTrailingBackslash(QDir::tempPath());
}

// Enumerates the device lists for Mode when not yet done for it.
void enumerateDevices(int Mode)
{
    if (KlsCfgFlags.DeviceListsEnumerated && KlsCfgFlags.DeviceListsDriverMode == Mode)
        return;
    // The two null arguments leave out the name lists, since just the counts are needed here.
    GetAudioDeviceNames(Mode, nullptr, nullptr, &g_playbackCount, &g_captureCount);
    KlsCfgFlags.DeviceListsEnumerated = true;
    KlsCfgFlags.DeviceListsDriverMode = quint8(Mode);
}

// The device of [Section]: its stored name wins over its stored index.
int resolveDevice(TIniFile &ini, const QString &Section, int Mode, bool Capture, int Count)
{
    // The index is used both when no name is stored and when the stored name is not found among
    // the present devices.
    const QString name = ini.ReadString(Section, QStringLiteral("DeviceStr"), QString());
    int device = name.isEmpty() ? -1 : (Capture ? FindCaptureDevice(name, Mode) : FindPlaybackDevice(name, Mode));
    if (device < 0)
        device = ini.ReadInteger(Section, QStringLiteral("Device"), 0);
    // A stored index of 5 with two devices present becomes 0, the first device. An index of -1
    // passes this test and is dealt with below.
    if (device >= Count)
        device = 0;
    // With the multimedia devices, -1 stands for the wave mapper.
    if (device < 0 && Mode != 0)
        device = 0;
    return device;
}

// Resolves a mixer device like resolveDevice, name before index, and then its line. Prefix selects
// the device keys: empty gives "Device" and "DeviceStr", "Recorder" gives "RecorderDevice" and
// "RecorderDeviceStr". The line key depends on Recording instead, so both arguments must describe
// the same side.
void resolveMixer(TIniFile &ini, const QString &Prefix, bool Recording, int32_t &Device, int32_t &Line)
{
    const QString name = ini.ReadString(M, Prefix + QStringLiteral("DeviceStr"), QString());
    int device = name.isEmpty() ? -1 : FindMixerDevice(name);
    if (device < 0)
        device = ini.ReadInteger(M, Prefix + QStringLiteral("Device"), 0);
    // There is no wave mapper case for mixers, so a negative index becomes 0. This has to be done
    // before the destination lookup below, which uses Device.
    Device = std::max(device, 0);
    Line = ini.ReadInteger(M, Recording ? QStringLiteral("RecorderLine") : QStringLiteral("Line"), -1);
    // A missing key reads as -1, so a first start and a stored negative line both ask the mixer
    // for its destination.
    if (Line < 0)
        Line = GetMixerDestination(Device, Recording);
}

// Accepts a rate just when it is in the list; a stored 12345 comes back as 44100. The fallback is
// fixed and does not depend on the list or on the field's default.
int checkedRate(int Rate, std::initializer_list<int> Allowed)
{
    return std::find(Allowed.begin(), Allowed.end(), Rate) != Allowed.end() ? Rate : 44100;
}

} // namespace

// The three colour bytes are equal, so the grey is the same whether red or blue comes first.
int32_t DefaultBkColor()
{
    return 0xAAAAAA;
}

bool CfgReadOnce()
{
    return g_readOnce;
}

// Makes the next ReadCfg or WriteCfg enumerate again even when the driver mode is unchanged, for
// instance after the set of devices has changed. Until then both counts are zero.
void ResetCfgDeviceLists()
{
    KlsCfgFlags.DeviceListsEnumerated = false;
    KlsCfgFlags.DeviceListsDriverMode = 0;
    g_playbackCount = g_captureCount = 0;
}

// Changes the record in memory; the INI file keeps the old values until they are written.
void ResetExternMP3Encoder(TCfg &Cfg)
{
    Cfg.MP3Extern = TCfgMP3Extern{};
}

// Each key that is missing takes the value of a default-built TCfgMP3Encoder, so C need not be
// initialised by the caller. Its former content is overwritten in full.
void ReadMP3EncoderCfg(TCustomIniFile &Ini, TCfgMP3Encoder &C)
{
    const TCfgMP3Encoder d;
    C.kbps = Ini.ReadInteger(E, QStringLiteral("kbps"), d.kbps);
    C.CRC = Ini.ReadBool(E, QStringLiteral("CRC"), d.CRC);
    C.VBR = Ini.ReadBool(E, QStringLiteral("VBR"), d.VBR);
    // A stored 0 becomes 1 and a stored 12 becomes 9, so later code can count on 1 to 9.
    C.VBRQuality = std::clamp(Ini.ReadInteger(E, QStringLiteral("VBRQuality"), d.VBRQuality), 1, 9);
    C.VBRMaxkbps = Ini.ReadInteger(E, QStringLiteral("VBRMaxkbps"), d.VBRMaxkbps);
    C.JointStereo = Ini.ReadBool(E, QStringLiteral("JointStereo"), d.JointStereo);
    C.AutoFrequency = Ini.ReadBool(E, QStringLiteral("AutoFrequency"), d.AutoFrequency);
    C.ResampleFrequency = Ini.ReadInteger(E, QStringLiteral("ResampleFrequency"), d.ResampleFrequency);
    // Clamped while still an int: a stored 256 becomes 3 here, where narrowing first would have
    // turned it into 0.
    C.Quality = uint8_t(std::clamp(Ini.ReadInteger(E, QStringLiteral("Quality"), d.Quality), 0, 3));
}

// Stores the values as they are. The ranges for VBRQuality and Quality are applied on reading, so
// an out-of-range value reaches the file but does not come back from it.
void WriteMP3EncoderCfg(TCustomIniFile &Ini, const TCfgMP3Encoder &C)
{
    Ini.WriteInteger(E, QStringLiteral("kbps"), C.kbps);
    Ini.WriteBool(E, QStringLiteral("CRC"), C.CRC);
    Ini.WriteBool(E, QStringLiteral("VBR"), C.VBR);
    Ini.WriteInteger(E, QStringLiteral("VBRQuality"), C.VBRQuality);
    Ini.WriteInteger(E, QStringLiteral("VBRMaxkbps"), C.VBRMaxkbps);
    Ini.WriteBool(E, QStringLiteral("JointStereo"), C.JointStereo);
    Ini.WriteBool(E, QStringLiteral("AutoFrequency"), C.AutoFrequency);
    Ini.WriteInteger(E, QStringLiteral("ResampleFrequency"), C.ResampleFrequency);
    Ini.WriteInteger(E, QStringLiteral("Quality"), C.Quality);
}

// Takes the base class like the other encoder functions, so ReadCfg can pass its TIniFile and
// WriteCfg its cached file to the matching writer.
void ReadExternMP3EncoderCfg(TCustomIniFile &Ini, TCfgMP3Extern &C)
{
    const TCfgMP3Extern d;
    C.FileName = Ini.ReadString(X, QStringLiteral("FileName"), d.FileName);
    C.MonoParams = Ini.ReadString(X, QStringLiteral("MonoParams"), d.MonoParams);
    C.StereoParams = Ini.ReadString(X, QStringLiteral("StereoParams"), d.StereoParams);
    C.SongInfoParams = Ini.ReadString(X, QStringLiteral("SongInfoParams"), d.SongInfoParams);
    C.OptionParams = Ini.ReadString(X, QStringLiteral("OptionParams"), d.OptionParams);
    C.Visible = Ini.ReadBool(X, QStringLiteral("Visible"), d.Visible);
    C.Default = Ini.ReadBool(X, QStringLiteral("Default"), d.Default);
}

void WriteExternMP3EncoderCfg(TCustomIniFile &Ini, const TCfgMP3Extern &C)
{
    Ini.WriteString(X, QStringLiteral("FileName"), C.FileName);
    Ini.WriteString(X, QStringLiteral("MonoParams"), C.MonoParams);
    Ini.WriteString(X, QStringLiteral("StereoParams"), C.StereoParams);
    Ini.WriteString(X, QStringLiteral("SongInfoParams"), C.SongInfoParams);
    Ini.WriteString(X, QStringLiteral("OptionParams"), C.OptionParams);
    Ini.WriteBool(X, QStringLiteral("Visible"), C.Visible);
    Ini.WriteBool(X, QStringLiteral("Default"), C.Default);
}

// Replaces the settings in C and also updates KlsCfgFlags and the device counts. The order matters
// in places: SavePath comes before RecorderPath, and the driver mode before the devices.
void ReadCfg(TCfg &C)
{
    // Source of the defaults for most keys, so changing a member initialiser of TCfg also changes
    // what a missing key yields.
    const TCfg d;
    TIniFile ini(CfgIniFileName());
    auto b = [&](const QString &s, const char *k, bool def) { return ini.ReadBool(s, QLatin1String(k), def); };
    auto i = [&](const QString &s, const char *k, int def) { return ini.ReadInteger(s, QLatin1String(k), def); };
    auto t = [&](const QString &s, const char *k, const QString &def) {
        return ini.ReadString(s, QLatin1String(k), def);
    };

    C.WelcomeSound = b(W, "WelcomeSound", d.WelcomeSound);
    C.WelcomeScreen = b(W, "WelcomeScreen", d.WelcomeScreen);
    C.MasterPanel = b(W, "MasterPanel", d.MasterPanel);
    C.FFTDisplay = b(W, "FFTDisplay", d.FFTDisplay);
    C.FFTDisplay3D = b(W, "FFTDisplay3D", d.FFTDisplay3D);
    C.Oscilloscope = b(W, "Oscilloscope", d.Oscilloscope);
    C.Lissjous = b(W, "Lissjous", d.Lissjous);
    C.Disco = b(W, "Disco", d.Disco);
    C.Maximized = b(W, "Maximized", d.Maximized);
    for (int r = 0; r < 7; ++r)
        ReadIniRect(ini, W, QLatin1String(kRects[r]), *rects(C, r));

    C.Mixer = b(F, "Mixer", d.Mixer);
    C.CDPlayer = b(F, "CDPlayer", d.CDPlayer);
    C.SpeedPitch = b(F, "SpeedPitch", d.SpeedPitch);

    // Stored rates outside this list become 44100. The other format values that follow are taken
    // as stored.
    C.Frequency = checkedRate(i(D, "Frequency", d.Frequency),
                              {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 192000});
    C.Stereo = b(D, "Stereo", d.Stereo);
    C.Bits = i(D, "Bits", d.Bits);
    C.PlayBits = i(D, "PlayBits", d.PlayBits);
    C.PlayStereo = b(D, "PlayStereo", d.PlayStereo);
    C.FileType = i(D, "FileType", d.FileType);
    C.FileFormat = i(D, "FileFormat", d.FileFormat);
    C.ExtensibleFormat = b(D, "ExtensibleFormat", d.ExtensibleFormat);
    C.EnumFiles = b(D, "EnumFiles", d.EnumFiles);
    C.SplitFiles = b(D, "SplitFiles", d.SplitFiles);
    // SplitFiles requires EnumFiles, so a stored pair of SplitFiles on and EnumFiles off is loaded
    // with both on.
    if (C.SplitFiles)
        C.EnumFiles = true;
    C.SplitFileSeconds = i(D, "SplitFileSeconds", d.SplitFileSeconds);
    C.Priority = i(D, "Priority", d.Priority);
    C.PriorityAudio = i(D, "PriorityAudio", d.PriorityAudio);
    C.CPUaudio = i(D, "CPUaudio", d.CPUaudio);
    C.Language = i(D, "Language", d.Language);
    // A copy for code that needs the language without a TCfg; WriteCfg keeps it in step.
    KlsCfgFlags.LanguageIndex = C.Language;
    // Cut to seven characters on reading; WriteCfg stores the string at whatever length it has.
    C.AudioPluginExtension = t(D, "AudioPluginExtension", QString()).left(7);

    C.Wizard = b(F, "Wizard", d.Wizard);
    C.DeviceWizardOk = b(F, "DeviceWizardOk", d.DeviceWizardOk);
    C.ReloadLastFile = b(F, "ReloadLastFile", d.ReloadLastFile);
    C.ReloadLastEditors = b(F, "ReloadLastEditors", d.ReloadLastEditors);
    C.SaveMDIPositions = b(F, "SaveMDIPositions", d.SaveMDIPositions);
    C.QueryRecord = b(F, "QueryRecord", d.QueryRecord);
    C.QueryOverwrite = b(F, "QueryOverwrite", d.QueryOverwrite);
    C.WarnHighCpuConsumption = b(F, "WarnHighCpuConsumption", d.WarnHighCpuConsumption);
    C.WarnMultipleInstance = b(F, "WarnMultipleInstance", d.WarnMultipleInstance);
    C.AutoOpenEditor = b(F, "AutoOpenEditor", d.AutoOpenEditor);
    C.NewOpenEditor = b(F, "NewOpenEditor", d.NewOpenEditor);
    C.WindowsWriteCache = b(F, "WindowsWriteCache", d.WindowsWriteCache);
    C.TempFiles = i(F, "TempFiles", d.TempFiles);
    // The default is asked for at run time instead of being taken from d, as is the background
    // colour below.
    C.TempFileLimit = i(F, "TempFileLimit", DefaultTempFileLimit());
    C.AutoCloseCommandLine = b(F, "AutoCloseCommandLine", d.AutoCloseCommandLine);
    C.Undo = i(F, "Undo", d.Undo);
    C.Redo = b(F, "Redo", d.Redo);
    C.ExtraEditorHints = b(F, "ExtraEditorHints", d.ExtraEditorHints);
    C.PeakFiles = i(F, "PeakFiles", d.PeakFiles);
    C.ToolWindows = i(F, "ToolWindows", d.ToolWindows);
    C.HelpOnTop = b(F, "HelpOnTop", d.HelpOnTop);
    C.SessionTime = b(F, "SessionTime", d.SessionTime);
    C.BkImage = b(F, "BkImage", d.BkImage);
    C.BkColorSystem = b(F, "BkColorSystem", d.BkColorSystem);
    C.BkColor = i(F, "BkColor", DefaultBkColor());
    C.StartupWarning = b(F, "StartupWarning", d.StartupWarning);
    C.EffectsOn = b(F, "EffectsOn", d.EffectsOn);
    C.PluginsOn = b(F, "PluginsOn", d.PluginsOn);
    C.AcousticEndSignal = b(F, "AcousticEndSignal", d.AcousticEndSignal);
    C.MainControlPanelAlignTop = b(F, "MainControlPanelAlignTop", d.MainControlPanelAlignTop);
    C.OpenDialogAutoPlay = b(F, "OpenDialogAutoPlay", d.OpenDialogAutoPlay);
    C.ShowID3Tags = b(F, "ShowID3Tags", d.ShowID3Tags);
    C.ProgressBarPosition = i(F, "ProgressBarPosition", d.ProgressBarPosition);
    C.FilterWindowsVisible = b(F, "FilterWindowsVisible", d.FilterWindowsVisible);
    C.TransposerMode = i(F, "TransposerMode", d.TransposerMode);
    C.TransposerQuality = i(F, "TransposerQuality", d.TransposerQuality);

    // The key "BkImage" exists twice: under Flags it is the on/off switch, under Files the name of
    // the image.
    C.BkImageFile = t(QStringLiteral("Files"), "BkImage", d.BkImageFile);

    C.LoadPath = AddTrailingBackslash(t(P, "Load", QString()));
    C.SavePath = AddTrailingBackslash(t(P, "Save", QString()));
    C.RecorderPath = AddTrailingBackslash(t(P, "Recorder", QString()));
    // The recorder follows the save folder until it has one of its own. The test relies on
    // AddTrailingBackslash leaving an empty string empty.
    if (C.RecorderPath.isEmpty())
        C.RecorderPath = C.SavePath;
    C.TempPath = AddTrailingBackslash(t(P, "Temp", systemTempFolder()));
    C.PeakPath = AddTrailingBackslash(t(P, "Peak", systemTempFolder()));
    // The default above covers a missing key; this covers a key that is present but has no value.
    if (C.TempPath.isEmpty())
        C.TempPath = systemTempFolder();
    if (C.PeakPath.isEmpty())
        C.PeakPath = systemTempFolder();

    C.TimeGrid = i(A, "TimeGrid", d.TimeGrid);
    C.TimeGridQuery = b(A, "TimeGridQuery", d.TimeGridQuery);
    C.VolumeLevelRange = i(A, "VolumeLevelRange", d.VolumeLevelRange);
    C.VolumeLevelLEDSize = i(A, "VolumeLevelLEDSize", d.VolumeLevelLEDSize);
    // Kept to one byte because DriverMode and the mode in KlsCfgFlags are bytes; otherwise the
    // comparison in enumerateDevices could fail each time. A stored 257 is read as 1.
    int mode = i(A, "DriverMode", 0) & 0xFF;
    if (mode == 1) {
        // Without the library, or without a sound server behind it, there is
        // no sound-device driver model.
        int32_t playback = 0, capture = 0;
        const bool bound = LoadSndPortDll();
        // The order of the tests matters: SndPort() is not used unless the library was bound, and
        // the counts are looked at after GetNumDevices has filled them.
        if (!bound || !SndPort().GetNumDevices(&playback, &capture) || playback + capture == 0) {
            // Given back at once since the mode is dropped. When the tests pass, the library stays
            // loaded for the mode that is now in use.
            UnloadSndPortDll();
            mode = 0;
        }
    } else if (mode == 2 && AsioDriverCount() == 0) {
        // An ASIO mode without a driver falls back to the multimedia devices in the same way.
        mode = 0;
    }
    // The mode after the fallback is what C receives, so a later WriteCfg replaces the stored mode
    // with it.
    C.DriverMode = uint8_t(mode);
    KlsCfgFlags.CachedToolWindows = C.ToolWindows;
    // Must come after the fallback, so that the lists fit the final mode, and before the
    // resolveDevice calls, which compare indexes with the counts.
    enumerateDevices(mode);

    resolveMixer(ini, QString(), false, C.MixerDevice, C.MixerLine);
    resolveMixer(ini, QStringLiteral("Recorder"), true, C.MixerRecorderDevice, C.MixerRecorderLine);
    C.CDBurnTyp = i(QStringLiteral("CDBurn"), "Typ", d.CDBurnTyp);

    C.PlaybackDevice = resolveDevice(ini, PB, mode, false, g_playbackCount);
    C.PlaybackBuffer = i(PB, "Buffer", d.PlaybackBuffer);
    // Zero is a valid value here, unlike for the default format above, while 8000, 11025 and 16000
    // are not and become 44100.
    C.PlaybackFrequency =
        checkedRate(i(PB, "Frequency", d.PlaybackFrequency), {0, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 192000});

    C.RecorderDevice = resolveDevice(ini, R, mode, true, g_captureCount);
    C.RecorderBuffer = i(R, "Buffer", d.RecorderBuffer);
    C.RecorderStop = b(R, "Stop", d.RecorderStop);
    C.RecorderStopTime = i(R, "StopTime", d.RecorderStopTime);
    C.RecorderAutoStop = b(R, "AutoStop", d.RecorderAutoStop);
    C.RecorderAutoStopTime = i(R, "AutoStopTime", d.RecorderAutoStopTime);
    C.RecorderAutoStopLevel = i(R, "AutoStopLevel", d.RecorderAutoStopLevel);
    C.RecorderAutoShutDown = b(R, "AutoShutDown", d.RecorderAutoShutDown);
    C.RecorderWaveFormDisplay = b(R, "WaveFormDisplay", d.RecorderWaveFormDisplay);
    C.RecorderEnterFileName = b(R, "EnterFileName", d.RecorderEnterFileName);
    C.RecorderPlaybackLoop = b(R, "RecorderPlaybackLoop", d.RecorderPlaybackLoop);
    C.PreviewPlaybackLoop = b(R, "PreviewPlaybackLoop", d.PreviewPlaybackLoop);
    // The keys run from Filter01 to Filter03. A missing one gives an empty string, which is also
    // how WriteCfg recognises an unused slot.
    for (int f = 0; f < 3; ++f)
        C.RecorderFilter[f] = ini.ReadString(R, QStringLiteral("Filter0%1").arg(f + 1), QString());

    ReadExternMP3EncoderCfg(ini, C.MP3Extern);
    ReadMP3EncoderCfg(ini, C.MP3Encoder);
    C.CodecKbps = i(V, "kbps", d.CodecKbps);
    C.CodecVBR = b(V, "VBR", d.CodecVBR);
    C.CodecFullRate = b(V, "FullRate", d.CodecFullRate);
    C.CodecLowpass = i(V, "Lowpass", d.CodecLowpass);
    // Set last, so CfgReadOnce stays false while a first read is still under way.
    g_readOnce = true;
}

// Stores C under the sections and keys that ReadCfg uses; a key renamed on one side only would
// lose its value at the next start. Like ReadCfg, it also refreshes the cached language and tool
// window values.
void WriteCfg(const TCfg &C)
{
    // Leaves before the file is opened, so the cached flags and the device lists are not touched
    // either.
    if (KlsCfgFlags.CfgWritesBlocked)
        return;
    TCacheIniFile ini(CfgIniFileName());
    auto b = [&](const QString &s, const char *k, bool v) { ini.WriteBool(s, QLatin1String(k), v); };
    auto i = [&](const QString &s, const char *k, int v) { ini.WriteInteger(s, QLatin1String(k), v); };
    auto t = [&](const QString &s, const char *k, const QString &v) { ini.WriteString(s, QLatin1String(k), v); };

    b(W, "WelcomeScreen", C.WelcomeScreen);
    b(W, "WelcomeSound", C.WelcomeSound);
    b(W, "MasterPanel", C.MasterPanel);
    b(F, "Mixer", C.Mixer);
    b(F, "CDPlayer", C.CDPlayer);
    b(F, "SpeedPitch", C.SpeedPitch);
    b(W, "FFTDisplay", C.FFTDisplay);
    b(W, "FFTDisplay3D", C.FFTDisplay3D);
    b(W, "Oscilloscope", C.Oscilloscope);
    b(W, "Lissjous", C.Lissjous);
    b(W, "Disco", C.Disco);
    b(W, "Maximized", C.Maximized);
    // rects() needs a record it may modify, and C is const, so the rectangles are taken from a
    // copy.
    TCfg copy = C;
    for (int r = 0; r < 7; ++r)
        WriteIniRect(ini, W, QLatin1String(kRects[r]), *rects(copy, r));

    i(D, "Frequency", C.Frequency);
    b(D, "Stereo", C.Stereo);
    i(D, "Bits", C.Bits);
    i(D, "PlayBits", C.PlayBits);
    b(D, "PlayStereo", C.PlayStereo);
    i(D, "FileType", C.FileType);
    i(D, "FileFormat", C.FileFormat);
    b(D, "ExtensibleFormat", C.ExtensibleFormat);
    b(D, "EnumFiles", C.EnumFiles);
    b(D, "SplitFiles", C.SplitFiles);
    i(D, "SplitFileSeconds", C.SplitFileSeconds);
    i(D, "Priority", C.Priority);
    i(D, "PriorityAudio", C.PriorityAudio);
    i(D, "CPUaudio", C.CPUaudio);
    i(D, "Language", C.Language);
    KlsCfgFlags.LanguageIndex = C.Language;
    t(D, "AudioPluginExtension", C.AudioPluginExtension);

    b(F, "Wizard", C.Wizard);
    b(F, "DeviceWizardOk", C.DeviceWizardOk);
    b(F, "ReloadLastFile", C.ReloadLastFile);
    b(F, "ReloadLastEditors", C.ReloadLastEditors);
    b(F, "SaveMDIPositions", C.SaveMDIPositions);
    b(F, "QueryRecord", C.QueryRecord);
    b(F, "QueryOverwrite", C.QueryOverwrite);
    b(F, "WarnHighCpuConsumption", C.WarnHighCpuConsumption);
    b(F, "WarnMultipleInstance", C.WarnMultipleInstance);
    b(F, "AutoOpenEditor", C.AutoOpenEditor);
    b(F, "NewOpenEditor", C.NewOpenEditor);
    b(F, "WindowsWriteCache", C.WindowsWriteCache);
    i(F, "TempFiles", C.TempFiles);
    // With TempFiles at 0 or 1 the limit already in the file is left alone, so a change made to it
    // in that state is not stored.
    if (C.TempFiles > 1)
        i(F, "TempFileLimit", C.TempFileLimit);
    b(F, "AutoCloseCommandLine", C.AutoCloseCommandLine);
    i(F, "PeakFiles", C.PeakFiles);
    i(F, "Undo", C.Undo);
    b(F, "Redo", C.Redo);
    b(F, "ExtraEditorHints", C.ExtraEditorHints);
    i(F, "ToolWindows", C.ToolWindows);
    b(F, "HelpOnTop", C.HelpOnTop);
    b(F, "SessionTime", C.SessionTime);
    b(F, "BkImage", C.BkImage);
    i(F, "BkColor", C.BkColor);
    b(F, "BkColorSystem", C.BkColorSystem);
    KlsCfgFlags.CachedToolWindows = C.ToolWindows;
    b(F, "EffectsOn", C.EffectsOn);
    b(F, "PluginsOn", C.PluginsOn);
    b(F, "AcousticEndSignal", C.AcousticEndSignal);
    b(F, "MainControlPanelAlignTop", C.MainControlPanelAlignTop);
    b(F, "OpenDialogAutoPlay", C.OpenDialogAutoPlay);
    b(F, "ShowID3Tags", C.ShowID3Tags);
    i(F, "ProgressBarPosition", C.ProgressBarPosition);
    b(F, "FilterWindowsVisible", C.FilterWindowsVisible);
    i(F, "TransposerMode", C.TransposerMode);
    i(F, "TransposerQuality", C.TransposerQuality);

    t(QStringLiteral("Files"), "BkImage", C.BkImageFile);
    t(P, "Load", C.LoadPath);
    t(P, "Save", C.SavePath);
    t(P, "Recorder", C.RecorderPath);
    t(P, "Temp", C.TempPath);
    t(P, "Peak", C.PeakPath);

    i(A, "TimeGrid", C.TimeGrid);
    b(A, "TimeGridQuery", C.TimeGridQuery);
    i(A, "VolumeLevelRange", C.VolumeLevelRange);
    i(A, "VolumeLevelLEDSize", C.VolumeLevelLEDSize);
    i(A, "DriverMode", C.DriverMode);
    // Brings the lists up to date if the mode has changed since the last enumeration, before the
    // device names are looked up.
    enumerateDevices(C.DriverMode);

    i(M, "Device", C.MixerDevice);
    // resolveMixer tries this name before the index, so the device is found again even if its
    // number has changed.
    t(M, "DeviceStr", GetMixerDeviceName(C.MixerDevice));
    i(M, "Line", C.MixerLine);
    i(M, "RecorderDevice", C.MixerRecorderDevice);
    t(M, "RecorderDeviceStr", GetMixerDeviceName(C.MixerRecorderDevice));
    i(M, "RecorderLine", C.MixerRecorderLine);
    i(QStringLiteral("CDBurn"), "Typ", C.CDBurnTyp);

    i(PB, "Device", C.PlaybackDevice);
    // The name is looked up in the same mode that was stored above, because ReadCfg searches for
    // it under that mode. The recorder device below is handled alike.
    t(PB, "DeviceStr", GetPlaybackDeviceName(C.PlaybackDevice, C.DriverMode));
    i(PB, "Buffer", C.PlaybackBuffer);
    i(PB, "Frequency", C.PlaybackFrequency);

    i(R, "Device", C.RecorderDevice);
    t(R, "DeviceStr", GetCaptureDeviceName(C.RecorderDevice, C.DriverMode));
    i(R, "Buffer", C.RecorderBuffer);
    b(R, "Stop", C.RecorderStop);
    i(R, "StopTime", C.RecorderStopTime);
    b(R, "AutoStop", C.RecorderAutoStop);
    i(R, "AutoStopTime", C.RecorderAutoStopTime);
    i(R, "AutoStopLevel", C.RecorderAutoStopLevel);
    b(R, "AutoShutDown", C.RecorderAutoShutDown);
    b(R, "WaveFormDisplay", C.RecorderWaveFormDisplay);
    b(R, "EnterFileName", C.RecorderEnterFileName);
    b(R, "RecorderPlaybackLoop", C.RecorderPlaybackLoop);
    b(R, "PreviewPlaybackLoop", C.PreviewPlaybackLoop);
    for (int f = 0; f < 3; ++f) {
        const QString key = QStringLiteral("Filter0%1").arg(f + 1);
        // An unused slot is removed from the file, so a filter name stored earlier does not return
        // at the next read.
        if (C.RecorderFilter[f].isEmpty())
            ini.DeleteKey(R, key);
        else
            ini.WriteString(R, key, C.RecorderFilter[f]);
    }

    WriteExternMP3EncoderCfg(ini, C.MP3Extern);
    WriteMP3EncoderCfg(ini, C.MP3Encoder);
    i(V, "kbps", C.CodecKbps);
    b(V, "VBR", C.CodecVBR);
    b(V, "FullRate", C.CodecFullRate);
    i(V, "Lowpass", C.CodecLowpass);
}
