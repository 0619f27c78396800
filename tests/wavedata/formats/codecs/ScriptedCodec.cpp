// A codec plug-in whose behaviour the test chooses. The decoder opens a
// script, a text file of "key=value" lines:
//   open=fail                     kpluginOpen answers 0
//   frames=N rate=R channels=C bits=B bitrate=K bitratemin=K bitratemax=K
//   read=normal|oversized|negative   how the reads answer
//   TITLE=..., ARTIST=..., ...    tags
// (a file that is no script gets the defaults: 1,000 stereo frames at
// 44,100 Hz). Sample i of the interleaved stream is k/128 with
// k = (i * 7) % 200 - 100, delivered in the encoding the build selects.
// The encoder writes every call it gets as a line into its output file.
//
// Build variants (compile definitions): SCRIPTED_ENCODER; READ16, READ32,
// READFLOAT (the decoder's reads; WRITE16/WRITE32/WRITEFLOAT for the
// encoder); NO_SEEK; LACK_NUMSAMPLES (a needed export missing);
// UNDEFINED_SYMBOL (the object cannot be loaded); BITS_UP_TO (the widest
// depth the encoder takes).

#include "wavedata/core/formats/KlsCodecPluginApi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

#ifdef UNDEFINED_SYMBOL
extern "C" int klsTestNoSuchFunction();
#endif

namespace {

std::mutex lock;

#ifndef SCRIPTED_ENCODER

struct Decoder {
    std::map<std::string, std::string> Keys;
    long Position = 0; // in samples of the interleaved stream
    int Frames = 1000, Rate = 44100, Channels = 2;
};
std::map<int32_t, Decoder> decoders;
int32_t next = 1;

int Value(const Decoder &D, const std::string &Key, int Default)
{
    const auto it = D.Keys.find(Key);
    return it == D.Keys.end() ? Default : std::atoi(it->second.c_str());
}

std::string Text(const Decoder &D, const std::string &Key)
{
    const auto it = D.Keys.find(Key);
    return it == D.Keys.end() ? std::string() : it->second;
}

int K(long Sample)
{
    return int(Sample * 7 % 200) - 100;
}

// Fills up to Size bytes of Bytes-wide samples; the answer the read mode gives.
template <class T>
int32_t Fill(int32_t Handle, void *Buffer, int32_t Size, T (*Encode)(int))
{
    std::lock_guard<std::mutex> guard(lock);
    const auto it = decoders.find(Handle);
    if (it == decoders.end())
        return -1;
    Decoder &d = it->second;
    const std::string mode = Text(d, "read");
    if (mode == "negative")
        return -1;
    const long total = long(d.Frames) * d.Channels;
    const long n = std::min<long>(Size / long(sizeof(T)), total - d.Position);
    if (n <= 0)
        return 0;
    T *out = static_cast<T *>(Buffer);
    for (long i = 0; i < n; ++i)
        out[i] = Encode(K(d.Position + i));
    d.Position += n;
    const int32_t bytes = int32_t(n * sizeof(T));
    return mode == "oversized" ? bytes * 4 + 1000 : bytes;
}

#endif

} // namespace

#ifndef SCRIPTED_ENCODER

EXPORT int32_t kpluginOpen(const char *FileName)
{
    Decoder d;
    std::ifstream in(FileName);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            d.Keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    if (Text(d, "open") == "fail")
        return 0;
    d.Frames = Value(d, "frames", 1000);
    d.Rate = Value(d, "rate", 44100);
    d.Channels = Value(d, "channels", 2);
    std::lock_guard<std::mutex> guard(lock);
    decoders[next] = d;
    return next++;
}

EXPORT void kpluginClose(int32_t Handle)
{
    std::lock_guard<std::mutex> guard(lock);
    decoders.erase(Handle);
}

// A query of one figure of an open file.
static int32_t Query(int32_t Handle, int32_t (*Of)(const Decoder &))
{
    std::lock_guard<std::mutex> guard(lock);
    const auto it = decoders.find(Handle);
    return it == decoders.end() ? -1 : Of(it->second);
}

EXPORT int32_t kpluginFileSize(int32_t Handle)
{
    return Query(Handle, [](const Decoder &d) { return int32_t(d.Frames) * 4; });
}

#ifndef LACK_NUMSAMPLES
EXPORT int32_t kpluginNumSamples(int32_t Handle)
{
    return Query(Handle, [](const Decoder &d) { return int32_t(d.Frames); });
}
#endif

EXPORT int32_t kpluginFrequency(int32_t Handle)
{
#ifdef UNDEFINED_SYMBOL
    klsTestNoSuchFunction();
#endif
    return Query(Handle, [](const Decoder &d) { return int32_t(d.Rate); });
}

EXPORT int32_t kpluginChannels(int32_t Handle)
{
    return Query(Handle, [](const Decoder &d) { return int32_t(d.Channels); });
}

EXPORT int32_t kpluginBits(int32_t Handle)
{
    return Query(Handle, [](const Decoder &d) { return int32_t(Value(d, "bits", 16)); });
}

EXPORT int32_t kpluginBitrate(int32_t Handle)
{
    return Query(Handle, [](const Decoder &d) { return int32_t(Value(d, "bitrate", 0)); });
}

EXPORT int32_t kpluginBitrateMin(int32_t Handle)
{
    return Query(Handle, [](const Decoder &d) { return int32_t(Value(d, "bitratemin", Value(d, "bitrate", 0))); });
}

