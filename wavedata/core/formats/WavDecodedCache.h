#pragma once
// What the loaders of compressed payloads (ADPCM blocks, UAC frames) share:
// the frame position and reading, and the cache of decoded blocks.

#include "devices/core/WavType.h"

#include <algorithm>
#include <cstdint>

// Position and frame reading of a loader whose class gives the frame at a
// position through FrameAt.
template <class Base>
class TWavLoadDecoded : public Base {
public:
    using Base::Base;

    int64_t GetPosition() override { return FPosition; }
    void SetPosition(int64_t Value) override { FPosition = Value; }
    // The frame at Position, advancing by one; a zero frame at or past the end.
    void ReadSample(TStereoFrame &Frame) override
    {
        if (FPosition < 0 || FPosition >= this->FNumSamples) {
            Frame = MakeStereo(0.0f, 0.0f);
            return;
        }
        Frame = FrameAt(FPosition);
        ++FPosition;
    }
    int ReadSamples(TStereoFrame *Frames, int Count) override
    {
        if (FPosition < 0 || FPosition >= this->FNumSamples || Count <= 0)
            return 0;
        const int n = static_cast<int>(std::min<int64_t>(Count, this->FNumSamples - FPosition));
        for (int i = 0; i < n; ++i)
            Frames[i] = FrameAt(FPosition++);
        return n;
    }

protected:
    // The frame at Frame (0 <= Frame < NumSamples); silence where the file
    // cannot give it.
    virtual TStereoFrame FrameAt(int64_t Frame) = 0;

    int64_t FPosition = 0;
};

// Position and frame reading of a loader whose frames come from a reader
// that gives them in order from the frame it was last sent to: Seek(Frame)
// and ReadFrames(Frames, Count), silence where it cannot decode. The
// loader's Open sets FReader; reads answer only frames below NumSamples.
template <class Base, class TReader>
class TWavLoadSequential : public Base {
public:
    using Base::Base;

    int64_t GetPosition() override { return FPosition; }
    void SetPosition(int64_t Frame) override
    {
        Frame = std::max<int64_t>(0, Frame);
        if (Frame == FPosition)
            return;
        FPosition = Frame;
        if (FReader)
            FReader->Seek(Frame);
    }
    int ReadSamples(TStereoFrame *Frames, int Count) override
    {
        if (!FReader || Count <= 0 || FPosition >= this->FNumSamples)
            return 0;
        const int n = static_cast<int>(std::min<int64_t>(Count, this->FNumSamples - FPosition));
        FReader->ReadFrames(Frames, n);
        FPosition += n;
        return n;
    }
    void ReadSample(TStereoFrame &Frame) override
    {
        if (ReadSamples(&Frame, 1) != 1)
            Frame = MakeStereo(0.0f, 0.0f);
    }

protected:
    TReader *FReader = nullptr;
    int64_t FPosition = 0;
};

// Decoded blocks, each covering a range of frames. A lookup tries the
// current entry, then the others; a miss hands out the entry used least
// recently (the lowest index among equals) for the caller to fill.

template <class TPayload, int EntryCount = 4>
class TWavDecodedCache {
public:
    struct TEntry {
        uint32_t Stamp = 0;
        int64_t First = -1; // -1: empty
        int64_t Last = -1;
        TPayload Data;
    };

    // The entry covering Frame, made current; nullptr when none does.
    TEntry *Find(int64_t Frame)
    {
        TEntry &current = FEntries[FCurrent];
        if (Frame >= current.First && Frame <= current.Last)
            return &current;
        for (int i = 0; i < EntryCount; ++i) {
            if (Frame >= FEntries[i].First && Frame <= FEntries[i].Last) {
                FCurrent = i;
                FEntries[i].Stamp = ++FCounter;
                return &FEntries[i];
            }
        }
        return nullptr;
    }

    // The least recently used entry, emptied, stamped and made current.
    TEntry &Replace()
    {
        int victim = 0;
        for (int i = 1; i < EntryCount; ++i) {
            if (FEntries[i].Stamp < FEntries[victim].Stamp)
                victim = i;
        }
        FCurrent = victim;
        TEntry &entry = FEntries[victim];
        entry.Stamp = ++FCounter;
        entry.First = entry.Last = -1;
        return entry;
    }

    // Every entry empty, the payloads kept.
    void Clear()
    {
        for (TEntry &entry : FEntries) {
            entry.Stamp = 0;
            entry.First = entry.Last = -1;
        }
        FCurrent = 0;
        FCounter = 0;
    }

    static constexpr int Count = EntryCount;
    TEntry *Entries() { return FEntries; }

private:
    TEntry FEntries[EntryCount];
    int FCurrent = 0;
    uint32_t FCounter = 0;
};
