// A real codec plug-in: FLAC files read and written through libsndfile.
// Built twice, as the decoder and (with FLAC_ENCODER) as the encoder; the
// encoder takes 8, 16 and 24 bits and the tags libsndfile keeps in FLAC.

#include "wavedata/core/formats/KlsCodecPluginApi.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

// Keeps a table of open files keyed by integer handle; exported calls that take a handle look it
// up there with one mutex held. The decoder opens the sound file in kpluginOpen, so its queries,
// reads, seeks and tags work on a live SNDFILE at once. The encoder's kpluginOpen only notes the
// name and default settings; rate, channels, bits and tags gather in the entry until kpluginStart
// creates the file from them, and only then can kpluginWriteFloat deliver audio. kpluginClose ends
// both paths by closing the sound file and dropping the entry.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Guards files and next, and must stay held as long as a pointer from Find is in use, since
// kpluginClose on another thread erases the entry.
std::mutex lock;

struct TagName {
    const char *Name;
    int Id;
};
constexpr TagName tagNames[] = {
    {"TITLE", SF_STR_TITLE}, {"ARTIST", SF_STR_ARTIST},        {"ALBUM", SF_STR_ALBUM},
    {"GENRE", SF_STR_GENRE}, {"COMMENT", SF_STR_COMMENT},      {"TRACKNUMBER", SF_STR_TRACKNUMBER},
    {"DATE", SF_STR_DATE},   {"ENCODER", SF_STR_SOFTWARE},     {"COPYRIGHT", SF_STR_COPYRIGHT},
};

int TagId(const char *Name)
{
    for (const TagName &t : tagNames)
        if (std::strcmp(t.Name, Name) == 0)
            return t.Id;
    return -1;
}

// Copied by value into the map, so the raw SNDFILE pointer has no owning destructor; kpluginClose
// is where it is released.
struct File {
    SNDFILE *Sound = nullptr;
    SF_INFO Info{};
    std::string Name;
    std::map<int, std::string> Tags; // encoder: set at start
    long long Frames = 0;            // encoder: frames written
};
std::map<int32_t, File> files;
// Starts at 1 because kpluginOpen answers 0 for failure; numbers are not reused after a close.
int32_t next = 1;

File *Find(int32_t Handle)
{
    const auto it = files.find(Handle);
    return it == files.end() ? nullptr : &it->second;
}

int32_t SizeOf(const std::string &Name)
{
    struct stat st;
    return stat(Name.c_str(), &st) == 0 ? int32_t(st.st_size) : 0;
}

} // namespace

EXPORT void kpluginClose(int32_t Handle)
{
    std::lock_guard<std::mutex> guard(lock);
    if (File *f = Find(Handle)) {
        if (f->Sound)
            sf_close(f->Sound);
        files.erase(Handle);
    }
}

EXPORT int32_t kpluginFileSize(int32_t Handle)
{
    std::lock_guard<std::mutex> guard(lock);
    File *f = Find(Handle);
    return f ? SizeOf(f->Name) : 0;
}

#ifndef FLAC_ENCODER

EXPORT int32_t kpluginOpen(const char *FileName)
{
    File f;
    f.Name = FileName;
    f.Sound = sf_open(FileName, SFM_READ, &f.Info);
    if (!f.Sound)
        return 0;
    std::lock_guard<std::mutex> guard(lock);
    files[next] = f;
    return next++;
}

EXPORT int32_t kpluginNumSamples(int32_t Handle)
{
    std::lock_guard<std::mutex> guard(lock);
    File *f = Find(Handle);
    return f ? int32_t(f->Info.frames) : 0;
}

EXPORT int32_t kpluginFrequency(int32_t Handle)
{
    std::lock_guard<std::mutex> guard(lock);
    File *f = Find(Handle);
    return f ? f->Info.samplerate : 0;
}

EXPORT int32_t kpluginChannels(int32_t Handle)
{
    std::lock_guard<std::mutex> guard(lock);
    File *f = Find(Handle);
    return f ? f->Info.channels : 0;
}

// The sample width sits in the subtype bits of Info.format; a subtype not listed, or an unknown
// handle, is answered as 16.
EXPORT int32_t kpluginBits(int32_t Handle)
{
    std::lock_guard<std::mutex> guard(lock);
    File *f = Find(Handle);
    if (!f)
        return 16;
    switch (f->Info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
        return 8;
    case SF_FORMAT_PCM_24:
        return 24;
    default:
        return 16;
    }
}

