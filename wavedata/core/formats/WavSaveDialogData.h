#pragma once
// The save dialog's choices as records: the PCM page's 40-byte format, the
// compression page's format with its details and driver, and the MP3 page's
// nine encoder settings. The save command fills them before the dialog runs
// and, after a confirmed dialog, turns the chosen filter and the records into
// a file type, a format type and the savers' options (TakeSaveDialogChoice).

#include "foundation/core/config/WavFileKind.h"
#include "platform/compression/Compression.h"
#include "wavedata/core/formats/WavSaveMP3Quality.h"

#include <cstdint>

struct TCfgMP3Encoder;
struct TWaveSaveOptions;

// A PCM or float format: Channels channels of Bits in whole bytes. The
// extensible form (tag $FFFE, cbSize 22, every bit valid, channel mask 1 for
// mono, 3 for stereo, else all set) only above 16 bits; float only at 32
// bits. Everything the form does not use is zero.
WAVEFORMATEXTENSIBLE MakeSaveFormat(int32_t Rate, int32_t Bits, bool Float, bool Extensible, int Channels);

class TWavSaveDialogPCMData {
public:
    TWavSaveDialogPCMData() { Clear(); }

    WAVEFORMATEXTENSIBLE Format;

    // 44100 Hz, 16 bits, stereo, PCM.
    void Clear();
    // Copies Source's format; nullptr: Clear.
    void Assign(const TWavSaveDialogPCMData *Source);
    void SetWaveFormat(const WAVEFORMATEXTENSIBLE &Value) { Format = Value; }
    void SetFormat(int32_t Rate, int32_t Bits, bool Float, bool Extensible, bool Stereo);
};

class TWavSaveDialogCodecData {
public:
    TWavSaveDialogCodecData() { Clear(); }
    TWavSaveDialogCodecData(const TWavSaveDialogCodecData &Other) { *this = Other; }
    TWavSaveDialogCodecData &operator=(const TWavSaveDialogCodecData &Other);

    COMPRESSIONDRIVERDETAILS DriverDetails;
    // pwfx always points at Format.
    COMPRESSIONFORMATDETAILS FormatDetails;
    // Tag 0: no format chosen.
    TWaveFormatRecord Format;

    // All zero.
    void Clear();
    // SetWaveFormat of Source's format; nullptr: Clear.
    void Assign(const TWavSaveDialogCodecData *Source);
    // Takes Value (18 + cbSize bytes, cut to the record) with its details
    // and the details of the first driver that offers it. A format no driver
    // knows keeps zero details and no driver.
    void SetWaveFormat(const WAVEFORMATEX *Value);
};

class TWavSaveDialogMP3Data {
public:
    int32_t Bitrate = 128;        // kbps
    bool VBR = false;
    int32_t VBRQuality = 4;       // 0 best .. 9
    int32_t VBRMaxBitrate = 320;  // kbps
    bool CRC = false;
    bool JointStereo = false;
    int32_t Resample = 0;         // Hz
    bool AutoResample = false;
    uint8_t Quality = uint8_t(TWavSaveMP3Quality::mp3NormalQuality);

    // The first five settings back to their defaults; the others stay.
    void Clear();
    // Copies all nine settings; nullptr: Clear.
    void Assign(const TWavSaveDialogMP3Data *Source);
    // Above 48000 Hz the encoder must resample: on, to 48000 Hz unless a
    // lower rate was chosen.
    void FitSourceRate(int32_t Rate);
};

// The [MP3Encoder] settings into the record, and back; the latter tells
// whether any setting changed.
void GetMP3Settings(const TCfgMP3Encoder &Cfg, TWavSaveDialogMP3Data &Data);
bool PutMP3Settings(const TWavSaveDialogMP3Data &Data, TCfgMP3Encoder &Cfg);

// The save dialog's filters, counted from 1, and what each writes.
enum TWavSaveFilter : int {
    sfRiffPcm = 1,    // RIFF WAV, PCM or float from the PCM page
    sfRiffAcm = 2,    // RIFF WAV through the compression page's format
    sfMP3 = 3,        // MP3 through the encoder library, the MP3 page
    sfMP3Extern = 4,  // MP3 through the outside encoder
    sfKlsUac = 5,
    sfKlsAdpcm = 6,
    sfKlsPcm = 7,
    sfFirstPlugin = 8 // codec plug-ins from here on
};

// The filter the dialog starts with for a document of FileType and
// FileFormat. PluginFilterIndex is the save filter of the plug-in of a
// plug-in type (-1: it has none).
int SaveFilterIndexOf(TWavFileType FileType, TWavFileFormat FileFormat, bool ExternMP3Default, int PluginFilterIndex);

struct TWavSaveTarget {
    TWavFileType FileType = TWavFileType::None;
    TWavFileFormat FileFormat = TWavFileFormat::None; // None: no compression format was chosen
};

// The file type and format the chosen filter stands for, and the options it
// fills from the records. PluginFileType is the file type of the plug-in at a
// plug-in filter (None: no plug-in has it). Options' choice flags are cleared first; a flag
// is set for the PCM filter, the compression filter with a format, and MP3.
TWavSaveTarget TakeSaveDialogChoice(int FilterIndex, TWavFileType PluginFileType, const TWavSaveDialogPCMData &PCM,
                                    const TWavSaveDialogCodecData &ACM, const TWavSaveDialogMP3Data &MP3,
                                    TWaveSaveOptions &Options);
