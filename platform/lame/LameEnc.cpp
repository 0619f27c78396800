/*
 * Puts a handle-based chunk interface on top of libmp3lame, whose functions are looked up at run
 * time. Load fills a table of function pointers; beInitStream turns either configuration record
 * into one set of settings, applies them to a new encoder and returns the address of a stream
 * record as the handle. Samples then go through beEncodeChunk, the tail comes from beDeinitStream
 * and the optional info frame from beInfoTag, before beCloseStream frees the stream. Streams and
 * the library object share the table, so the library is unloaded only when the last of them is
 * gone.
 */
#include "platform/lame/LameEnc.h"

#include "platform/core/DynLib.h"

#include <lame/lame.h>

#include <algorithm>

struct TLameEncLibrary::TApi {
    void *Library = nullptr;
    lame_global_flags *(*Init)() = nullptr;
    int (*SetInSampleRate)(lame_global_flags *, int) = nullptr;
    int (*SetNumChannels)(lame_global_flags *, int) = nullptr;
    int (*SetOutSampleRate)(lame_global_flags *, int) = nullptr;
    int (*SetMode)(lame_global_flags *, MPEG_mode) = nullptr;
    int (*SetBrate)(lame_global_flags *, int) = nullptr;
    int (*SetVBR)(lame_global_flags *, vbr_mode) = nullptr;
    int (*SetVBRQ)(lame_global_flags *, int) = nullptr;
    int (*SetVBRMin)(lame_global_flags *, int) = nullptr;
    int (*SetVBRMax)(lame_global_flags *, int) = nullptr;
    int (*SetQuality)(lame_global_flags *, int) = nullptr;
    int (*SetErrorProtection)(lame_global_flags *, int) = nullptr;
    int (*SetOriginal)(lame_global_flags *, int) = nullptr;
    int (*SetCopyright)(lame_global_flags *, int) = nullptr;
    int (*SetExtension)(lame_global_flags *, int) = nullptr;
    int (*SetWriteVbrTag)(lame_global_flags *, int) = nullptr;
    int (*InitParams)(lame_global_flags *) = nullptr;
    int (*GetFrameSize)(const lame_global_flags *) = nullptr;
    int (*EncodeBuffer)(lame_global_flags *, const short[], const short[], int, unsigned char *, int) = nullptr;
    int (*EncodeInterleaved)(lame_global_flags *, short[], int, unsigned char *, int) = nullptr;
    int (*EncodeFlush)(lame_global_flags *, unsigned char *, int) = nullptr;
    size_t (*LameTagFrame)(const lame_global_flags *, unsigned char *, size_t) = nullptr;
    int (*Close)(lame_global_flags *) = nullptr;
    const char *(*Version)() = nullptr;

    // Runs when the last shared pointer to the table goes, also when Load gives up halfway.
    ~TApi() { kls::FreeLibraryHandle(Library); }
};

