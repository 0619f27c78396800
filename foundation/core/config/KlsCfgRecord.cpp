/*
 * Maps the configuration record to the program ini through tables whose rows tie a key in a
 * section to a field and, where needed, a range. Whole-record reading and writing and the
 * single-key functions share these rows, so a setting is described once. ReadCfg runs the main
 * table, corrects values that depend on other fields or on fixed lists, and then has
 * ResolveCfgDevices find the devices; WriteCfg runs the same table unless writes are blocked. The
 * MP3 encoder parts have tables of their own, which the main table reaches through rows made of a
 * read and a write function.
 */
#include "foundation/core/config/KlsCfgRecord.h"

#include "foundation/core/config/CacheIniFile.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgDevices.h"
#include "foundation/core/config/SettingsKeys.h"
#include "platform/core/IniFile.h"

#include <QDir>

#include <algorithm>
#include <cstdlib>

namespace {

// Set as the last step of ReadCfg and not cleared again here.
bool g_readOnce = false;

// The table rows keep pointers to these strings, not copies, so they must live as long as the
// tables.
const QString W = QStringLiteral("Window"), F = QStringLiteral("Flags"), D = QStringLiteral("Default"),
              P = QStringLiteral("Path"), A = QStringLiteral("Audio"), M = QStringLiteral("Mixer"),
              PB = QStringLiteral("Playback"), R = QStringLiteral("Recorder"), X = QStringLiteral("ExternMP3Encoder"),
              E = QStringLiteral("MP3Encoder"), V = QStringLiteral("VeltraxAudioCoDec"), FS = QStringLiteral("Files"),
              CD = QStringLiteral("CDBurn");

QString systemTempFolder()
{
    return AddTrailingBackslash(QDir::tempPath());
}

int checkedRate(int Rate, std::initializer_list<int> Allowed)
{
    // There is no search for the nearest rate: 12000 gives 44100, not 11025.
    return std::find(Allowed.begin(), Allowed.end(), Rate) != Allowed.end() ? Rate : 44100;
}

// Index 0 gives "Filter01" and index 2 gives "Filter03".
QString filterKey(int Index)
{
    return QStringLiteral("Filter0%1").arg(Index + 1);
}

// One key of a record: its section and its row; Written, when given, says
// whether a record stores the key.
template <class TRec> struct TCfgKey {
    const QString *Section;
    TSettingsKey<TRec> Key;
    // Null means the key is written each time. Only writeKeys asks this; WriteCfgKey ignores it,
    // so a row that answers false can still be stored on its own.
    bool (*Written)(const TRec &) = nullptr;
};

// Each key into its field, held to the row's range; a missing or unparsable
// key gives the field of Defaults.
template <class TRec, size_t N>
void readKeys(TCustomIniFile &Ini, const TCfgKey<TRec> (&Keys)[N], TRec &Rec, const TRec &Defaults)
{
    // Clamp follows Read, so a default is held to the range just like a stored value. Fields
    // without a row keep what the caller had in them.
    for (const TCfgKey<TRec> &k : Keys) {
        k.Key.Read(Ini, *k.Section, Rec, Defaults);
        k.Key.Clamp(Rec);
    }
}

template <class TRec, size_t N>
void writeKeys(TCustomIniFile &Ini, const TCfgKey<TRec> (&Keys)[N], const TRec &Rec)
{
    // A row that is skipped does not delete its key: a value stored earlier stays in the ini.
    for (const TCfgKey<TRec> &k : Keys)
        if (!k.Written || k.Written(Rec))
            k.Key.Write(Ini, *k.Section, Rec);
}

// A window rectangle as its "left,top,right,bottom" text.
template <TCfgRect TCfg::*Field>
TSettingsKey<TCfg> rectKey(const char *Name)
{
    // Reading can change a rectangle, because IniRectFromText drops small or malformed ones and
    // fits the rest to the work area. A record read and written back may therefore store other
    // numbers than it found.
    return {Name, [](const TCfg &C) { return IniRectText(C.*Field); },
            [](TCfg &C, const QString &Text) { C.*Field = IniRectFromText(Text); }};
}

// A device's stored name: a resolved record stores the name of its device,
// one never resolved the name it read.
template <int32_t TCfg::*Device, QString TCfg::*Name, QString (*NameOf)(int Index, int Mode)>
TSettingsKey<TCfg> deviceNameKey(const char *Key)
{
    // For a resolved record the name is looked up from the number at the time of writing, so
    // changing the number is enough. In a record not resolved a changed number keeps the old name,
    // and the name wins at the next resolution. The wave mapper, number -1 in mode 0, has an empty
    // name, so the next read goes by the stored -1.
    return {Key, [](const TCfg &C) { return C.DevicesResolved ? NameOf(C.*Device, C.DriverMode) : C.*Name; },
            [](TCfg &C, const QString &Text) { C.*Name = Text; }};
}

// Mixer names do not depend on the driver mode; the second parameter is there only to fit NameOf.
QString mixerDeviceName(int Index, int)
{
    return GetMixerDeviceName(Index);
}

// An empty filter name is not stored: its key goes.
void readRecorderFilters(TCustomIniFile &Ini, const QString &Section, TCfg &C,
                         const TSettingsKey<TCfg>::TUnreadable &)
{
    // One table row covers three keys, Filter01 to Filter03; the row's own name "Filter" is not
    // used as a key here.
    for (int f = 0; f < 3; ++f)
        C.RecorderFilter[f] = Ini.ReadString(Section, filterKey(f), QString());
}

void writeRecorderFilters(TCustomIniFile &Ini, const QString &Section, const TCfg &C)
{
    for (int f = 0; f < 3; ++f) {
        // Without the deletion, a filter the user had cleared would come back from the old key at
        // the next read.
        if (C.RecorderFilter[f].isEmpty())
            Ini.DeleteKey(Section, filterKey(f));
        else
            Ini.WriteString(Section, filterKey(f), C.RecorderFilter[f]);
    }
}

// The two numbers after a field are its lowest and highest value; rows without them give no range.
const TCfgKey<TCfgMP3Encoder> kMP3EncoderKeys[] = {
    {&E, {"kbps", &TCfgMP3Encoder::kbps}},
    {&E, {"CRC", &TCfgMP3Encoder::CRC}},
    {&E, {"VBR", &TCfgMP3Encoder::VBR}},
    {&E, {"VBRQuality", &TCfgMP3Encoder::VBRQuality, 1, 9}},
    {&E, {"VBRMaxkbps", &TCfgMP3Encoder::VBRMaxkbps}},
    {&E, {"JointStereo", &TCfgMP3Encoder::JointStereo}},
    {&E, {"AutoFrequency", &TCfgMP3Encoder::AutoFrequency}},
    {&E, {"ResampleFrequency", &TCfgMP3Encoder::ResampleFrequency}},
    {&E, {"Quality", &TCfgMP3Encoder::Quality, 0, 3}},
};

const TCfgKey<TCfgMP3Extern> kExternMP3EncoderKeys[] = {
    {&X, {"FileName", &TCfgMP3Extern::FileName}},
    {&X, {"MonoParams", &TCfgMP3Extern::MonoParams}},
    {&X, {"StereoParams", &TCfgMP3Extern::StereoParams}},
    {&X, {"SongInfoParams", &TCfgMP3Extern::SongInfoParams}},
    {&X, {"OptionParams", &TCfgMP3Extern::OptionParams}},
    {&X, {"Visible", &TCfgMP3Extern::Visible}},
    {&X, {"Default", &TCfgMP3Extern::Default}},
};

// The section argument goes unused because the rows of the inner table carry their own. Defaults
// come from a fresh TCfgMP3Extern, not from the record of defaults passed to readKeys.
void readExternMP3Encoder(TCustomIniFile &Ini, const QString &, TCfg &C, const TSettingsKey<TCfg>::TUnreadable &)
{
    ReadExternMP3EncoderCfg(Ini, C.MP3Extern);
}

void writeExternMP3Encoder(TCustomIniFile &Ini, const QString &, const TCfg &C)
{
    WriteExternMP3EncoderCfg(Ini, C.MP3Extern);
}

void readMP3Encoder(TCustomIniFile &Ini, const QString &, TCfg &C, const TSettingsKey<TCfg>::TUnreadable &)
{
    ReadMP3EncoderCfg(Ini, C.MP3Encoder);
}

void writeMP3Encoder(TCustomIniFile &Ini, const QString &, const TCfg &C)
{
    WriteMP3EncoderCfg(Ini, C.MP3Encoder);
}

// Every key of the record in the order it is written; a section appears in
// the file where its first key is written.
const TCfgKey<TCfg> kCfgKeys[] = {
    {&W, {"WelcomeScreen", &TCfg::WelcomeScreen}},
    {&W, {"WelcomeSound", &TCfg::WelcomeSound}},
    {&W, {"MasterPanel", &TCfg::MasterPanel}},
    {&F, {"Mixer", &TCfg::Mixer}},
    {&F, {"CDPlayer", &TCfg::CDPlayer}},
    {&F, {"SpeedPitch", &TCfg::SpeedPitch}},
    {&W, {"FFTDisplay", &TCfg::FFTDisplay}},
    {&W, {"FFTDisplay3D", &TCfg::FFTDisplay3D}},
    {&W, {"Oscilloscope", &TCfg::Oscilloscope}},
    {&W, {"Lissjous", &TCfg::Lissjous}},
    {&W, {"Disco", &TCfg::Disco}},
    {&W, {"Maximized", &TCfg::Maximized}},
    {&W, rectKey<&TCfg::Position>("Position")},
    {&W, rectKey<&TCfg::MainPanel>("MainPanel")},
    {&W, rectKey<&TCfg::ControlPanel>("ControlPanel")},
    {&W, rectKey<&TCfg::OptionsPanel>("OptionsPanel")},
    {&W, rectKey<&TCfg::ExtraPanel>("ExtraPanel")},
    {&W, rectKey<&TCfg::LEDPanel>("LEDPanel")},
    {&W, rectKey<&TCfg::PlayPosPanel>("PlayPosPanel")},
    {&D, {"Frequency", &TCfg::Frequency}},
    {&D, {"Stereo", &TCfg::Stereo}},
    {&D, {"Bits", &TCfg::Bits}},
    {&D, {"PlayBits", &TCfg::PlayBits}},
    {&D, {"PlayStereo", &TCfg::PlayStereo}},
    // The recording target keeps the numbers of the ini.
    {&D,
     {"FileType", [](const TCfg &C) { return FileTypeNumber(C.FileType); },
      [](TCfg &C, int Value) { C.FileType = FileTypeFromNumber(Value); }}},
    {&D,
     {"FileFormat", [](const TCfg &C) { return FileFormatNumber(C.FileFormat); },
      [](TCfg &C, int Value) { C.FileFormat = FileFormatFromNumber(Value); }}},
    {&D, {"ExtensibleFormat", &TCfg::ExtensibleFormat}},
    {&D, {"EnumFiles", &TCfg::EnumFiles}},
    {&D, {"SplitFiles", &TCfg::SplitFiles}},
    {&D, {"SplitFileSeconds", &TCfg::SplitFileSeconds}},
    {&D, {"Priority", &TCfg::Priority}},
    {&D, {"PriorityAudio", &TCfg::PriorityAudio}},
    {&D, {"CPUaudio", &TCfg::CPUaudio}},
    {&D, {"Language", &TCfg::Language}},
    {&D, {"AudioPluginExtension", &TCfg::AudioPluginExtension}},
    {&F, {"Wizard", &TCfg::Wizard}},
    {&F, {"DeviceWizardOk", &TCfg::DeviceWizardOk}},
    {&F, {"ReloadLastFile", &TCfg::ReloadLastFile}},
    {&F, {"ReloadLastEditors", &TCfg::ReloadLastEditors}},
    {&F, {"SaveMDIPositions", &TCfg::SaveMDIPositions}},
    {&F, {"QueryRecord", &TCfg::QueryRecord}},
    {&F, {"QueryOverwrite", &TCfg::QueryOverwrite}},
    {&F, {"WarnHighCpuConsumption", &TCfg::WarnHighCpuConsumption}},
    {&F, {"WarnMultipleInstance", &TCfg::WarnMultipleInstance}},
    {&F, {"AutoOpenEditor", &TCfg::AutoOpenEditor}},
    {&F, {"NewOpenEditor", &TCfg::NewOpenEditor}},
    {&F, {"WindowsWriteCache", &TCfg::WriteCache}},
    {&F, {"TempFiles", &TCfg::TempFiles}},
    // The limit only matters while temporary files are chosen automatically.
    {&F, {"TempFileLimit", &TCfg::TempFileLimit}, [](const TCfg &C) { return C.TempFiles > 1; }},
    {&F, {"AutoCloseCommandLine", &TCfg::AutoCloseCommandLine}},
    {&F, {"PeakFiles", &TCfg::PeakFiles}},
    {&F, {"Undo", &TCfg::Undo}},
    {&F, {"Redo", &TCfg::Redo}},
    {&F, {"ExtraEditorHints", &TCfg::ExtraEditorHints}},
    {&F, {"ToolWindows", &TCfg::ToolWindows}},
    {&F, {"HelpOnTop", &TCfg::HelpOnTop}},
    {&F, {"SessionTime", &TCfg::SessionTime}},
    {&F, {"BkImage", &TCfg::BkImage}},
    {&F, {"BkColor", &TCfg::BkColor}},
    {&F, {"BkColorSystem", &TCfg::BkColorSystem}},
    // Stored on its own, when the user answers the start-up warning.
    {&F, {"StartupWarning", &TCfg::StartupWarning}, [](const TCfg &) { return false; }},
    {&F, {"EffectsOn", &TCfg::EffectsOn}},
    {&F, {"PluginsOn", &TCfg::PluginsOn}},
    {&F, {"AcousticEndSignal", &TCfg::AcousticEndSignal}},
    {&F, {"MainControlPanelAlignTop", &TCfg::MainControlPanelAlignTop}},
    {&F, {"OpenDialogAutoPlay", &TCfg::OpenDialogAutoPlay}},
    {&F, {"ShowID3Tags", &TCfg::ShowID3Tags}},
    {&F, {"ProgressBarPosition", &TCfg::ProgressBarPosition}},
    {&F, {"FilterWindowsVisible", &TCfg::FilterWindowsVisible}},
    {&F, {"TransposerMode", &TCfg::TransposerMode}},
    {&F, {"TransposerQuality", &TCfg::TransposerQuality}},
    {&FS, {"BkImage", &TCfg::BkImageFile}},
    {&P, {"Load", &TCfg::LoadPath}},
    {&P, {"Save", &TCfg::SavePath}},
    {&P, {"Recorder", &TCfg::RecorderPath}},
    {&P, {"Temp", &TCfg::TempPath}},
    {&P, {"Peak", &TCfg::PeakPath}},
    {&A, {"TimeGrid", &TCfg::TimeGrid}},
    {&A, {"TimeGridQuery", &TCfg::TimeGridQuery}},
    {&A, {"VolumeLevelRange", &TCfg::VolumeLevelRange}},
    {&A, {"VolumeLevelLEDSize", &TCfg::VolumeLevelLEDSize}},
    // The stored value stands until the devices are resolved.
    {&A, {"DriverMode", &TCfg::DriverMode}},
    // The devices as stored; ResolveCfgDevices finds them when they are needed.
    {&M, {"Device", &TCfg::MixerDevice}},
    {&M, deviceNameKey<&TCfg::MixerDevice, &TCfg::MixerDeviceStr, mixerDeviceName>("DeviceStr")},
    {&M, {"Line", &TCfg::MixerLine}},
    {&M, {"RecorderDevice", &TCfg::MixerRecorderDevice}},
    {&M, deviceNameKey<&TCfg::MixerRecorderDevice, &TCfg::MixerRecorderDeviceStr, mixerDeviceName>(
             "RecorderDeviceStr")},
    {&M, {"RecorderLine", &TCfg::MixerRecorderLine}},
    {&CD, {"Typ", &TCfg::CDBurnTyp}},
    {&PB, {"Device", &TCfg::PlaybackDevice}},
    {&PB, deviceNameKey<&TCfg::PlaybackDevice, &TCfg::PlaybackDeviceStr, GetPlaybackDeviceName>("DeviceStr")},
    {&PB, {"Buffer", &TCfg::PlaybackBuffer}},
    {&PB, {"Frequency", &TCfg::PlaybackFrequency}},
    {&R, {"Device", &TCfg::RecorderDevice}},
    {&R, deviceNameKey<&TCfg::RecorderDevice, &TCfg::RecorderDeviceStr, GetCaptureDeviceName>("DeviceStr")},
    {&R, {"Buffer", &TCfg::RecorderBuffer}},
    {&R, {"Stop", &TCfg::RecorderStop}},
    {&R, {"StopTime", &TCfg::RecorderStopTime}},
    {&R, {"AutoStop", &TCfg::RecorderAutoStop}},
    {&R, {"AutoStopTime", &TCfg::RecorderAutoStopTime}},
    {&R, {"AutoStopLevel", &TCfg::RecorderAutoStopLevel}},
    {&R, {"AutoShutDown", &TCfg::RecorderAutoShutDown}},
    {&R, {"WaveFormDisplay", &TCfg::RecorderWaveFormDisplay}},
    {&R, {"EnterFileName", &TCfg::RecorderEnterFileName}},
    {&R, {"RecorderPlaybackLoop", &TCfg::RecorderPlaybackLoop}},
    {&R, {"PreviewPlaybackLoop", &TCfg::PreviewPlaybackLoop}},
    {&R, {"Filter", readRecorderFilters, writeRecorderFilters}},
    {&X, {"ExternMP3Encoder", readExternMP3Encoder, writeExternMP3Encoder}},
    {&E, {"MP3Encoder", readMP3Encoder, writeMP3Encoder}},
    {&V, {"kbps", &TCfg::CodecKbps}},
    {&V, {"VBR", &TCfg::CodecVBR}},
    {&V, {"FullRate", &TCfg::CodecFullRate}},
    {&V, {"Lowpass", &TCfg::CodecLowpass}},
};

// The row of Field; a field without a row is a fault of the table.
template <class TField>
const TCfgKey<TCfg> &rowOf(TField TCfg::*Field)
{
    // Compares the field with each row in turn. A new field needs its row in kCfgKeys before any
    // single-key function is used on it, as the program ends otherwise.
    for (const TCfgKey<TCfg> &k : kCfgKeys)
        if (k.Key.Holds(Field))
            return k;
    std::abort();
}

template <class TField>
TField readRow(TCustomIniFile &Ini, TField TCfg::*Field, const TCfg &Defaults)
{
    const TCfgKey<TCfg> &k = rowOf(Field);
    // The row works on a whole record, so a scratch copy takes the value and only the one field is
    // returned. The corrections ReadCfg makes afterwards are missing here: a device number comes
    // back as stored, a path without the added backslash.
    TCfg c = Defaults;
    k.Key.Read(Ini, *k.Section, c, Defaults);
    k.Key.Clamp(c);
    return c.*Field;
}

} // namespace

