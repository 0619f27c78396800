/*
 * Builds wave formats, keeps the choices of the save dialog's pages and translates between them,
 * the stored settings and the savers' options. Before the dialog, SaveFilterIndexOf turns a
 * document's type into a starting filter and GetMP3Settings loads the encoder page; afterwards
 * TakeSaveDialogChoice goes the other way, from the filter to a type, a format and filled options.
 * The compression record holds a pointer into itself, so each path that fills or copies it has to
 * aim that pointer at its own format again.
 */
#include "wavedata/core/formats/WavSaveDialogData.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "wavedata/core/formats/CodecObjects.h"
#include "wavedata/core/formats/WaveSaveOptions.h"

#include <algorithm>
#include <cstring>

WAVEFORMATEXTENSIBLE MakeSaveFormat(int32_t Rate, int32_t Bits, bool Float, bool Extensible, int Channels)
{
    WAVEFORMATEXTENSIBLE f;
    std::memset(&f, 0, sizeof(f));
    const int bytes = Bits / 8;
    f.Format.nChannels = uint16_t(Channels);
    f.Format.nSamplesPerSec = uint32_t(Rate);
    f.Format.wBitsPerSample = uint16_t(Bits);
    // The rate and block size follow from whole bytes per sample: 44100 Hz, 24 bits, stereo gives
    // 44100 * 2 * 3 = 264600 bytes per second and a block of 6 bytes.
    f.Format.nAvgBytesPerSec = uint32_t(Rate) * uint32_t(Channels) * uint32_t(bytes);
    f.Format.nBlockAlign = uint16_t(Channels * bytes);
    const bool isFloat = Float && Bits == 32;
    // At 16 bits or fewer the Extensible request is ignored and the plain form is written, whose
    // cbSize stays 0 from the memset.
    if (Extensible && Bits > 16) {
        f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        f.Format.cbSize = 22;
        f.wValidBitsPerSample = uint16_t(Bits);
        f.dwChannelMask = Channels == 1 ? 1 : Channels == 2 ? 3 : 0xFFFFFFFF;
        f.SubFormat = isFloat ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
    } else {
        f.Format.wFormatTag = isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    }
    return f;
}

// ---------------------------------------------------------------- PCM

void TWavSaveDialogPCMData::Clear()
{
    SetFormat(44100, 16, false, false, true);
}

void TWavSaveDialogPCMData::Assign(const TWavSaveDialogPCMData *Source)
{
    if (Source)
        Format = Source->Format;
    else
        Clear();
}

void TWavSaveDialogPCMData::SetFormat(int32_t Rate, int32_t Bits, bool Float, bool Extensible, bool Stereo)
{
    Format = MakeSaveFormat(Rate, Bits, Float, Extensible, Stereo ? 2 : 1);
}

// ---------------------------------------------------------------- compression

TWavSaveDialogCodecData &TWavSaveDialogCodecData::operator=(const TWavSaveDialogCodecData &Other)
{
    DriverDetails = Other.DriverDetails;
    FormatDetails = Other.FormatDetails;
    Format = Other.Format;
    // The copied pointer still refers to the format inside Other and would dangle once Other is
    // gone, so it is moved to this object's own copy.
    FormatDetails.pwfx = &Format.Ex;
    return *this;
}

void TWavSaveDialogCodecData::Clear()
{
    std::memset(&DriverDetails, 0, sizeof(DriverDetails));
    std::memset(&FormatDetails, 0, sizeof(FormatDetails));
    Format.Clear();
    FormatDetails.pwfx = &Format.Ex;
}

void TWavSaveDialogCodecData::Assign(const TWavSaveDialogCodecData *Source)
{
    if (Source)
        SetWaveFormat(&Source->Format.Ex);
    else
        Clear();
}

