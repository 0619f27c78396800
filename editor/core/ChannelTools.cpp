/*
 * Changes frames of a store by copying them into a buffer, altering them there, writing them back
 * and flushing. The channel swap does this piece by piece and can stop between pieces. For a click
 * repair, ClickRepairWindow first picks the window from positions alone, and RepairClickWindow
 * then takes that window's start and size.
 */
#include "editor/core/ChannelTools.h"

#include "devices/core/WavType.h"
#include "filters/core/restoration/KlsFilterClickRepair.h"
#include "wavedata/core/store/WavTmp.h"

#include <algorithm>
#include <utility>
#include <vector>

bool FlipChannels(TWavTmp &Store, int32_t First, int32_t Last, const TFlipProgress &Progress)
{
    constexpr int64_t Block = 65536;
    std::vector<TStereoFrame> frames(Block);
    const int64_t total = int64_t(Last) - First + 1;
    // Pieces end before each multiple of the block, where progress comes.
    for (int64_t p = First; p <= Last;) {
        // Asked before the piece at p is read, so a cancel leaves First..p - 1 swapped and the
        // rest untouched.
        if (Progress && p % Block == 0) {
            bool cancel = false;
            Progress(int32_t(p), int((p - First) * 100 / std::max<int64_t>(1, total)), cancel);
            if (cancel) {
                Store.Flush();
                return false;
            }
        }
        // With First 70000 the first piece has at most 61072 frames, up to 131071; no piece
        // exceeds the one-block buffer.
        const int n = int(std::min<int64_t>((p / Block + 1) * Block, int64_t(Last) + 1) - p);
        Store.ReadFrames(int32_t(p), n, frames.data());
        for (int i = 0; i < n; ++i)
            std::swap(frames[size_t(i)].Left, frames[size_t(i)].Right);
        Store.WriteFrames(int32_t(p), n, frames.data());
        p += n;
    }
    Store.Flush();
    return true;
}

bool ClickRepairWindow(int32_t Start, int32_t Stop, int32_t Length, int32_t &WindowStart, int32_t &WindowSize)
{
    if (Start < 0 || Stop < Start || Stop >= Length)
        return false;
    const int32_t range = Stop - Start + 1;
    int32_t n = 128;
    while (n < range)
        n *= 2;
    // A document shorter than the window: the largest power of two it holds.
    while (n > Length)
        n /= 2;
    if (n < range || n > ManualClickAllowed)
        return false;
    int32_t first = Start, last = Stop;
    // Start 100 and Stop 101 with n at 128 give 37..164; in a document of 150 frames the shift
    // below makes that 22..149.
    while (last - first + 1 < n) {
        if (first > 0)
            --first;
        if (last - first + 1 < n)
            ++last;
    }
    // Past the end of the document: moved left, keeping its size.
    if (last >= Length) {
        last = Length - 1;
        first = last - n + 1;
    }
    WindowStart = first;
    WindowSize = n;
    return true;
}

void RepairClickWindow(TWavTmp &Store, int32_t Start, int32_t Size, int Channel, int32_t Frequency, bool &Repaired)
{
    std::vector<TStereoFrame> frames(size_t(std::max(0, Size)));
    Store.ReadFrames(Start, Size, frames.data());
    TClickRepair repair;
    repair.SetFrequency(Frequency);
    repair.SetBufferSize(Size);
    for (int i = 0; i < Size; ++i)
        repair.SetSample(i, Channel == 0 ? frames[size_t(i)].Left : frames[size_t(i)].Right);
    Repaired = repair.Repair();
    // The frames hold both channels, so the one not repaired is written back as it was read.
    for (int i = 0; i < Size; ++i)
        (Channel == 0 ? frames[size_t(i)].Left : frames[size_t(i)].Right) = repair.GetSample(i);
    Store.WriteFrames(Start, Size, frames.data());
    Store.Flush();
}
