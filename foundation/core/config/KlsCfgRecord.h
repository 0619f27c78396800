#pragma once
// The configuration record: the program's general settings, read from the
// program ini with defaults and validation (the driver mode falls back to
// one that works, the devices are found by name through ResolveCfgDevices),
// and written back as a whole through the write-behind ini file.

#include "foundation/core/config/WavFileKind.h"

#include <QString>

#include <cstdint>
#include <type_traits>

class TCustomIniFile;

struct TCfgRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TCfgRect &) const = default;
};

struct TCfgMP3Encoder {
    int32_t kbps = 192;
    bool CRC = false;
    bool VBR = false;
    int32_t VBRQuality = 4;   // 1..9
    int32_t VBRMaxkbps = 320;
    bool JointStereo = false;
    bool AutoFrequency = true;
    int32_t ResampleFrequency = 44100;
    uint8_t Quality = 2;      // 0..3: normal, low, high, best
};

struct TCfgMP3Extern {
    QString FileName = QStringLiteral("lame");
    QString MonoParams = QStringLiteral("-b 64 -m m <inputfile> <outputfile>");
    QString StereoParams = QStringLiteral("-b 128 <inputfile> <outputfile>");
    QString SongInfoParams = QStringLiteral(
        "--tt <title> --ta <artist> --tl <album> --ty <year> --tc <comment> --tg <genre> --tn <track>");
    QString OptionParams;
    bool Visible = true;
    bool Default = false;
};

struct TCfg {
    // [Window]
    TCfgRect Position, MainPanel, ControlPanel, OptionsPanel, ExtraPanel, LEDPanel, PlayPosPanel;
    bool Maximized = false;
    bool FFTDisplay = false, FFTDisplay3D = false, Oscilloscope = false, Lissjous = false, Disco = false;
    bool WelcomeScreen = true, WelcomeSound = true, MasterPanel = true;
    // [Flags]
    bool Wizard = true, DeviceWizardOk = false;
    bool Mixer = true, CDPlayer = true, SpeedPitch = true;
    bool ReloadLastFile = true, ReloadLastEditors = true, SaveMDIPositions = true;
    bool QueryRecord = true, QueryOverwrite = true, WarnHighCpuConsumption = true, WarnMultipleInstance = true;
    bool AutoOpenEditor = true, NewOpenEditor = true, WriteCache = false;
    int32_t TempFiles = 2, TempFileLimit = 1024;
    bool AutoCloseCommandLine = false;
    int32_t PeakFiles = 25, Undo = 10;
    bool Redo = true, ExtraEditorHints = true;
    int32_t ToolWindows = 0;
    bool HelpOnTop = true, SessionTime = false, BkImage = true;
    int32_t BkColor = 0xAAAAAA;
    bool BkColorSystem = false, StartupWarning = true, EffectsOn = false, PluginsOn = false;
    bool AcousticEndSignal = false, MainControlPanelAlignTop = true, OpenDialogAutoPlay = false, ShowID3Tags = true;
    int32_t ProgressBarPosition = 0;
    bool FilterWindowsVisible = true;
    int32_t TransposerMode = 1, TransposerQuality = 1;
    // [Default]
    int32_t Frequency = 44100;
    bool Stereo = true;
    int32_t Bits = 16, PlayBits = 16;
    bool PlayStereo = true;
    // The recording target; FileType None records into the editor buffer.
    TWavFileType FileType = TWavFileType::Riff;
    TWavFileFormat FileFormat = TWavFileFormat::PCM;
    bool ExtensibleFormat = true, EnumFiles = false, SplitFiles = false;
    int32_t SplitFileSeconds = 2700, Priority = 1, PriorityAudio = 2, CPUaudio = 80, Language = 1;
    QString AudioPluginExtension; // at most 7 characters
    // [Path], [Files]
    QString LoadPath, SavePath, RecorderPath, TempPath, PeakPath;
    QString BkImageFile = QStringLiteral("bkws.jpg");
    // [Audio]
    int32_t TimeGrid = 75;
    bool TimeGridQuery = true;
    int32_t VolumeLevelRange = 40, VolumeLevelLEDSize = 2;
    uint8_t DriverMode = 0;
    // [Mixer], [CDBurn], [Playback], [Recorder]
    int32_t MixerDevice = 0, MixerLine = -1, MixerRecorderDevice = 0, MixerRecorderLine = -1;
    int32_t CDBurnTyp = 0;
    int32_t PlaybackDevice = 0, PlaybackBuffer = 1, PlaybackFrequency = 0;
    int32_t RecorderDevice = 0, RecorderBuffer = 5;
    bool RecorderStop = false;
    int32_t RecorderStopTime = 60;
    bool RecorderAutoStop = false;
    int32_t RecorderAutoStopLevel = -50, RecorderAutoStopTime = 30;
    bool RecorderAutoShutDown = false, RecorderPlaybackLoop = false, PreviewPlaybackLoop = false;
    bool RecorderWaveFormDisplay = true, RecorderEnterFileName = true;
    QString RecorderFilter[3];
    // The device names as read; a resolved record (every one ReadCfg fills)
    // stores the names of its devices, one never resolved the names as read.
    QString MixerDeviceStr, MixerRecorderDeviceStr, PlaybackDeviceStr, RecorderDeviceStr;
    bool DevicesResolved = false;
    // [VeltraxAudioCoDec]
    int32_t CodecKbps = 192;
    bool CodecVBR = false, CodecFullRate = false;
    int32_t CodecLowpass = 18000;
    TCfgMP3Encoder MP3Encoder;
    TCfgMP3Extern MP3Extern;
};

// The record as a missing program ini reads on this system.
TCfg DefaultCfg();
// Fills Cfg from the program ini; missing or unparsable keys read as defaults.
// The devices keep their stored numbers (the driver mode its stored value).
void ReadCfg(TCfg &Cfg);
// Writes every key through the write-behind ini file; nothing while
// configuration writes are blocked.
void WriteCfg(const TCfg &Cfg);
void ReadMP3EncoderCfg(TCustomIniFile &Ini, TCfgMP3Encoder &Cfg);
void WriteMP3EncoderCfg(TCustomIniFile &Ini, const TCfgMP3Encoder &Cfg);
void ReadExternMP3EncoderCfg(TCustomIniFile &Ini, TCfgMP3Extern &Cfg);
void WriteExternMP3EncoderCfg(TCustomIniFile &Ini, const TCfgMP3Extern &Cfg);
void ResetExternMP3Encoder(TCfg &Cfg);
// One key of the record on its own, through the record's row: read as
// ReadCfg reads it (validation across keys aside), written as WriteCfg
// writes it; for the bool, int32_t and QString fields, and read for the
// byte ones.
template <class TField> TField ReadCfgKey(TCustomIniFile &Ini, TField TCfg::*Field);
// The same with the default of a companion program that reads the program
// ini with its own (int32_t fields).
template <class TField>
TField ReadCfgKey(TCustomIniFile &Ini, TField TCfg::*Field, std::type_identity_t<TField> Default);
template <class TField> void WriteCfgKey(TCustomIniFile &Ini, const TCfg &Cfg, TField TCfg::*Field);
template <class TField> void DeleteCfgKey(TCustomIniFile &Ini, TField TCfg::*Field);
template <class TField> bool CfgKeyStored(TCustomIniFile &Ini, TField TCfg::*Field);
// A device's number and the name stored beside it.
void WriteCfgDevice(TCustomIniFile &Ini, const TCfg &Cfg, int32_t TCfg::*Device);
int32_t DefaultBkColor();
// True once ReadCfg has run in this process.
bool CfgReadOnce();