void TWavSaveDialogCodecData::SetWaveFormat(const WAVEFORMATEX *Value)
{
    // Value may be our own format: take it before clearing.
    TWaveFormatRecord given;
    given.Assign(Value);
    Clear();
    Format = given;

    COMPRESSIONFORMATDETAILS details{};
    // The query works on a local record, so a failed lookup leaves the zero details set by Clear,
    // with the format itself kept. The size passed is that of the whole record, not just of the
    // part in use.
    details.cbStruct = sizeof(COMPRESSIONFORMATDETAILS);
    details.dwFormatTag = Format.Ex.wFormatTag;
    details.pwfx = &Format.Ex;
    details.cbwfx = WAVEFORMAT_RECORD_SIZE;
    if (CompressionFormatDetails(nullptr, &details, COMPRESSION_FORMATDETAILSF_FORMAT) != COMPRESSION_OK)
        return;
    FormatDetails = details;
    FormatDetails.pwfx = &Format.Ex;

    TCodecDriverList drivers;
    drivers.Enumerate();
    for (int d = 0; d < drivers.Count(); ++d) {
        const TCodecFormatList *formats = drivers.Items(d)->Formats();
        for (int i = 0; i < formats->Count(); ++i) {
            const TCodecFormat *f = formats->Items(i);
            const int n = std::min(Format.Length(), CodecFormatStoredLength(f->Format().Ex));
            // Only the length both formats share is compared, so trailing bytes that one of them
            // lacks do not prevent a match. The separate check of the first 4 bytes, the format
            // tag and the channel count, holds even if that shared length is shorter; a length of
            // 0 would otherwise match everything.
            if (std::memcmp(f->Format().Bytes, Format.Bytes, 4) == 0
                && std::memcmp(f->Format().Bytes, Format.Bytes, size_t(n)) == 0) {
                // The first match in driver order wins. The details are copied because the driver
                // list ends with this call. Without a match the driver details stay zero while the
                // format details found above remain.
                DriverDetails = drivers.Items(d)->Details();
                return;
            }
        }
    }
}

// ---------------------------------------------------------------- MP3

void TWavSaveDialogMP3Data::Clear()
{
    Bitrate = 128;
    VBR = false;
    VBRQuality = 4;
    VBRMaxBitrate = 320;
    CRC = false;
}

void TWavSaveDialogMP3Data::Assign(const TWavSaveDialogMP3Data *Source)
{
    if (Source)
        *this = *Source;
    else
        Clear();
}

// A source at 96000 Hz with Resample at 44100 keeps 44100, while 0 or 88200 becomes 48000. At
// 48000 Hz or below nothing is touched, not even an AutoResample set by an earlier call.
void TWavSaveDialogMP3Data::FitSourceRate(int32_t Rate)
{
    if (Rate <= 48000)
        return;
    AutoResample = true;
    if (Resample == 0 || Resample > 48000)
        Resample = 48000;
}

void GetMP3Settings(const TCfgMP3Encoder &Cfg, TWavSaveDialogMP3Data &Data)
{
    Data.Bitrate = Cfg.kbps;
    Data.CRC = Cfg.CRC;
    Data.VBR = Cfg.VBR;
    Data.VBRQuality = Cfg.VBRQuality;
    Data.VBRMaxBitrate = Cfg.VBRMaxkbps;
    Data.JointStereo = Cfg.JointStereo;
    Data.AutoResample = Cfg.AutoFrequency;
    Data.Resample = Cfg.ResampleFrequency;
    Data.Quality = Cfg.Quality;
}

bool PutMP3Settings(const TWavSaveDialogMP3Data &Data, TCfgMP3Encoder &Cfg)
{
    // Starting from a copy of Cfg keeps whatever it holds beyond these nine settings. The
    // comparison has to run before Cfg is overwritten, or it would find no change.
    TCfgMP3Encoder next = Cfg;
    next.kbps = Data.Bitrate;
    next.CRC = Data.CRC;
    next.VBR = Data.VBR;
    next.VBRQuality = Data.VBRQuality;
    next.VBRMaxkbps = Data.VBRMaxBitrate;
    next.JointStereo = Data.JointStereo;
    next.AutoFrequency = Data.AutoResample;
    next.ResampleFrequency = Data.Resample;
    next.Quality = Data.Quality;
    const bool changed = next.kbps != Cfg.kbps || next.CRC != Cfg.CRC || next.VBR != Cfg.VBR
                         || next.VBRQuality != Cfg.VBRQuality || next.VBRMaxkbps != Cfg.VBRMaxkbps
                         || next.JointStereo != Cfg.JointStereo || next.AutoFrequency != Cfg.AutoFrequency
                         || next.ResampleFrequency != Cfg.ResampleFrequency || next.Quality != Cfg.Quality;
    Cfg = next;
    return changed;
}