template <class TField>
TField ReadCfgKey(TCustomIniFile &Ini, TField TCfg::*Field)
{
    // The defaults are built anew for each call, including those that depend on the system.
    return readRow(Ini, Field, DefaultCfg());
}

// The type_identity_t keeps Default out of type deduction, so the field alone decides TField and a
// plain int literal converts to it.
template <class TField>
TField ReadCfgKey(TCustomIniFile &Ini, TField TCfg::*Field, std::type_identity_t<TField> Default)
{
    TCfg d = DefaultCfg();
    // Put into the record of defaults, the caller's value passes through the same Clamp as a
    // stored one.
    d.*Field = Default;
    return readRow(Ini, Field, d);
}

// Does not look at CfgWritesBlocked or at the row's Written test; a caller that must respect the
// block checks it first.
template <class TField>
void WriteCfgKey(TCustomIniFile &Ini, const TCfg &Cfg, TField TCfg::*Field)
{
    const TCfgKey<TCfg> &k = rowOf(Field);
    k.Key.Write(Ini, *k.Section, Cfg);
}

// Once the key is gone, reading the field gives its default again.
template <class TField>
void DeleteCfgKey(TCustomIniFile &Ini, TField TCfg::*Field)
{
    const TCfgKey<TCfg> &k = rowOf(Field);
    Ini.DeleteKey(*k.Section, QString::fromLatin1(k.Key.Name));
}

