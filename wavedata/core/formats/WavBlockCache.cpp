/*
 * Turns interleaved PCM or float samples from a seekable stream into stereo frames, starting at a
 * movable frame position. Setup must come first, since it fixes the frame stride and buffer sizes
 * that the later steps divide and multiply by. Read then takes one of two paths: large requests
 * outside the cache go straight from the stream to the caller's frames, while the rest are served
 * from a few byte-range entries, replaced by least recent use. Both paths share the stream and the
 * running offset.
 */
#include "wavedata/core/formats/WavBlockCache.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace {

// Puts the sample's top byte in bits 24 to 31, so one mask and one integer scale serve both
// widths: the 24-bit bytes 01 02 03 become 0x03020100.
inline uint32_t topAligned(const uint8_t *p, int width)
{
    if (width == 3)
        return uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Copied bytewise because a sample in the buffer need not be aligned for a float.
inline float readFloat(const uint8_t *p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// Samples with spare low bits or in float: one loop per kind, first two channels.
template <typename Sample>
void convertFrames(const uint8_t *src, int frames, int channels, int width, TStereoFrame *out, Sample sample)
{
    const int stride = channels * width;
    // Both samples are read before the frame is written: the bytes may lie
    // under the frames (see Read).
    for (int i = 0; i < frames; ++i, src += stride) {
        const float l = sample(src);
        // Mono is doubled to both sides; channels after the second are skipped by the stride.
        const float r = channels > 1 ? sample(src + width) : l;
        out[i] = MakeStereo(l, r);
    }
}

} // namespace

int TWavBlockCache::SampleBytes(TSampleCoding Coding)
{
    switch (Coding) {
    case TSampleCoding::Unsigned8: return 1;
    case TSampleCoding::Signed16: return 2;
    case TSampleCoding::Signed24: return 3;
    default: return 4;
    }
}

// Never yields Float32, so a caller with float data must pass that coding to Setup itself.
TSampleCoding TWavBlockCache::PcmCoding(int BitsPerSample)
{
    switch (PcmSampleBytes(BitsPerSample)) {
    case 1: return TSampleCoding::Unsigned8;
    case 2: return TSampleCoding::Signed16;
    case 3: return TSampleCoding::Signed24;
    default: return TSampleCoding::Signed32;
    }
}

// The stream is borrowed and must stay valid until Release. ValidMask applies to top-aligned
// samples; all ones means no masking.
void TWavBlockCache::Setup(QIODevice *Stream, int64_t DataStart, TSampleCoding Coding, int Channels,
                           uint32_t ValidMask)
{
    FStream = Stream;
    FDataStart = DataStart;
    FCoding = Coding;
    FChannels = std::max(1, Channels);
    FStride = FChannels * SampleBytes(Coding);
    FMask = ValidMask;
    // Whole frames only, and at least one even for files with very many channels.
    FEntrySize = std::max(1, EntryBytes / FStride) * FStride;
    FStageSize = std::max(1, StageBytes / FStride) * FStride;
    FMemory.reset(new uint8_t[size_t(FEntrySize) * EntryCount]);
    for (int i = 0; i < EntryCount; ++i)
        FEntries[i] = TEntry{0, -1, -1, FMemory.get() + size_t(i) * FEntrySize};
    FCurrent = 0;
    FCounter = 0;
    FFrame = 0;
    FOffset = 0;
}

void TWavBlockCache::Release()
{
    FStream = nullptr;
    FMemory.reset();
    FStage.reset();
    for (TEntry &e : FEntries)
        e = TEntry{};
}

// Moves only the counters; the stream itself is sought by the next ReadAt that needs it.
void TWavBlockCache::SetPosition(int64_t Frame)
{
    if (!FStream)
        return;
    FFrame = Frame;
    FOffset = Frame * FStride;
}

// A negative offset, a failed seek, a read error and the end of data all give 0; a short read
// returns its actual length.
int64_t TWavBlockCache::ReadAt(int64_t Offset, uint8_t *Dest, int64_t Len)
{
    if (Offset < 0)
        return 0;
    const int64_t at = FDataStart + Offset;
    if (FStream->pos() != at && !FStream->seek(at))
        return 0;
    const int64_t n = FStream->read(reinterpret_cast<char *>(Dest), Len);
    return n > 0 ? n : 0;
}

bool TWavBlockCache::Holds(int64_t Offset) const
{
    for (const TEntry &e : FEntries)
        if (e.Covers(Offset))
            return true;
    return false;
}

// A hit on the current entry needs no new stamp, as it already carries the latest one.
const TWavBlockCache::TEntry *TWavBlockCache::Lookup(int64_t Offset)
{
    if (FEntries[FCurrent].Covers(Offset))
        return &FEntries[FCurrent];
    for (int i = 0; i < EntryCount; ++i) {
        if (FEntries[i].Covers(Offset)) {
            FEntries[i].Stamp = ++FCounter;
            FCurrent = i;
            return &FEntries[i];
        }
    }
    int victim = 0;
    for (int i = 1; i < EntryCount; ++i)
        if (FEntries[i].Stamp < FEntries[victim].Stamp)
            victim = i;
    TEntry &e = FEntries[victim];
    FCurrent = victim;
    e.Stamp = ++FCounter;
    const int64_t n = ReadAt(Offset, e.Data, FEntrySize);
    if (n <= 0) {
        // The failed read may have overwritten part of the buffer, so the entry must stop claiming
        // its old range.
        e.First = e.Last = -1;
        return nullptr;
    }
    e.First = Offset;
    // Last is inclusive, and a short read narrows the range: 100 bytes from offset 4096 cover 4096
    // to 4195.
    e.Last = Offset + n - 1;
    return &e;
}

void TWavBlockCache::Convert(const uint8_t *Src, int Frames, TStereoFrame *Out) const
{
    const int width = SampleBytes(FCoding);
    switch (FCoding) {
    case TSampleCoding::Float32:
        convertFrames(Src, Frames, FChannels, 4, Out, readFloat);
        return;
    case TSampleCoding::Signed24:
    case TSampleCoding::Signed32:
        // The mask matters only to these two codings; with all bits valid they take the common PCM
        // path below.
        if (FMask != 0xFFFFFFFFu) {
            const uint32_t mask = FMask;
            convertFrames(Src, Frames, FChannels, width, Out, [mask, width](const uint8_t *p) {
                return IntToFloat(static_cast<int32_t>(topAligned(p, width) & mask));
            });
            return;
        }
        break;
    default:
        break;
    }
    PcmToStereo(Src, Frames * FStride, width * 8, Out, FChannels);
}

int TWavBlockCache::ReadDirect(TStereoFrame *Frames, int Count)
{
    const int want = std::min(Count, DirectLimit());
    uint8_t *dest;
    if (InPlace()) {
        // The file bytes go to the end of the frames they become and are
        // converted in place: no second copy, and they are still in the
        // processor's cache when converted. Frames are written in order,
        // each after its bytes were read, and a frame is never smaller than
        // its bytes, so nothing is overwritten before it is read.
        dest = reinterpret_cast<uint8_t *>(Frames + want) - int64_t(want) * FStride;
    } else {
        if (!FStage)
            FStage.reset(new uint8_t[FStageSize]);
        dest = FStage.get();
    }
    // The division drops a trailing partial frame. The position is left for Read to advance.
    const int n = static_cast<int>(ReadAt(FOffset, dest, int64_t(want) * FStride) / FStride);
    if (n > 0)
        Convert(dest, n, Frames);
    return n;
}

// Returns the frames really read, yet fills all Count frames and advances past them, with silence
// where data ran out. Without a stream nothing is written.
int TWavBlockCache::Read(TStereoFrame *Frames, int Count)
{
    if (!FStream || Count <= 0)
        return 0;
    int done = 0;
    const int direct = DirectLimit();
    while (done < Count) {
        // Only the first wanted byte is checked against the cache. A direct read that yields
        // nothing falls through to Lookup.
        if (Count - done >= direct / 2 && !Holds(FOffset)) {
            const int n = ReadDirect(Frames + done, Count - done);
            if (n > 0) {
                done += n;
                FFrame += n;
                FOffset += int64_t(n) * FStride;
                continue;
            }
        }
        const TEntry *e = Lookup(FOffset);
        // Fewer bytes than one frame count as none: 4 bytes left at a stride of 6 give 0.
        const int64_t avail = e ? (e->Last - FOffset + 1) / FStride : 0;
        if (avail <= 0) {
            // Past what the file holds: the rest reads as silence.
            const int rest = Count - done;
            std::fill(Frames + done, Frames + Count, MakeStereo(0.0f, 0.0f));
            FFrame += rest;
            FOffset += int64_t(rest) * FStride;
            return done;
        }
        const int n = static_cast<int>(std::min<int64_t>(avail, Count - done));
        Convert(e->Data + (FOffset - e->First), n, Frames + done);
        done += n;
        FFrame += n;
        FOffset += int64_t(n) * FStride;
    }
    return done;
}
