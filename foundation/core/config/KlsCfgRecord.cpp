#include "foundation/core/config/KlsCfgRecord.h"

#include "foundation/core/config/CacheIniFile.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgDevices.h"
#include "platform/core/IniFile.h"

#include <QDir>

#include <algorithm>
#include <variant>

namespace {

bool g_readOnce = false;

const QString W = QStringLiteral("Window"), F = QStringLiteral("Flags"), D = QStringLiteral("Default"),
              P = QStringLiteral("Path"), A = QStringLiteral("Audio"), M = QStringLiteral("Mixer"),
              PB = QStringLiteral("Playback"), R = QStringLiteral("Recorder"), X = QStringLiteral("ExternMP3Encoder"),
              E = QStringLiteral("MP3Encoder"), V = QStringLiteral("VeltraxAudioCoDec"), FS = QStringLiteral("Files"),
              CD = QStringLiteral("CDBurn");

const char *const kRects[] = {"Position", "MainPanel", "ControlPanel", "OptionsPanel", "ExtraPanel", "LEDPanel",
                              "PlayPosPanel"};

TCfgRect *rects(TCfg &c, int i)
{
    TCfgRect *r[] = {&c.Position, &c.MainPanel, &c.ControlPanel, &c.OptionsPanel, &c.ExtraPanel, &c.LEDPanel,
                     &c.PlayPosPanel};
    return r[i];
}

QString systemTempFolder()
{
    return AddTrailingBackslash(QDir::tempPath());
}

int checkedRate(int Rate, std::initializer_list<int> Allowed)
{
    return std::find(Allowed.begin(), Allowed.end(), Rate) != Allowed.end() ? Rate : 44100;
}

QString filterKey(int Index)
{
    return QStringLiteral("Filter0%1").arg(Index + 1);
}

// One plain key of a record: its section, its name and the field it holds;
// Written, when given, says whether a record stores the key.
template <class TRec> struct TCfgKey {
    const QString *Section;
    const char *Key;
    std::variant<bool TRec::*, int32_t TRec::*, QString TRec::*, TWavFileType TRec::*, TWavFileFormat TRec::*> Field;
    bool (*Written)(const TRec &) = nullptr;
};

bool readValue(TCustomIniFile &Ini, const QString &Section, const QString &Key, bool Default)
{
    return Ini.ReadBool(Section, Key, Default);
}

int32_t readValue(TCustomIniFile &Ini, const QString &Section, const QString &Key, int32_t Default)
{
    return Ini.ReadInteger(Section, Key, Default);
}

QString readValue(TCustomIniFile &Ini, const QString &Section, const QString &Key, const QString &Default)
{
    return Ini.ReadString(Section, Key, Default);
}

// The file type and format keep the numbers of the ini.
TWavFileType readValue(TCustomIniFile &Ini, const QString &Section, const QString &Key, TWavFileType Default)
{
    return FileTypeFromNumber(Ini.ReadInteger(Section, Key, FileTypeNumber(Default)));
}

TWavFileFormat readValue(TCustomIniFile &Ini, const QString &Section, const QString &Key, TWavFileFormat Default)
{
    return FileFormatFromNumber(Ini.ReadInteger(Section, Key, FileFormatNumber(Default)));
}

void writeValue(TCustomIniFile &Ini, const QString &Section, const QString &Key, bool Value)
{
    Ini.WriteBool(Section, Key, Value);
}

void writeValue(TCustomIniFile &Ini, const QString &Section, const QString &Key, int32_t Value)
{
    Ini.WriteInteger(Section, Key, Value);
}

void writeValue(TCustomIniFile &Ini, const QString &Section, const QString &Key, const QString &Value)
{
    Ini.WriteString(Section, Key, Value);
}

void writeValue(TCustomIniFile &Ini, const QString &Section, const QString &Key, TWavFileType Value)
{
    Ini.WriteInteger(Section, Key, FileTypeNumber(Value));
}

void writeValue(TCustomIniFile &Ini, const QString &Section, const QString &Key, TWavFileFormat Value)
{
    Ini.WriteInteger(Section, Key, FileFormatNumber(Value));
}

// Each key into its field; a missing or unparsable key gives the field of Defaults.
template <class TRec, size_t N>
void readKeys(TCustomIniFile &Ini, const TCfgKey<TRec> (&Keys)[N], TRec &Rec, const TRec &Defaults)
{
    for (const TCfgKey<TRec> &k : Keys)
        std::visit([&](auto Field) { Rec.*Field = readValue(Ini, *k.Section, QLatin1String(k.Key), Defaults.*Field); },
                   k.Field);
}

template <class TRec, size_t N>
void writeKeys(TCustomIniFile &Ini, const TCfgKey<TRec> (&Keys)[N], const TRec &Rec)
{
    for (const TCfgKey<TRec> &k : Keys)
        if (!k.Written || k.Written(Rec))
            std::visit([&](auto Field) { writeValue(Ini, *k.Section, QLatin1String(k.Key), Rec.*Field); }, k.Field);
}

// The encoder's keys but Quality, which is stored in a byte.
const TCfgKey<TCfgMP3Encoder> kMP3EncoderKeys[] = {
    {&E, "kbps", &TCfgMP3Encoder::kbps},
    {&E, "CRC", &TCfgMP3Encoder::CRC},
    {&E, "VBR", &TCfgMP3Encoder::VBR},
    {&E, "VBRQuality", &TCfgMP3Encoder::VBRQuality},
    {&E, "VBRMaxkbps", &TCfgMP3Encoder::VBRMaxkbps},
    {&E, "JointStereo", &TCfgMP3Encoder::JointStereo},
    {&E, "AutoFrequency", &TCfgMP3Encoder::AutoFrequency},
    {&E, "ResampleFrequency", &TCfgMP3Encoder::ResampleFrequency},
};

const TCfgKey<TCfgMP3Extern> kExternMP3EncoderKeys[] = {
    {&X, "FileName", &TCfgMP3Extern::FileName},
    {&X, "MonoParams", &TCfgMP3Extern::MonoParams},
    {&X, "StereoParams", &TCfgMP3Extern::StereoParams},
    {&X, "SongInfoParams", &TCfgMP3Extern::SongInfoParams},
    {&X, "OptionParams", &TCfgMP3Extern::OptionParams},
    {&X, "Visible", &TCfgMP3Extern::Visible},
    {&X, "Default", &TCfgMP3Extern::Default},
};

// The plain keys of the record in the order they are written; the window
// rectangles follow the first group, the driver mode the second.
const TCfgKey<TCfg> kWindowKeys[] = {
    {&W, "WelcomeScreen", &TCfg::WelcomeScreen},
    {&W, "WelcomeSound", &TCfg::WelcomeSound},
    {&W, "MasterPanel", &TCfg::MasterPanel},
    {&F, "Mixer", &TCfg::Mixer},
    {&F, "CDPlayer", &TCfg::CDPlayer},
    {&F, "SpeedPitch", &TCfg::SpeedPitch},
    {&W, "FFTDisplay", &TCfg::FFTDisplay},
    {&W, "FFTDisplay3D", &TCfg::FFTDisplay3D},
    {&W, "Oscilloscope", &TCfg::Oscilloscope},
    {&W, "Lissjous", &TCfg::Lissjous},
    {&W, "Disco", &TCfg::Disco},
    {&W, "Maximized", &TCfg::Maximized},
};

const TCfgKey<TCfg> kGeneralKeys[] = {
    {&D, "Frequency", &TCfg::Frequency},
    {&D, "Stereo", &TCfg::Stereo},
    {&D, "Bits", &TCfg::Bits},
    {&D, "PlayBits", &TCfg::PlayBits},
    {&D, "PlayStereo", &TCfg::PlayStereo},
    {&D, "FileType", &TCfg::FileType},
    {&D, "FileFormat", &TCfg::FileFormat},
    {&D, "ExtensibleFormat", &TCfg::ExtensibleFormat},
    {&D, "EnumFiles", &TCfg::EnumFiles},
    {&D, "SplitFiles", &TCfg::SplitFiles},
    {&D, "SplitFileSeconds", &TCfg::SplitFileSeconds},
    {&D, "Priority", &TCfg::Priority},
    {&D, "PriorityAudio", &TCfg::PriorityAudio},
    {&D, "CPUaudio", &TCfg::CPUaudio},
    {&D, "Language", &TCfg::Language},
    {&D, "AudioPluginExtension", &TCfg::AudioPluginExtension},
    {&F, "Wizard", &TCfg::Wizard},
    {&F, "DeviceWizardOk", &TCfg::DeviceWizardOk},
    {&F, "ReloadLastFile", &TCfg::ReloadLastFile},
    {&F, "ReloadLastEditors", &TCfg::ReloadLastEditors},
    {&F, "SaveMDIPositions", &TCfg::SaveMDIPositions},
    {&F, "QueryRecord", &TCfg::QueryRecord},
    {&F, "QueryOverwrite", &TCfg::QueryOverwrite},
    {&F, "WarnHighCpuConsumption", &TCfg::WarnHighCpuConsumption},
    {&F, "WarnMultipleInstance", &TCfg::WarnMultipleInstance},
    {&F, "AutoOpenEditor", &TCfg::AutoOpenEditor},
    {&F, "NewOpenEditor", &TCfg::NewOpenEditor},
    {&F, "WindowsWriteCache", &TCfg::WindowsWriteCache},
    {&F, "TempFiles", &TCfg::TempFiles},
    // The limit only matters while temporary files are chosen automatically.
    {&F, "TempFileLimit", &TCfg::TempFileLimit, [](const TCfg &C) { return C.TempFiles > 1; }},
    {&F, "AutoCloseCommandLine", &TCfg::AutoCloseCommandLine},
    {&F, "PeakFiles", &TCfg::PeakFiles},
    {&F, "Undo", &TCfg::Undo},
    {&F, "Redo", &TCfg::Redo},
    {&F, "ExtraEditorHints", &TCfg::ExtraEditorHints},
    {&F, "ToolWindows", &TCfg::ToolWindows},
    {&F, "HelpOnTop", &TCfg::HelpOnTop},
    {&F, "SessionTime", &TCfg::SessionTime},
    {&F, "BkImage", &TCfg::BkImage},
    {&F, "BkColor", &TCfg::BkColor},
    {&F, "BkColorSystem", &TCfg::BkColorSystem},
    // Stored on its own, when the user answers the start-up warning.
    {&F, "StartupWarning", &TCfg::StartupWarning, [](const TCfg &) { return false; }},
    {&F, "EffectsOn", &TCfg::EffectsOn},
    {&F, "PluginsOn", &TCfg::PluginsOn},
    {&F, "AcousticEndSignal", &TCfg::AcousticEndSignal},
    {&F, "MainControlPanelAlignTop", &TCfg::MainControlPanelAlignTop},
    {&F, "OpenDialogAutoPlay", &TCfg::OpenDialogAutoPlay},
    {&F, "ShowID3Tags", &TCfg::ShowID3Tags},
    {&F, "ProgressBarPosition", &TCfg::ProgressBarPosition},
    {&F, "FilterWindowsVisible", &TCfg::FilterWindowsVisible},
    {&F, "TransposerMode", &TCfg::TransposerMode},
    {&F, "TransposerQuality", &TCfg::TransposerQuality},
    {&FS, "BkImage", &TCfg::BkImageFile},
    {&P, "Load", &TCfg::LoadPath},
    {&P, "Save", &TCfg::SavePath},
    {&P, "Recorder", &TCfg::RecorderPath},
    {&P, "Temp", &TCfg::TempPath},
    {&P, "Peak", &TCfg::PeakPath},
    {&A, "TimeGrid", &TCfg::TimeGrid},
    {&A, "TimeGridQuery", &TCfg::TimeGridQuery},
    {&A, "VolumeLevelRange", &TCfg::VolumeLevelRange},
    {&A, "VolumeLevelLEDSize", &TCfg::VolumeLevelLEDSize},
};

// Between the mixer and the playback device.
const TCfgKey<TCfg> kCDBurnKeys[] = {
    {&CD, "Typ", &TCfg::CDBurnTyp},
};

// Behind the playback device and its name.
const TCfgKey<TCfg> kPlaybackKeys[] = {
    {&PB, "Buffer", &TCfg::PlaybackBuffer},
    {&PB, "Frequency", &TCfg::PlaybackFrequency},
};

// Behind the capture device and its name, before the recorder's filters.
const TCfgKey<TCfg> kRecorderKeys[] = {
    {&R, "Buffer", &TCfg::RecorderBuffer},
    {&R, "Stop", &TCfg::RecorderStop},
    {&R, "StopTime", &TCfg::RecorderStopTime},
    {&R, "AutoStop", &TCfg::RecorderAutoStop},
    {&R, "AutoStopTime", &TCfg::RecorderAutoStopTime},
    {&R, "AutoStopLevel", &TCfg::RecorderAutoStopLevel},
    {&R, "AutoShutDown", &TCfg::RecorderAutoShutDown},
    {&R, "WaveFormDisplay", &TCfg::RecorderWaveFormDisplay},
    {&R, "EnterFileName", &TCfg::RecorderEnterFileName},
    {&R, "RecorderPlaybackLoop", &TCfg::RecorderPlaybackLoop},
    {&R, "PreviewPlaybackLoop", &TCfg::PreviewPlaybackLoop},
};

// After the encoder sections.
const TCfgKey<TCfg> kCodecKeys[] = {
    {&V, "kbps", &TCfg::CodecKbps},
    {&V, "VBR", &TCfg::CodecVBR},
    {&V, "FullRate", &TCfg::CodecFullRate},
    {&V, "Lowpass", &TCfg::CodecLowpass},
};

} // namespace