// Tells a stored value from a default, which ReadCfgKey cannot. It checks only that the key
// exists, not that its value can be read.
template <class TField>
bool CfgKeyStored(TCustomIniFile &Ini, TField TCfg::*Field)
{
    const TCfgKey<TCfg> &k = rowOf(Field);
    return Ini.ValueExists(*k.Section, QString::fromLatin1(k.Key.Name));
}

// The templates are defined in this source file, so other sources can link only the combinations
// listed here. For uint8_t that is reading alone, and the form with a caller's default exists for
// int32_t alone. A further field type needs its own line.
template bool ReadCfgKey(TCustomIniFile &, bool TCfg::*);
template void WriteCfgKey(TCustomIniFile &, const TCfg &, bool TCfg::*);
template void DeleteCfgKey(TCustomIniFile &, bool TCfg::*);
template bool CfgKeyStored(TCustomIniFile &, bool TCfg::*);
template int32_t ReadCfgKey(TCustomIniFile &, int32_t TCfg::*);
template int32_t ReadCfgKey(TCustomIniFile &, int32_t TCfg::*, int32_t);
template void WriteCfgKey(TCustomIniFile &, const TCfg &, int32_t TCfg::*);
template void DeleteCfgKey(TCustomIniFile &, int32_t TCfg::*);
template bool CfgKeyStored(TCustomIniFile &, int32_t TCfg::*);
template QString ReadCfgKey(TCustomIniFile &, QString TCfg::*);
template void WriteCfgKey(TCustomIniFile &, const TCfg &, QString TCfg::*);
template void DeleteCfgKey(TCustomIniFile &, QString TCfg::*);
template bool CfgKeyStored(TCustomIniFile &, QString TCfg::*);
template uint8_t ReadCfgKey(TCustomIniFile &, uint8_t TCfg::*);

