/*
 * Decodes single MP3 frames to 16-bit PCM through libmpg123, whose functions are looked up at run
 * time. After Load and mp3decInit, mp3decOpen sets up a decoder in feed mode and returns the
 * address of its record as the handle; mp3decProcess then takes one whole frame at a time until
 * mp3decClose. Each record shares the function table, which keeps the library loaded for as long
 * as a stream is open. mp3decInfo reads a header word on its own and needs no stream.
 */
#include "platform/mpg123/Mp3Dec.h"

#include "platform/core/DynLib.h"
#include "platform/mpg123/Mp3Header.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>

// The library's functions by their exported names (the header renames some
// of them with macros, which a lookup by name must not follow).
struct TMp3DecLibrary::TApi {
    void *Library = nullptr;
    int (*Init)() = nullptr;
    mpg123_handle *(*New)(const char *, int *) = nullptr;
    void (*Delete)(mpg123_handle *) = nullptr;
    int (*Param)(mpg123_handle *, int, long, double) = nullptr;
    int (*FormatNone)(mpg123_handle *) = nullptr;
    int (*Format)(mpg123_handle *, long, int, int) = nullptr;
    int (*OpenFeed)(mpg123_handle *) = nullptr;
    int (*Feed)(mpg123_handle *, const unsigned char *, size_t) = nullptr;
    int (*DecodeFrame)(mpg123_handle *, off_t *, unsigned char **, size_t *) = nullptr;

    ~TApi() { kls::FreeLibraryHandle(Library); }
};

namespace {

// One open stream; its handle is the address of this record.
struct TDecoder {
    std::shared_ptr<const TMp3DecLibrary::TApi> Api;
    mpg123_handle *Handle = nullptr;
};

TDecoder *decoderOf(TMp3DecHandle Handle)
{
    // 0, which mp3decOpen returns on failure, and values below it count as no stream.
    return Handle > 0 ? reinterpret_cast<TDecoder *>(Handle) : nullptr;
}

} // namespace

TMp3DecLibrary::TMp3DecLibrary(std::shared_ptr<const TApi> Api) : FApi(std::move(Api)) {}

TMp3DecLibrary::~TMp3DecLibrary() = default;

std::shared_ptr<TMp3DecLibrary> TMp3DecLibrary::Load(const QString &WindowsName)
{
    auto api = std::make_shared<TApi>();
    api->Library = kls::LoadLibraryByName(WindowsName);
    void *l = api->Library;
    // One missing function fails the whole load; api then goes out of scope and unloads the
    // library.
    if (!l || !kls::BindSymbol(l, "mpg123_init", api->Init) || !kls::BindSymbol(l, "mpg123_new", api->New)
        || !kls::BindSymbol(l, "mpg123_delete", api->Delete) || !kls::BindSymbol(l, "mpg123_param2", api->Param)
        || !kls::BindSymbol(l, "mpg123_format_none", api->FormatNone) || !kls::BindSymbol(l, "mpg123_format", api->Format)
        || !kls::BindSymbol(l, "mpg123_open_feed", api->OpenFeed) || !kls::BindSymbol(l, "mpg123_feed", api->Feed)
        || !kls::BindSymbol(l, "mpg123_decode_frame", api->DecodeFrame))
        return nullptr;
    return std::shared_ptr<TMp3DecLibrary>(new TMp3DecLibrary(std::move(api)));
}

int TMp3DecLibrary::mp3decInit()
{
    return FApi->Init() == MPG123_OK ? 0 : -1;
}

TMp3DecHandle TMp3DecLibrary::mp3decOpen()
{
    const TApi &a = *FApi;
    int error = 0;
    mpg123_handle *h = a.New(nullptr, &error);
    if (!h)
        return 0;
    // Whole frames are fed, so no read-ahead is needed to trust one; no
    // trimming, no resampling, no messages.
    const long flags = MPG123_QUIET | MPG123_NO_READAHEAD | MPG123_IGNORE_INFOFRAME | MPG123_SKIP_ID3V2;
    bool ok = a.Param(h, MPG123_FLAGS, flags, 0) == MPG123_OK && a.FormatNone(h) == MPG123_OK;
    // The formats were cleared just before, so only these remain: the listed rates with one or two
    // channels as signed 16-bit. Once a call fails, ok skips the rest.
    for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        ok = ok && a.Format(h, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK;
    if (!ok || a.OpenFeed(h) != MPG123_OK) {
        a.Delete(h);
        return 0;
    }
    return reinterpret_cast<TMp3DecHandle>(new TDecoder{FApi, h});
}

void TMp3DecLibrary::mp3decClose(TMp3DecHandle Handle)
{
    TDecoder *d = decoderOf(Handle);
    if (!d)
        return;
    // Delete runs before the record goes, since the record may hold the last reference to the
    // library.
    d->Api->Delete(d->Handle);
    delete d;
}

int TMp3DecLibrary::mp3decProcess(TMp3DecHandle Handle, const uint8_t *Frame, int Count, void *Output, int OutSize)
{
    TDecoder *d = decoderOf(Handle);
    TMp3FrameInfo info;
    // The order matters: Count is checked before the header is read, and FrameLength is used only
    // after the header has parsed.
    if (!d || !Frame || Count < 4 || !ParseMp3Header(Mp3HeaderWord(Frame), info) || Count < info.FrameLength)
        return -1;
    const TApi &a = *d->Api;
    // Bytes past FrameLength are not fed, so each call hands the decoder exactly one frame.
    if (a.Feed(d->Handle, Frame, size_t(info.FrameLength)) != MPG123_OK)
        return -1;
    for (;;) {
        off_t num = 0;
        unsigned char *audio = nullptr;
        size_t bytes = 0;
        const int result = a.DecodeFrame(d->Handle, &num, &audio, &bytes);
        if (result == MPG123_NEW_FORMAT)
            continue; // the frame itself comes with the next call
        if (result != MPG123_OK)
            return -1; // a whole frame that yields nothing is damaged
        // audio points into the decoder's own memory, so the samples are copied. What does not fit
        // in OutSize is dropped, and a negative OutSize counts as 0.
        const size_t n = std::min(bytes, size_t(std::max(0, OutSize)));
        if (n > 0)
            std::memcpy(Output, audio, n);
        return int(n);
    }
}

int TMp3DecLibrary::mp3decInfo(uint32_t Header, int Reserved, TMp3DecInfo *Info)
{
    TMp3FrameInfo f;
    // Here 0 means success and 1 a refusal. The stored length leaves out the 4 header bytes, so a
    // 417-byte frame is reported as 413.
    if (Reserved != 0 || !Info || !ParseMp3Header(Header, f))
        return 1;
    *Info = TMp3DecInfo{f.Version,    f.Layer,           f.Bitrate,          f.SampleRate,
                        f.Channels > 1, f.FrameLength - 4, f.SamplesPerFrame};
    return 0;
}