int32_t DefaultBkColor()
{
    return 0xAAAAAA;
}

bool CfgReadOnce()
{
    return g_readOnce;
}

void ResetExternMP3Encoder(TCfg &Cfg)
{
    Cfg.MP3Extern = TCfgMP3Extern{};
}

void ReadMP3EncoderCfg(TCustomIniFile &Ini, TCfgMP3Encoder &C)
{
    const TCfgMP3Encoder d;
    readKeys(Ini, kMP3EncoderKeys, C, d);
    C.VBRQuality = std::clamp(C.VBRQuality, 1, 9);
    C.Quality = uint8_t(std::clamp(Ini.ReadInteger(E, QStringLiteral("Quality"), d.Quality), 0, 3));
}

void WriteMP3EncoderCfg(TCustomIniFile &Ini, const TCfgMP3Encoder &C)
{
    writeKeys(Ini, kMP3EncoderKeys, C);
    Ini.WriteInteger(E, QStringLiteral("Quality"), C.Quality);
}

void ReadExternMP3EncoderCfg(TCustomIniFile &Ini, TCfgMP3Extern &C)
{
    readKeys(Ini, kExternMP3EncoderKeys, C, TCfgMP3Extern());
}

void WriteExternMP3EncoderCfg(TCustomIniFile &Ini, const TCfgMP3Extern &C)
{
    writeKeys(Ini, kExternMP3EncoderKeys, C);
}