namespace {

// One encoder; its handle is the address of this record.
struct TStream {
    std::shared_ptr<const TLameEncLibrary::TApi> Api;
    lame_global_flags *Flags = nullptr;
    int Channels = 2;
    // Values in a full chunk, counting each channel: one MP3 frame's samples times Channels.
    uint32_t ChunkSamples = 0;
    uint32_t BufferSize = 0;
};

TStream *streamOf(HBE_STREAM Handle)
{
    // Only 0 is recognised as invalid; any other value must come from beInitStream and not have
    // been closed.
    return Handle ? reinterpret_cast<TStream *>(Handle) : nullptr;
}

// The settings both record types come down to.
struct TSettings {
    int Rate = 0, OutRate = 0, Mode = BE_MP3_MODE_STEREO, Bitrate = 0, MaxBitrate = 0;
    int Preset = LQP_NORMAL_QUALITY, VBRQuality = 4;
    bool VBR = false, CRC = false, Original = false, Copyright = false, Private = false, VBRHeader = false;
};

bool settingsOf(const BE_CONFIG &Config, TSettings &S)
{
    if (Config.ConfigType == BE_CONFIG_MP3) {
        const auto &c = Config.Mp3;
        S.Rate = int(c.SampleRate);
        // This record has no separate rate for the output, so no resampling is asked for.
        S.OutRate = S.Rate;
        S.Mode = c.Mode;
        S.Bitrate = int(c.Bitrate);
        S.CRC = (c.CrcWord & 1) != 0;
        // A CrcWord of 0x4001 turns CRC on and, since 0x4001 >> 12 is 4, gives VBR with quality 4.
        // Quality 0 cannot be chosen through this record, because 0 here means constant bitrate.
        S.VBRQuality = int(c.CrcWord >> 12 & 15);
        S.VBR = S.VBRQuality != 0;
        return true;
    }
    if (Config.ConfigType == BE_CONFIG_LAME) {
        const auto &c = Config.Lame;
        S.Rate = int(c.SampleRate);
        S.OutRate = int(c.ReSampleRate);
        S.Mode = c.Mode;
        S.Bitrate = int(c.Bitrate);
        S.MaxBitrate = int(c.MaxBitrate);
        S.Preset = c.PresetQuality;
        S.VBR = c.EnableVBR;
        S.VBRQuality = c.VBRQuality;
        S.CRC = c.CRC;
        S.Original = c.Original;
        S.Copyright = c.Copyright;
        S.Private = c.Private;
        S.VBRHeader = c.WriteVBRHeader;
        return true;
    }
    return false;
}

// The encoder's quality setting of a preset; -1 keeps its own default.
int qualityOf(int Preset)
{
    // LAME counts quality downwards, 0 being the best and slowest and 9 the worst. The normal
    // preset and unknown values take the default branch.
    switch (Preset) {
    case LQP_LOW_QUALITY:
        return 7;
    case LQP_HIGH_QUALITY:
        return 2;
    case LQP_VERYHIGH_QUALITY:
        return 0;
    default:
        return -1;
    }
}

} // namespace

TLameEncLibrary::TLameEncLibrary(std::shared_ptr<const TApi> Api) : FApi(std::move(Api)) {}

TLameEncLibrary::~TLameEncLibrary() = default;

std::shared_ptr<TLameEncLibrary> TLameEncLibrary::Load(const QString &WindowsName)
{
    auto api = std::make_shared<TApi>();
    api->Library = kls::LoadLibraryByName(WindowsName);
    void *l = api->Library;
    TApi &a = *api;
    // The chain stops at the first missing name, and the early return drops api, which unloads the
    // library. A table that gets past this point has its pointers set, so the other methods call
    // them without checks.
    if (!l || !kls::BindSymbol(l, "lame_init", a.Init) || !kls::BindSymbol(l, "lame_set_in_samplerate", a.SetInSampleRate)
        || !kls::BindSymbol(l, "lame_set_num_channels", a.SetNumChannels)
        || !kls::BindSymbol(l, "lame_set_out_samplerate", a.SetOutSampleRate) || !kls::BindSymbol(l, "lame_set_mode", a.SetMode)
        || !kls::BindSymbol(l, "lame_set_brate", a.SetBrate) || !kls::BindSymbol(l, "lame_set_VBR", a.SetVBR)
        || !kls::BindSymbol(l, "lame_set_VBR_q", a.SetVBRQ) || !kls::BindSymbol(l, "lame_set_VBR_min_bitrate_kbps", a.SetVBRMin)
        || !kls::BindSymbol(l, "lame_set_VBR_max_bitrate_kbps", a.SetVBRMax) || !kls::BindSymbol(l, "lame_set_quality", a.SetQuality)
        || !kls::BindSymbol(l, "lame_set_error_protection", a.SetErrorProtection)
        || !kls::BindSymbol(l, "lame_set_original", a.SetOriginal) || !kls::BindSymbol(l, "lame_set_copyright", a.SetCopyright)
        || !kls::BindSymbol(l, "lame_set_extension", a.SetExtension) || !kls::BindSymbol(l, "lame_set_bWriteVbrTag", a.SetWriteVbrTag)
        || !kls::BindSymbol(l, "lame_init_params", a.InitParams) || !kls::BindSymbol(l, "lame_get_framesize", a.GetFrameSize)
        || !kls::BindSymbol(l, "lame_encode_buffer", a.EncodeBuffer)
        || !kls::BindSymbol(l, "lame_encode_buffer_interleaved", a.EncodeInterleaved)
        || !kls::BindSymbol(l, "lame_encode_flush", a.EncodeFlush)
        || !kls::BindSymbol(l, "lame_get_lametag_frame", a.LameTagFrame) || !kls::BindSymbol(l, "lame_close", a.Close)
        || !kls::BindSymbol(l, "get_lame_version", a.Version))
        return nullptr;
    return std::shared_ptr<TLameEncLibrary>(new TLameEncLibrary(std::move(api)));
}

