#pragma once
// The raw-sample reader behind the uncompressed loaders (RIFF PCM and float,
// .kls PCM): four entries of about 16 KiB of file bytes; a lookup first tries
// the current entry, then the others, and otherwise refills the entry chosen
// least recently. Long sequential reads bypass the entries and fetch up to
// 65,536 frames at a time straight into the caller's frames (or, for frames of
// more than eight bytes, 256 KiB through a stage), so that a whole file
// streams with few system calls and one copy. Delivers the first two channels
// of each frame as stereo floats (mono doubled).

#include "wavedata/core/formats/WavFile.h"

#include <algorithm>
#include <cstdint>
#include <memory>

class QIODevice;

enum class TSampleCoding {
    Unsigned8,
    Signed16,
    Signed24, // three bytes
    Signed32,
    Float32,
};

class TWavBlockCache {
public:
    static constexpr int EntryCount = 4;
    static constexpr int EntryBytes = 16384;
    static constexpr int StageBytes = 262144;
    static constexpr int DirectFrames = 65536;

    // Starts reading Stream (not owned) at frame 0. ValidMask clears the spare
    // low bits of 24- and 32-bit samples, aligned to the top of a 32-bit word.
    void Setup(QIODevice *Stream, int64_t DataStart, TSampleCoding Coding, int Channels,
               uint32_t ValidMask = 0xFFFFFFFFu);
    void Release();
    bool Active() const { return FStream != nullptr; }

    int64_t Position() const { return FFrame; }
    void SetPosition(int64_t Frame);
    // Count frames from Position on; bytes the file does not hold read as
    // silence. Returns the frames the file held (fewer when it ended early,
    // say because it was cut off while open).
    int Read(TStereoFrame *Frames, int Count);

    // Bytes of one sample in the file for a coding.
    static int SampleBytes(TSampleCoding Coding);
    // The integer coding of a bit depth (containers as PcmSampleBytes).
    static TSampleCoding PcmCoding(int BitsPerSample);

private:
    struct TEntry {
        uint32_t Stamp = 0;
        int64_t First = -1;
        int64_t Last = -1;
        uint8_t *Data = nullptr;

        bool Covers(int64_t Offset) const { return First >= 0 && First <= Offset && Offset <= Last; }
    };

    const TEntry *Lookup(int64_t Offset);
    bool Holds(int64_t Offset) const;
    // Reads up to Len bytes at Offset of the data; bytes read, 0 past the end.
    int64_t ReadAt(int64_t Offset, uint8_t *Dest, int64_t Len);
    // Reads and converts up to Count frames from Position past the entries;
    // frames delivered, 0 when the file gave none.
    int ReadDirect(TStereoFrame *Frames, int Count);
    bool InPlace() const { return FStride <= int(sizeof(TStereoFrame)); }
    // Frames of one direct read.
    int DirectLimit() const { return InPlace() ? DirectFrames : FStageSize / FStride; }
    void Convert(const uint8_t *Src, int Frames, TStereoFrame *Out) const;

    QIODevice *FStream = nullptr;
    int64_t FDataStart = 0;
    TSampleCoding FCoding = TSampleCoding::Signed16;
    int FChannels = 1;
    int FStride = 2;
    int FEntrySize = 0;
    uint32_t FMask = 0xFFFFFFFFu;
    int64_t FFrame = 0;
    int64_t FOffset = 0;
    int FCurrent = 0;
    uint32_t FCounter = 0;
    TEntry FEntries[EntryCount];
    std::unique_ptr<uint8_t[]> FMemory;
    std::unique_ptr<uint8_t[]> FStage;
    int FStageSize = 0;
};

// Position and frame reading of a loader whose samples come through a
// TWavBlockCache; the loader's Open sets the cache up.
template <class Base>
class TWavLoadCached : public Base {
public:
    using Base::Base;
    ~TWavLoadCached() override { TWavLoadCached::Close(); }

    int64_t GetPosition() override { return FCache.Position(); }
    void SetPosition(int64_t Frame) override { FCache.SetPosition(Frame); }
    void ReadSample(TStereoFrame &Frame) override
    {
        if (FCache.Active() && FCache.Position() < this->FNumSamples)
            FCache.Read(&Frame, 1);
        else
            Frame = MakeStereo(0.0f, 0.0f);
    }
    int ReadSamples(TStereoFrame *Frames, int Count) override
    {
        if (!FCache.Active())
            return 0;
        const int64_t n = std::min<int64_t>(Count, this->FNumSamples - FCache.Position());
        // A file that ends before its header said gives fewer frames, so the
        // caller sees the loss instead of silence it cannot tell apart.
        return n > 0 ? FCache.Read(Frames, static_cast<int>(n)) : 0;
    }
    void Close() override
    {
        FCache.Release();
        Base::Close();
    }

protected:
    TWavBlockCache FCache;
};