TCfg DefaultCfg()
{
    // The record's own defaults, but for those that depend on this system.
    TCfg d;
    d.TempFileLimit = DefaultTempFileLimit();
    d.BkColor = DefaultBkColor();
    d.TempPath = d.PeakPath = systemTempFolder();
    return d;
}

void ReadCfg(TCfg &C)
{
    const TCfg d = DefaultCfg();
    TIniFile ini(CfgIniFileName());

    readKeys(ini, kWindowKeys, C, d);
    for (int r = 0; r < 7; ++r)
        ReadIniRect(ini, W, QLatin1String(kRects[r]), *rects(C, r));
    readKeys(ini, kGeneralKeys, C, d);
    C.Frequency =
        checkedRate(C.Frequency, {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 192000});
    if (C.SplitFiles)
        C.EnumFiles = true;
    KlsCfgFlags.LanguageIndex = C.Language;
    C.AudioPluginExtension = C.AudioPluginExtension.left(7);
    for (QString *path : {&C.LoadPath, &C.SavePath, &C.RecorderPath, &C.TempPath, &C.PeakPath})
        *path = AddTrailingBackslash(*path);
    if (C.RecorderPath.isEmpty())
        C.RecorderPath = C.SavePath;
    if (C.TempPath.isEmpty())
        C.TempPath = systemTempFolder();
    if (C.PeakPath.isEmpty())
        C.PeakPath = systemTempFolder();

    C.DriverMode = uint8_t(ini.ReadInteger(A, QStringLiteral("DriverMode"), 0) & 0xFF);
    KlsCfgFlags.CachedToolWindows = C.ToolWindows;

    // The devices as stored; ResolveCfgDevices finds them when they are needed.
    C.MixerDeviceStr = ini.ReadString(M, QStringLiteral("DeviceStr"), QString());
    C.MixerDevice = ini.ReadInteger(M, QStringLiteral("Device"), 0);
    C.MixerLine = ini.ReadInteger(M, QStringLiteral("Line"), -1);
    C.MixerRecorderDeviceStr = ini.ReadString(M, QStringLiteral("RecorderDeviceStr"), QString());
    C.MixerRecorderDevice = ini.ReadInteger(M, QStringLiteral("RecorderDevice"), 0);
    C.MixerRecorderLine = ini.ReadInteger(M, QStringLiteral("RecorderLine"), -1);
    readKeys(ini, kCDBurnKeys, C, d);

    C.PlaybackDeviceStr = ini.ReadString(PB, QStringLiteral("DeviceStr"), QString());
    C.PlaybackDevice = ini.ReadInteger(PB, QStringLiteral("Device"), 0);
    readKeys(ini, kPlaybackKeys, C, d);
    C.PlaybackFrequency =
        checkedRate(C.PlaybackFrequency, {0, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 192000});

    C.RecorderDeviceStr = ini.ReadString(R, QStringLiteral("DeviceStr"), QString());
    C.RecorderDevice = ini.ReadInteger(R, QStringLiteral("Device"), 0);
    C.DevicesResolved = false;
    readKeys(ini, kRecorderKeys, C, d);
    for (int f = 0; f < 3; ++f)
        C.RecorderFilter[f] = ini.ReadString(R, filterKey(f), QString());

    ReadExternMP3EncoderCfg(ini, C.MP3Extern);
    ReadMP3EncoderCfg(ini, C.MP3Encoder);
    readKeys(ini, kCodecKeys, C, d);
    g_readOnce = true;
}