BE_ERR TLameEncLibrary::beInitStream(const BE_CONFIG *Config, uint32_t *Samples, uint32_t *BufferSize,
                                     HBE_STREAM *Stream)
{
    // Cleared before the checks, so a failed call leaves a handle that the other calls reject.
    if (Stream)
        *Stream = 0;
    TSettings s;
    if (!Config || !Samples || !BufferSize || !Stream)
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    if (!settingsOf(*Config, s))
        return BE_ERR_INVALID_FORMAT;
    const int channels = s.Mode == BE_MP3_MODE_MONO ? 1 : 2;
    // Mode is checked here because it is later cast straight to MPEG_mode, whose values for
    // stereo, joint stereo and mono are also 0, 1 and 3.
    if (s.Rate <= 0 || (s.Mode != BE_MP3_MODE_STEREO && s.Mode != BE_MP3_MODE_JSTEREO && s.Mode != BE_MP3_MODE_MONO))
        return BE_ERR_INVALID_FORMAT_PARAMETERS;

    const TApi &a = *FApi;
    // From here until the stream record owns it, g must be closed on each way out.
    lame_global_flags *g = a.Init();
    if (!g)
        return BE_ERR_NO_MORE_HANDLES;
    a.SetInSampleRate(g, s.Rate);
    a.SetNumChannels(g, channels);
    // The output rate alone decides the MPEG version: MPEG-1 carries 32, 44.1
    // and 48 kHz, MPEG-2 half of them, MPEG-2.5 a quarter.
    a.SetOutSampleRate(g, s.OutRate);
    a.SetMode(g, MPEG_mode(s.Mode));
    if (s.VBR) {
        a.SetVBR(g, vbr_default);
        a.SetVBRQ(g, std::clamp(s.VBRQuality, 0, 9));
        if (s.Bitrate > 0)
            a.SetVBRMin(g, s.Bitrate);
        if (s.MaxBitrate > 0)
            a.SetVBRMax(g, s.MaxBitrate);
    } else {
        a.SetBrate(g, s.Bitrate);
    }
    if (qualityOf(s.Preset) >= 0)
        a.SetQuality(g, qualityOf(s.Preset));
    a.SetErrorProtection(g, s.CRC);
    a.SetOriginal(g, s.Original);
    a.SetCopyright(g, s.Copyright);
    a.SetExtension(g, s.Private);
    a.SetWriteVbrTag(g, s.VBRHeader);
    // lame_init_params has to follow the setters, and the frame size is settled only after it. A
    // refusal is turned into 0 so that both failures share the branch below.
    const int frame = a.InitParams(g) < 0 ? 0 : a.GetFrameSize(g);
    if (frame <= 0) {
        a.Close(g);
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }
    auto *stream = new TStream{FApi, g, channels};
    // For an MPEG-1 stereo frame of 1152 samples per channel this is 2304 values, and the buffer
    // size below becomes (2304 * 5 + 3) / 4 + 7200 = 10080 bytes: 1.25 bytes per value, rounded
    // up, plus 7200.
    stream->ChunkSamples = uint32_t(frame * channels);
    // The encoder's own worst case for the samples of a call.
    stream->BufferSize = (stream->ChunkSamples * 5 + 3) / 4 + 7200;
    *Samples = stream->ChunkSamples;
    *BufferSize = stream->BufferSize;
    *Stream = reinterpret_cast<HBE_STREAM>(stream);
    return BE_ERR_SUCCESSFUL;
}