// Stores number and name together, because the name wins when the devices are next resolved: a new
// number beside an old name would be overruled.
void WriteCfgDevice(TCustomIniFile &Ini, const TCfg &Cfg, int32_t TCfg::*Device)
{
    // The device's name is the row after its number.
    const TCfgKey<TCfg> *k = &rowOf(Device);
    // k + 1 relies on the order of kCfgKeys. Device must be one of the fields whose "DeviceStr"
    // row follows directly, and a row inserted between the two would be written in place of the
    // name.
    for (const TCfgKey<TCfg> *row : {k, k + 1})
        row->Key.Write(Ini, *row->Section, Cfg);
}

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
    // Changes the record only; the ini keeps its values until they are written.
    Cfg.MP3Extern = TCfgMP3Extern{};
}

void ReadMP3EncoderCfg(TCustomIniFile &Ini, TCfgMP3Encoder &C)
{
    // Missing keys take their value from a fresh TCfgMP3Encoder, so nothing C held in these fields
    // on entry survives.
    readKeys(Ini, kMP3EncoderKeys, C, TCfgMP3Encoder());
}

void WriteMP3EncoderCfg(TCustomIniFile &Ini, const TCfgMP3Encoder &C)
{
    writeKeys(Ini, kMP3EncoderKeys, C);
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
    TIniFile ini(CfgIniFileName());
    readKeys(ini, kCfgKeys, C, DefaultCfg());
    // The caller may pass a record resolved earlier. Its device fields now hold the stored values
    // again, so the mark is cleared until ResolveCfgDevices sets it.
    C.DevicesResolved = false;

    // Unlike the playback rate below, 0 is not accepted here and turns into 44100.
    C.Frequency =
        checkedRate(C.Frequency, {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 192000});
    // Split files are never left without numbering: a stored SplitFiles overrides a stored
    // EnumFiles of false.
    if (C.SplitFiles)
        C.EnumFiles = true;
    KlsCfgFlags.LanguageIndex = C.Language;
    C.AudioPluginExtension = C.AudioPluginExtension.left(7);
    // Runs before the empty checks, so the recorder path below takes over the save path in its
    // finished form.
    for (QString *path : {&C.LoadPath, &C.SavePath, &C.RecorderPath, &C.TempPath, &C.PeakPath})
        *path = AddTrailingBackslash(*path);
    // If the save path is empty too, the recorder path stays empty; unlike the two folders below
    // it has no further fallback.
    if (C.RecorderPath.isEmpty())
        C.RecorderPath = C.SavePath;
    // A missing key already got the temp folder from DefaultCfg; this catches a key that is stored
    // but empty.
    if (C.TempPath.isEmpty())
        C.TempPath = systemTempFolder();
    if (C.PeakPath.isEmpty())
        C.PeakPath = systemTempFolder();
    KlsCfgFlags.CachedToolWindows = C.ToolWindows;
    // Here 0 passes unchanged, while 8000, 11025 and 16000, valid for Frequency, become 44100.
    C.PlaybackFrequency =
        checkedRate(C.PlaybackFrequency, {0, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 192000});
    // Every reader gets the driver mode it can use and its devices found by
    // name, so a record written back stores the devices of this system.
    ResolveCfgDevices(C);
    g_readOnce = true;
}

void WriteCfg(const TCfg &C)
{
    // Leaves before the copies in KlsCfgFlags are touched, so a blocked write changes neither the
    // ini nor those copies.
    if (KlsCfgFlags.CfgWritesBlocked)
        return;
    TCacheIniFile ini(CfgIniFileName());
    // With TempFiles at 0 or 1 the TempFileLimit row is passed over, and so is StartupWarning in
    // every case.
    writeKeys(ini, kCfgKeys, C);
    // Brings the copies in line with the record just written, as ReadCfg does after reading.
    KlsCfgFlags.LanguageIndex = C.Language;
    KlsCfgFlags.CachedToolWindows = C.ToolWindows;
}