void WriteCfg(const TCfg &C)
{
    if (KlsCfgFlags.CfgWritesBlocked)
        return;
    TCacheIniFile ini(CfgIniFileName());
    auto i = [&](const QString &s, const char *k, int v) { ini.WriteInteger(s, QLatin1String(k), v); };
    auto t = [&](const QString &s, const char *k, const QString &v) { ini.WriteString(s, QLatin1String(k), v); };

    writeKeys(ini, kWindowKeys, C);
    TCfg copy = C;
    for (int r = 0; r < 7; ++r)
        WriteIniRect(ini, W, QLatin1String(kRects[r]), *rects(copy, r));
    writeKeys(ini, kGeneralKeys, C);
    KlsCfgFlags.LanguageIndex = C.Language;
    KlsCfgFlags.CachedToolWindows = C.ToolWindows;
    i(A, "DriverMode", C.DriverMode);

    // A record whose devices were never resolved keeps the stored names.
    const bool named = C.DevicesResolved;
    i(M, "Device", C.MixerDevice);
    t(M, "DeviceStr", named ? GetMixerDeviceName(C.MixerDevice) : C.MixerDeviceStr);
    i(M, "Line", C.MixerLine);
    i(M, "RecorderDevice", C.MixerRecorderDevice);
    t(M, "RecorderDeviceStr", named ? GetMixerDeviceName(C.MixerRecorderDevice) : C.MixerRecorderDeviceStr);
    i(M, "RecorderLine", C.MixerRecorderLine);
    writeKeys(ini, kCDBurnKeys, C);

    i(PB, "Device", C.PlaybackDevice);
    t(PB, "DeviceStr", named ? GetPlaybackDeviceName(C.PlaybackDevice, C.DriverMode) : C.PlaybackDeviceStr);
    writeKeys(ini, kPlaybackKeys, C);

    i(R, "Device", C.RecorderDevice);
    t(R, "DeviceStr", named ? GetCaptureDeviceName(C.RecorderDevice, C.DriverMode) : C.RecorderDeviceStr);
    writeKeys(ini, kRecorderKeys, C);
    for (int f = 0; f < 3; ++f) {
        if (C.RecorderFilter[f].isEmpty())
            ini.DeleteKey(R, filterKey(f));
        else
            ini.WriteString(R, filterKey(f), C.RecorderFilter[f]);
    }

    WriteExternMP3EncoderCfg(ini, C.MP3Extern);
    WriteMP3EncoderCfg(ini, C.MP3Encoder);
    writeKeys(ini, kCodecKeys, C);
}
