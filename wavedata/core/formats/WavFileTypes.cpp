#include "wavedata/core/formats/WavFileTypes.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "wavedata/core/formats/KlsPluginManager.h"
#include "wavedata/core/formats/WaveSaveOptions.h"
#include "wavedata/core/formats/WavLoadAVI.h"
#include "wavedata/core/formats/WavLoadKls.h"
#include "wavedata/core/formats/WavLoadKlsAdPcm.h"
#include "wavedata/core/formats/WavLoadKlsPlugin.h"
#include "wavedata/core/formats/WavLoadMP3.h"
#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/formats/WavSaveKls.h"
#include "wavedata/core/formats/WavSaveKlsAdPcm.h"
#include "wavedata/core/formats/WavSaveKlsPlugin.h"
#include "wavedata/core/formats/WavSaveMP3.h"
#include "wavedata/core/formats/WavSaveRiff.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/store/WavTmp.h"
#include "wavedata/core/uac/WavLoadKlsUAC.h"
#include "wavedata/core/uac/WavSaveKlsUAC.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>

namespace {

// Loader when it opens FileName; else the loader is freed and nullptr returned.
template <class T>
T *Opened(T *Loader, const QString &FileName)
{
    if (Loader->Open(FileName))
        return Loader;
    delete Loader;
    return nullptr;
}

// ---------------------------------------------------------------- codec plug-ins
// The one place where the codec plug-in manager joins the choice of loader
// and saver.

// The enabled plug-in registered for Extension; nullptr when none is.
const TKlsPluginManagerInfo *PluginFor(const QString &Extension)
{
    TKlsPluginManager *manager = GetPluginManager();
    return manager->GetInfo(manager->IndexOfExtension(Extension));
}

// Opens FileName with the enabled plug-in registered for Extension: sets
// FileType, FileFormat, TagsSupported, the tags and the source bit rate, and
// returns oaOpened or oaCannotRead; nothing when no plug-in claims Extension.
std::optional<int> OpenWithCodecPlugin(QObject *Owner, const QString &Extension, const QString &FileName, TWav &Wav,
                                       TWavLoad *&Loader)
{
    const TKlsPluginManagerInfo *info = PluginFor(Extension);
    if (!info)
        return std::nullopt;
    Wav.FileType = info->FileType;
    Wav.FileFormat = TWavFileFormat::PCM;
    TWavLoadKlsPlugin *plugin = Opened(info->CreateLoader(Owner), FileName);
    if (!plugin)
        return oaCannotRead;
    Wav.TagsSupported = info->FlagSongInfo;
    Wav.ID3v1->Assign(plugin->ID3v1());
    Wav.ID3v2->Assign(plugin->ID3v2());
    Wav.SourceBitRate = plugin->BitRate();
    Wav.SourceVBR = plugin->VBR() ? 4 : 0;
    Loader = plugin;
    return oaOpened;
}

// The tags of FileName as the plug-in for Extension reads them (the result as
// ReadFileTags gives it); nothing when no plug-in claims Extension.
std::optional<bool> ReadCodecPluginTags(QObject *Owner, const QString &Extension, const QString &FileName,
                                        TMP3ID3v1 &ID3v1, TMP3ID3v2 &ID3v2)
{
    const TKlsPluginManagerInfo *info = PluginFor(Extension);
    if (!info)
        return std::nullopt;
    std::unique_ptr<TWavLoadKlsPlugin> plugin(Opened(info->CreateLoader(Owner), FileName));
    if (!plugin)
        return false;
    ID3v1.Assign(plugin->ID3v1());
    ID3v2.Assign(plugin->ID3v2());
    ID3v1.SetEnabled(plugin->ID3v1()->Enabled() && !plugin->ID3v1()->IsEmpty());
    ID3v2.SetEnabled(plugin->ID3v2()->Enabled() && plugin->ID3v2()->FrameCount() > 0);
    return ID3v1.Enabled() || ID3v2.Enabled();
}

// The saver of the enabled plug-in with FileType, holding copies of the
// document's tags with "Klarisonic" as their encoder; nullptr when none has it.
TWavSave *CreateCodecPluginSaver(QObject *Owner, TWavFileType FileType, const TWav *Wav)
{
    TKlsPluginManager *manager = GetPluginManager();
    const TKlsPluginManagerInfo *info = manager->GetInfo(manager->IndexOfFileType(FileType));
    if (!info)
        return nullptr;
    TWavSaveKlsPlugin *saver = info->CreateSaver(Owner);
    if (Wav) {
        saver->ID3v1()->Assign(Wav->ID3v1.get());
        saver->ID3v2()->Assign(Wav->ID3v2.get());
    }
    return saver;
}

// ---------------------------------------------------------------- loaders

// Opens FileName with the loaders of one file type and sets what the loader
// decides: FileFormat, Float, tags and the source bit rate. Returns oaOpened,
// oaCannotRead or oaUnsupportedWav; a loader that did not open is freed.
using TOpener = int (*)(QObject *Owner, const QString &FileName, TWav &Wav, TWavLoad *&Loader);

// Tried in order: integer PCM, IEEE float, then whatever the compression
// layer decodes.
int OpenRiff(QObject *Owner, const QString &FileName, TWav &Wav, TWavLoad *&Loader)
{
    if ((Loader = Opened(new TWavLoadRiffPCM(Owner), FileName)))
        return oaOpened;
    if ((Loader = Opened(new TWavLoadRiffFloat(Owner), FileName))) {
        Wav.FileFormat = Loader->FormatType();
        Wav.Float = true;
        return oaOpened;
    }
    auto *acm = new TWavLoadRiffCodec(Owner);
    if (acm->Open(FileName)) {
        Wav.FileFormat = acm->FormatType();
        Loader = acm;
        return oaOpened;
    }
    // The format record as read tells an extensible file of a foreign
    // sub-format from one that is simply damaged.
    const WAVEFORMATEXTENSIBLE &fmt = acm->GetWaveFormatExtensible();
    const bool foreign = fmt.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && !(fmt.SubFormat == KSDATAFORMAT_SUBTYPE_PCM)
                         && !(fmt.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
    delete acm;
    return foreign ? oaUnsupportedWav : oaCannotRead;
}

void CopyTags(TWav &Wav, const TWavLoadKls &From)
{
    Wav.ID3v1->Assign(From.ID3v1());
    Wav.ID3v2->Assign(From.ID3v2());
}

// The PCM reader reads the header of any payload; ADPCM and UAC payloads are
// reopened with their own reader.
int OpenKls(QObject *Owner, const QString &FileName, TWav &Wav, TWavLoad *&Loader)
{
    TWavLoadKls *kls = Opened(new TWavLoadKlsPcm(Owner), FileName);
    if (!kls)
        return oaCannotRead;
    Wav.TagsSupported = true;
    const TWavFileFormat format = kls->FormatType();
    if (format != TWavFileFormat::PCM) {
        delete kls;
        if (format == TWavFileFormat::ADPCM)
            kls = Opened(new TWavLoadKlsAdPcm(Owner), FileName);
        else if (format == TWavFileFormat::UAC)
            kls = Opened(new TWavLoadKlsUAC(Owner), FileName);
        else
            return oaCannotRead; // a payload no reader knows would play as noise
        if (!kls)
            return oaCannotRead;
    }
    Wav.FileFormat = format;
    CopyTags(Wav, *kls);
    if (auto *uac = dynamic_cast<TWavLoadKlsUAC *>(kls)) {
        Wav.SourceBitRate = uac->Bitrate();
        Wav.SourceVBR = uac->VBR() ? 4 : 0;
    }
    Loader = kls;
    return oaOpened;
}

// MPEG audio through the decoder library, with the tags the file carries.
int OpenMp3(QObject *Owner, const QString &FileName, TWav &Wav, TWavLoad *&Loader)
{
    auto *mp3 = Opened(new TWavLoadMP3(Owner), FileName);
    if (!mp3)
        return oaCannotRead;
    Wav.TagsSupported = true;
    Wav.ID3v1->Assign(mp3->ID3v1());
    Wav.ID3v2->Assign(mp3->ID3v2());
    Wav.SourceBitRate = mp3->Bitrate();
    Wav.SourceVBR = mp3->VBR() ? 4 : 0;
    Loader = mp3;
    return oaOpened;
}

int OpenAvi(QObject *Owner, const QString &FileName, TWav &, TWavLoad *&Loader)
{
    Loader = Opened(new TWavLoadAVI(Owner), FileName);
    return Loader ? oaOpened : oaCannotRead;
}

struct TFileTypeEntry {
    const char *Extension; // upper case, without the dot
    TWavFileType FileType;
    TWavFileFormat FileFormat;
    bool PluginsFirst; // an enabled codec plug-in for the extension takes it
    bool Id3Tags;      // the file carries ID3 tags where the tag classes find them
    TOpener Open;
};

// Every extension opened without a codec plug-in. Others go to the plug-in
// registered for them.
constexpr TFileTypeEntry FileTypes[] = {
    {"WAV", TWavFileType::Riff, TWavFileFormat::PCM, false, false, OpenRiff},
    {"KLS", TWavFileType::Kls, TWavFileFormat::PCM, false, true, OpenKls},
    {"MP3", TWavFileType::MP3, TWavFileFormat::MP3, false, true, OpenMp3},
    {"MP2", TWavFileType::MP3, TWavFileFormat::MP3, true, true, OpenMp3},
    {"MP1", TWavFileType::MP3, TWavFileFormat::MP3, true, true, OpenMp3},
    {"AVI", TWavFileType::AVI, TWavFileFormat::PCM, false, false, OpenAvi},
};

// The extension as the table holds it: upper case, at most six characters.
QString ExtensionOf(const QString &FileName)
{
    return QFileInfo(FileName).suffix().toUpper().left(6);
}

const TFileTypeEntry *EntryFor(const QString &Extension)
{
    for (const TFileTypeEntry &e : FileTypes)
        if (Extension == QLatin1String(e.Extension))
            return &e;
    return nullptr;
}

// The record as it stands before a loader is tried.
void ResetForLoading(TWav &Wav)
{
    Wav.SourceBitRate = 0;
    Wav.SourceVBR = 0;
    if (!Wav.ID3v1)
        Wav.ID3v1 = std::make_unique<TMP3ID3v1>();
    if (!Wav.ID3v2)
        Wav.ID3v2 = std::make_unique<TMP3ID3v2>();
    Wav.ID3v1->Clear();
    Wav.ID3v1->SetEnabled(false);
    Wav.ID3v2->Clear();
    Wav.ID3v2->SetEnabled(false);
    Wav.TagsSupported = false;
    Wav.TagsModified = false;
    Wav.Modified = false;
    Wav.FileName.clear();
    Wav.Position = 0;
    Wav.NumSamples = 0;
    Wav.FileType = TWavFileType::Riff;
    Wav.FileFormat = TWavFileFormat::PCM;
    Wav.Float = false;
}

} // namespace

int OpenAudioFileByExtension(QObject *Owner, const QString &FileName, TWav &Wav, TWavLoad *&Loader)
{
    const QFileInfo info(FileName);
    if (FileName.isEmpty() || !info.exists())
        return oaNotFound;
    delete Loader;
    Loader = nullptr;
    ResetForLoading(Wav);

    const QString ext = ExtensionOf(FileName);
    const TFileTypeEntry *entry = EntryFor(ext);
    int result = oaCannotRead;
    std::optional<int> byPlugin;
    if (!entry || entry->PluginsFirst)
        byPlugin = OpenWithCodecPlugin(Owner, ext, FileName, Wav, Loader);
    if (byPlugin) {
        result = *byPlugin;
    } else if (entry) {
        Wav.FileType = entry->FileType;
        Wav.FileFormat = entry->FileFormat;
        result = entry->Open(Owner, FileName, Wav, Loader);
    }

    if (result != oaOpened || !Loader) {
        delete Loader;
        Loader = nullptr;
        return result == oaOpened ? oaCannotRead : result;
    }
    Wav.FileName = FileName;
    Wav.Frequency = Loader->Frequency();
    Wav.BitsPerSample = Loader->BitsPerSample();
    Wav.Stereo = Loader->Stereo();
    // The store addresses frames with 32 bits.
    Wav.NumSamples = int32_t(std::min<int64_t>(Loader->NumSamples(), INT32_MAX));
    Wav.Position = 0;
    Wav.FileSize = info.size();
    return oaOpened;
}

bool ReadFileTags(QObject *Owner, const QString &FileName, TMP3ID3v1 &ID3v1, TMP3ID3v2 &ID3v2)
{
    ID3v1.Clear();
    ID3v1.SetEnabled(false);
    ID3v2.Clear();
    ID3v2.SetEnabled(false);
    const QString ext = ExtensionOf(FileName);
    const TFileTypeEntry *entry = EntryFor(ext);
    if (entry && entry->Id3Tags) {
        ID3v1.SetEnabled(ID3v1.LoadFromFile(FileName));
        ID3v2.SetEnabled(ID3v2.LoadFromFile(FileName));
        return ID3v1.Enabled() || ID3v2.Enabled();
    }
    return ReadCodecPluginTags(Owner, ext, FileName, ID3v1, ID3v2).value_or(false);
}

namespace {

// ---------------------------------------------------------------- savers

// The document's tags into the saver's; a song with tags but no encoder
// named gets EncodedBy.
template <class TSaver> void CopyDocumentTags(TSaver &Saver, const TWav *Wav, const QString &EncodedBy)
{
    if (!Wav)
        return;
    Saver.ID3v1()->Assign(Wav->ID3v1.get());
    Saver.ID3v2()->Assign(Wav->ID3v2.get());
    if (Wav->ID3v2 && Wav->ID3v2->Enabled() && !Wav->ID3v2->IsEmpty() && Saver.ID3v2()->EncodedBy().isEmpty())
        Saver.ID3v2()->SetEncodedBy(EncodedBy);
}

TWavSave *CreateKlsSaver(QObject *Owner, TWavFileFormat FileFormat, bool Stereo, const TCfg &Cfg, const TWav *Wav)
{
    TWavSaveKls *saver = nullptr;
    if (FileFormat == TWavFileFormat::PCM) {
        saver = new TWavSaveKlsPcm(Owner);
    } else if (FileFormat == TWavFileFormat::ADPCM) {
        saver = new TWavSaveKlsAdPcm(Owner);
    } else if (FileFormat == TWavFileFormat::UAC) {
        auto *uac = new TWavSaveKlsUAC(Owner);
        // The rate is set for two channels; one channel needs half.
        uac->SetkBitrate(Stereo ? Cfg.CodecKbps : Cfg.CodecKbps / 2);
        uac->SetLowpassFilter(Cfg.CodecLowpass);
        uac->SetVBR(Cfg.CodecVBR);
        uac->SetFullRate(Cfg.CodecFullRate);
        saver = uac;
    } else {
        return nullptr;
    }
    CopyDocumentTags(*saver, Wav, QStringLiteral("Klarisonic"));
    return saver;
}

// The encoder library's saver with the dialog's MP3 settings, else those of
// the settings record, whose rate is meant for two channels.
TWavSave *CreateMp3Saver(QObject *Owner, bool Stereo, const TCfg &Cfg, const TWav *Wav, const TWaveSaveOptions *Options)
{
    const bool chosen = Options && Options->UseMp3;
    const TCfgMP3Encoder &m = chosen ? Options->Mp3 : Cfg.MP3Encoder;
    auto *saver = new TWavSaveMP3(Owner);
    saver->ApplySettings(m);
    saver->SetBitrate(chosen || Stereo ? m.kbps : m.kbps / 2);
    CopyDocumentTags(*saver, Wav, QStringLiteral("LAME"));
    return saver;
}

bool IsFloatFormat(const WAVEFORMATEXTENSIBLE &Format)
{
    return Format.Format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT
           || (Format.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && Format.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
}

// Float, compressed or integer PCM. Sets TakesPcmChoice for the savers that
// take their format from the dialog's PCM choice.
TWavSave *CreateRiffSaver(QObject *Owner, TWavFileFormat FileFormat, int32_t SourceRate, const TWav *Wav,
                          const TWaveSaveOptions *Options, bool &TakesPcmChoice)
{
    const bool pcmChoice = Options && Options->UsePcmFormat;
    bool useFloat = FileFormat == TWavFileFormat::Float;
    if (pcmChoice)
        useFloat = useFloat || IsFloatFormat(Options->PcmFormat);
    else
        useFloat = useFloat || (FileFormat == TWavFileFormat::Extensible && Wav && Wav->Float);
    TakesPcmChoice = true;
    if (useFloat)
        return new TWavSaveRiffFloat(Owner);
    if (Options && Options->UseCodec && Options->AcmFormat.Ex.wFormatTag != 0) {
        TakesPcmChoice = false;
        auto *acm = new TWavSaveRiffCodec(Owner);
        acm->SetCodecFormat(SourceRate, &Options->AcmFormat.Ex);
        return acm;
    }
    return new TWavSaveRiffPcm(Owner);
}

} // namespace

TWavSave *CreateWaveSaver(QObject *Owner,
        TWavFileType FileType, TWavFileFormat FileFormat, bool Force16Bits, const TCfg &Cfg,
                          const TWav *Wav, TWaveSaveOptions *Options)
{
    const bool stereo = Wav ? Wav->Stereo : Cfg.Stereo;
    const int32_t frequency = Wav ? Wav->Frequency : Cfg.Frequency;
    if (Options) {
        Options->Resample = false;
        Options->SourceRate = frequency;
        Options->TargetRate = frequency;
    }

    TWavSave *saver = nullptr;
    bool takesPcmChoice = false;
    if (FileType == TWavFileType::Kls) {
        saver = CreateKlsSaver(Owner, FileFormat, stereo, Cfg, Wav);
    } else if (FileType == TWavFileType::MP3) {
        saver = CreateMp3Saver(Owner, stereo, Cfg, Wav, Options);
    } else if (FileType == TWavFileType::MP3Extern) {
        // The outside encoder converts this file afterwards.
        saver = new TWavSaveRiffPcm(Owner);
        takesPcmChoice = true;
    } else if (IsPluginFileType(FileType)) {
        saver = CreateCodecPluginSaver(Owner, FileType, Wav);
    } else {
        saver = CreateRiffSaver(Owner, FileFormat, frequency, Wav, Options, takesPcmChoice);
    }
    if (!saver)
        return nullptr;

    if (takesPcmChoice && Options && Options->UsePcmFormat) {
        const WAVEFORMATEX &f = Options->PcmFormat.Format;
        saver->SetFrequency(int32_t(f.nSamplesPerSec));
        saver->SetStereo(f.nChannels > 1);
        saver->SetBitsPerSample(f.wBitsPerSample < 8 ? 16 : f.wBitsPerSample);
        saver->SetExtensible(f.wFormatTag == WAVE_FORMAT_EXTENSIBLE);
        Options->Resample = frequency != saver->Frequency();
        Options->TargetRate = saver->Frequency();
    } else {
        int32_t bits = Wav ? Wav->BitsPerSample : Cfg.Bits;
        if (bits < 8)
            bits = 16;
        if (Force16Bits && bits < 16)
            bits = 16;
        saver->SetExtensible(Cfg.ExtensibleFormat || FileFormat == TWavFileFormat::Extensible);
        saver->SetFrequency(frequency);
        saver->SetStereo(stereo);
        saver->SetBitsPerSample(bits);
    }
    saver->SetWriteCache(Cfg.WriteCache);
    return saver;
}