EXPORT int32_t kpluginReadFloat(int32_t Handle, void *Buffer, int32_t Size)
{
    std::lock_guard<std::mutex> guard(lock);
    File *f = Find(Handle);
    if (!f || f->Info.channels < 1)
        return -1;
    // Size is in bytes and only whole frames are read: 4,100 bytes of stereo ask for 4100 / 4 / 2
    // = 512 frames, answered as 4,096 bytes if the file still has them. At the end of the file the
    // answer is 0.
    const sf_count_t frames = Size / 4 / f->Info.channels;
    const sf_count_t got = sf_readf_float(f->Sound, static_cast<float *>(Buffer), frames);
    return int32_t(got * f->Info.channels * 4);
}

EXPORT void kpluginSeek(int32_t Handle, int32_t Frame)
{
    std::lock_guard<std::mutex> guard(lock);
    if (File *f = Find(Handle))
        sf_seek(f->Sound, Frame, SEEK_SET);
}

EXPORT int32_t kpluginTag(int32_t Handle, const char *Name, char *Buffer, int32_t Size)
{
    std::lock_guard<std::mutex> guard(lock);
    File *f = Find(Handle);
    const int id = TagId(Name);
    const char *text = f && id >= 0 ? sf_get_string(f->Sound, id) : nullptr;
    if (!text || Size < 1)
        return 1;
    // The string belongs to libsndfile, so it is copied out; a longer text is cut to Size - 1
    // characters plus the terminating zero.
    std::snprintf(Buffer, size_t(Size), "%s", text);
    return 0;
}

#else // FLAC_ENCODER

// Touches no disk and does not answer 0, so a path that cannot be written shows up only in
// kpluginStart.
EXPORT int32_t kpluginOpen(const char *FileName)
{
    File f;
    f.Name = FileName;
    f.Info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    f.Info.channels = 2;
    f.Info.samplerate = 44100;
    std::lock_guard<std::mutex> guard(lock);
    files[next] = f;
    return next++;
}

EXPORT void kpluginFrequency(int32_t Handle, int32_t Hz)
{
    std::lock_guard<std::mutex> guard(lock);
    if (File *f = Find(Handle))
        f->Info.samplerate = Hz;
}

EXPORT void kpluginChannels(int32_t Handle, int32_t Channels)
{
    std::lock_guard<std::mutex> guard(lock);
    if (File *f = Find(Handle))
        f->Info.channels = Channels;
}

EXPORT void kpluginBitsEnum(void) {}

EXPORT int32_t kpluginBits(int32_t Handle, int32_t Bits)
{
    std::lock_guard<std::mutex> guard(lock);
    File *f = Find(Handle);
    const int sub = Bits == 8 ? SF_FORMAT_PCM_S8 : Bits == 16 ? SF_FORMAT_PCM_16 : Bits == 24 ? SF_FORMAT_PCM_24 : 0;
    if (!f || !sub)
        return 1;
    f->Info.format = SF_FORMAT_FLAC | sub;
    return 0;
}

EXPORT void kpluginTag(int32_t Handle, const char *Name, const char *Text)
{
    std::lock_guard<std::mutex> guard(lock);
    File *f = Find(Handle);
    const int id = TagId(Name);
    if (f && id >= 0)
        f->Tags[id] = Text;
}

EXPORT int32_t kpluginStart(int32_t Handle)
{
    std::lock_guard<std::mutex> guard(lock);
    File *f = Find(Handle);
    if (!f)
        return 1;
    f->Sound = sf_open(f->Name.c_str(), SFM_WRITE, &f->Info);
    if (!f->Sound)
        return 1;
    // Without clipping, floats beyond full scale could wrap round when converted to integers.
    sf_command(f->Sound, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // Tags go in before the first audio, as FLAC stores them in metadata ahead of the audio
    // frames.
    for (const auto &[id, text] : f->Tags)
        sf_set_string(f->Sound, id, text.c_str());
    return 0;
}

EXPORT int32_t kpluginWriteFloat(int32_t Handle, const void *Buffer, int32_t Bytes)
{
    std::lock_guard<std::mutex> guard(lock);
    File *f = Find(Handle);
    if (!f || !f->Sound)
        return -1;
    const sf_count_t frames = Bytes / 4 / f->Info.channels;
    const sf_count_t put = sf_writef_float(f->Sound, static_cast<const float *>(Buffer), frames);
    // Counts what libsndfile took even when a short write is answered with -1, so
    // kpluginNumSamples reports the frames really handed over.
    f->Frames += put;
    return put == frames ? Bytes : -1;
}

EXPORT int32_t kpluginNumSamples(int32_t Handle)
{
    std::lock_guard<std::mutex> guard(lock);
    File *f = Find(Handle);
    return f ? int32_t(f->Frames) : 0;
}

#endif // FLAC_ENCODER