// ---------------------------------------------------------------- filters

int SaveFilterIndexOf(TWavFileType FileType, TWavFileFormat FileFormat, bool ExternMP3Default, int PluginFilterIndex)
{
    switch (FileType) {
    case TWavFileType::Riff:
        // Any RIFF format other than these three counts as a compressed one, including None.
        return FileFormat == TWavFileFormat::PCM || FileFormat == TWavFileFormat::Float
                       || FileFormat == TWavFileFormat::Extensible
                   ? sfRiffPcm
                   : sfRiffAcm;
    case TWavFileType::Kls:
        // Formats other than UAC and ADPCM fall back to PCM, so a Kls document marked Float starts
        // at sfKlsPcm.
        return FileFormat == TWavFileFormat::UAC     ? sfKlsUac
               : FileFormat == TWavFileFormat::ADPCM ? sfKlsAdpcm
                                                     : sfKlsPcm;
    case TWavFileType::MP3:
        return ExternMP3Default ? sfMP3Extern : sfMP3;
    case TWavFileType::MP3Extern:
        return sfMP3Extern;
    default:
        if (!IsPluginFileType(FileType))
            return sfRiffPcm;
        // Filters count from 1, so -1 or 0 means the plug-in cannot save and the dialog starts at
        // RIFF PCM.
        return PluginFilterIndex > 0 ? PluginFilterIndex : sfRiffPcm;
    }
}

TWavSaveTarget TakeSaveDialogChoice(int FilterIndex, TWavFileType PluginFileType, const TWavSaveDialogPCMData &PCM,
                                    const TWavSaveDialogCodecData &ACM, const TWavSaveDialogMP3Data &MP3,
                                    TWaveSaveOptions &Options)
{
    // Options may still hold the flags of an earlier save. Filters that set no flag below, such as
    // the Kls ones, rely on this reset.
    Options.UsePcmFormat = Options.UseCodec = Options.UseMp3 = false;
    TWavSaveTarget t;
    switch (FilterIndex) {
    case sfRiffPcm:
        t = {TWavFileType::Riff, TWavFileFormat::PCM};
        Options.PcmFormat = PCM.Format;
        if (Options.PcmFormat.Format.wBitsPerSample < 8)
            Options.PcmFormat.Format.wBitsPerSample = 16;
        Options.UsePcmFormat = true;
        break;
    case sfRiffAcm:
        t = {TWavFileType::Riff, FileFormatFromNumber(ACM.Format.Ex.wFormatTag)};
        Options.AcmFormat = ACM.Format;
        // With no compression format chosen the target's format is None and the flag stays off,
        // although the record has been copied.
        Options.UseCodec = t.FileFormat != TWavFileFormat::None;
        break;
    case sfMP3:
        t = {TWavFileType::MP3, TWavFileFormat::MP3};
        PutMP3Settings(MP3, Options.Mp3);
        Options.UseMp3 = true;
        break;
    case sfMP3Extern:
        t = {TWavFileType::MP3Extern, TWavFileFormat::MP3};
        break;
    case sfKlsUac:
        t = {TWavFileType::Kls, TWavFileFormat::UAC};
        break;
    case sfKlsAdpcm:
        t = {TWavFileType::Kls, TWavFileFormat::ADPCM};
        break;
    case sfKlsPcm:
        t = {TWavFileType::Kls, TWavFileFormat::PCM};
        break;
    default:
        // Reached by the plug-in filters and by any unknown index. A type that is not a plug-in
        // type becomes RIFF PCM, with no option flag set.
        t = {IsPluginFileType(PluginFileType) ? PluginFileType : TWavFileType::Riff, TWavFileFormat::PCM};
        break;
    }
    return t;
}