EXPORT int32_t kpluginBitrateMax(int32_t Handle)
{
    return Query(Handle, [](const Decoder &d) { return int32_t(Value(d, "bitratemax", Value(d, "bitrate", 0))); });
}

#ifdef READ16
EXPORT int32_t kpluginRead(int32_t Handle, void *Buffer, int32_t Size)
{
    return Fill<int16_t>(Handle, Buffer, Size, [](int k) { return int16_t(k * 256); });
}
#endif

#ifdef READ32
EXPORT int32_t kpluginRead32(int32_t Handle, void *Buffer, int32_t Size)
{
    return Fill<int32_t>(Handle, Buffer, Size, [](int k) { return int32_t(k) * (1 << 24); });
}
#endif

#ifdef READFLOAT
EXPORT int32_t kpluginReadFloat(int32_t Handle, void *Buffer, int32_t Size)
{
    return Fill<float>(Handle, Buffer, Size, [](int k) { return float(k) / 128.0f; });
}
#endif

#ifndef NO_SEEK
EXPORT void kpluginSeek(int32_t Handle, int32_t Frame)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto it = decoders.find(Handle);
    if (it != decoders.end())
        it->second.Position = long(Frame) * it->second.Channels;
}
#endif

EXPORT int32_t kpluginTag(int32_t Handle, const char *Name, char *Buffer, int32_t Size)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto it = decoders.find(Handle);
    if (it == decoders.end())
        return -1;
    const std::string text = Text(it->second, Name);
    if (text.empty())
        return 1;
    if (Text(it->second, "tags") == "unterminated") {
        // Fills the whole buffer without a terminating zero.
        std::memset(Buffer, 'x', size_t(Size));
        return 0;
    }
    std::snprintf(Buffer, size_t(Size), "%s", text.c_str());
    return 0;
}

#else // SCRIPTED_ENCODER

#ifndef BITS_UP_TO
#define BITS_UP_TO 32
#endif

namespace {
std::map<int32_t, FILE *> encoders;
int32_t nextEncoder = 1;

void Log(int32_t Handle, const std::string &Line)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto it = encoders.find(Handle);
    if (it != encoders.end()) {
        std::fputs((Line + "\n").c_str(), it->second);
        std::fflush(it->second);
    }
}

// The first and last value of a block, for the log.
template <class T>
std::string Block(const char *Name, const void *Buffer, int32_t Bytes)
{
    const T *v = static_cast<const T *>(Buffer);
    const int n = Bytes / int(sizeof(T));
    std::ostringstream s;
    s << Name << ' ' << n;
    if (n > 0)
        s << ' ' << double(v[0]) << ' ' << double(v[n - 1]);
    return s.str();
}
} // namespace

EXPORT int32_t kpluginOpen(const char *FileName)
{
    FILE *f = std::fopen(FileName, "w");
    if (!f)
        return 0;
    std::lock_guard<std::mutex> guard(lock);
    encoders[nextEncoder] = f;
    return nextEncoder++;
}

EXPORT void kpluginClose(int32_t Handle)
{
    Log(Handle, "close");
    std::lock_guard<std::mutex> guard(lock);
    const auto it = encoders.find(Handle);
    if (it != encoders.end()) {
        std::fclose(it->second);
        encoders.erase(it);
    }
}

EXPORT int32_t kpluginStart(int32_t Handle)
{
    Log(Handle, "start");
    return 0;
}

EXPORT void kpluginFrequency(int32_t Handle, int32_t Hz)
{
    Log(Handle, "frequency " + std::to_string(Hz));
}

EXPORT void kpluginChannels(int32_t Handle, int32_t Channels)
{
    Log(Handle, "channels " + std::to_string(Channels));
}

EXPORT int32_t kpluginBits(int32_t Handle, int32_t Bits)
{
    Log(Handle, "bits " + std::to_string(Bits));
    return Bits <= BITS_UP_TO ? 0 : 1;
}

EXPORT void kpluginBitsEnum(void) {}

EXPORT void kpluginVBRQuality(int32_t Handle, int32_t Quality)
{
    Log(Handle, "vbrquality " + std::to_string(Quality));
}

EXPORT void kpluginBitrate(int32_t Handle, int32_t Kbps)
{
    Log(Handle, "bitrate " + std::to_string(Kbps));
}

EXPORT void kpluginTag(int32_t Handle, const char *Name, const char *Text)
{
    Log(Handle, std::string("tag ") + Name + "=" + Text);
}

#ifdef WRITE16
EXPORT int32_t kpluginWrite(int32_t Handle, const void *Buffer, int32_t Bytes)
{
    Log(Handle, Block<int16_t>("write16", Buffer, Bytes));
    return Bytes;
}
#endif

#ifdef WRITE32
EXPORT int32_t kpluginWrite32(int32_t Handle, const void *Buffer, int32_t Bytes)
{
    Log(Handle, Block<int32_t>("write32", Buffer, Bytes));
    return Bytes;
}
#endif

#ifdef WRITEFLOAT
EXPORT int32_t kpluginWriteFloat(int32_t Handle, const void *Buffer, int32_t Bytes)
{
    Log(Handle, Block<float>("writefloat", Buffer, Bytes));
    return Bytes;
}
#endif

#endif // SCRIPTED_ENCODER