BE_ERR TLameEncLibrary::beEncodeChunk(HBE_STREAM Stream, uint32_t Samples, const int16_t *Input, uint8_t *Output,
                                      uint32_t *OutBytes)
{
    TStream *s = streamOf(Stream);
    if (!s)
        return BE_ERR_INVALID_HANDLE;
    // A larger chunk is refused because BufferSize was worked out for ChunkSamples at most.
    if (!Input || !Output || !OutBytes || Samples > s->ChunkSamples)
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    *OutBytes = 0;
    const int frames = int(Samples) / s->Channels;
    // Mono input has no interleaving and goes in as both left and right. LAME's interleaved call
    // takes a non-const pointer, hence the cast.
    const int n = s->Channels == 2
                      ? s->Api->EncodeInterleaved(s->Flags, const_cast<short *>(Input), frames, Output, int(s->BufferSize))
                      : s->Api->EncodeBuffer(s->Flags, Input, Input, frames, Output, int(s->BufferSize));
    // LAME returns -1 when the output room is too small. Zero is a success: the encoder may hold
    // samples back until it can put out a frame.
    if (n < 0)
        return n == -1 ? BE_ERR_BUFFER_TOO_SMALL : BE_ERR_INVALID_FORMAT_PARAMETERS;
    *OutBytes = uint32_t(n);
    return BE_ERR_SUCCESSFUL;
}

BE_ERR TLameEncLibrary::beDeinitStream(HBE_STREAM Stream, uint8_t *Output, uint32_t *OutBytes)
{
    TStream *s = streamOf(Stream);
    if (!s)
        return BE_ERR_INVALID_HANDLE;
    if (!Output || !OutBytes)
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    *OutBytes = 0;
    // Flushing gets the remaining bytes out but does not free the encoder, so beInfoTag can still
    // use Flags and beCloseStream is still needed.
    const int n = s->Api->EncodeFlush(s->Flags, Output, int(s->BufferSize));
    if (n < 0)
        return BE_ERR_BUFFER_TOO_SMALL;
    *OutBytes = uint32_t(n);
    return BE_ERR_SUCCESSFUL;
}

BE_ERR TLameEncLibrary::beInfoTag(HBE_STREAM Stream, uint8_t *Output, uint32_t Room, uint32_t *OutBytes)
{
    TStream *s = streamOf(Stream);
    if (!s)
        return BE_ERR_INVALID_HANDLE;
    if (!Output || !OutBytes)
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    *OutBytes = 0;
    const size_t n = s->Api->LameTagFrame(s->Flags, Output, Room);
    // When the frame does not fit, LAME returns the size it needs instead of writing it.
    if (n > Room)
        return BE_ERR_BUFFER_TOO_SMALL;
    *OutBytes = uint32_t(n);
    return BE_ERR_SUCCESSFUL;
}

BE_ERR TLameEncLibrary::beCloseStream(HBE_STREAM Stream)
{
    TStream *s = streamOf(Stream);
    if (!s)
        return BE_ERR_INVALID_HANDLE;
    // The encoder goes first: deleting the record may release the last hold on Api and unload the
    // code that Close runs.
    s->Api->Close(s->Flags);
    delete s;
    return BE_ERR_SUCCESSFUL;
}

QString TLameEncLibrary::beVersion() const
{
    return QString::fromLatin1(FApi->Version());
}
