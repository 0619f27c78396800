#pragma once
// Peak records of the temporary wave store: per 65,536-frame block the minimum
// and maximum at nine resolutions, so that drawing and level queries need not
// read the samples; and the peak cache files that keep the finest level of a
// large source file for its next opening.

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct TStereoFrame;

struct TPeakPair {
    int16_t Min;
    int16_t Max;
};

constexpr int PeakPairs = 511;       // a heap: pair 0 the whole block, level n from pair 2^n - 1
constexpr int PeakGroups = 256;      // level 8: groups of 256 frames
constexpr int PeakFinestFirst = 255; // first pair of level 8
constexpr int PeakGroupFrames = 256;

// State 1: computed as the block passed through the cache; 2: by the idle pass
// or loaded from a cache file; 0 counts as missing.
struct TWavTmpBlockPeaks {
    int32_t State = 0;
    TPeakPair Channel[2][PeakPairs];
};
static_assert(sizeof(TWavTmpBlockPeaks) == 4092);

using TWavTmpPeakList = std::vector<std::unique_ptr<TWavTmpBlockPeaks>>;

// A sample as a peak value: scaled by 32,767, rounded, clamped to +-32,767.
int16_t ScalePeakSample(float x);

// Level 8 from the frames (channel 1 zeroed unless Stereo), then the pyramid.
void ComputeBlockPeaks(const TStereoFrame *Frames, TWavTmpBlockPeaks &Record, bool Stereo);
void BuildPeakPyramid(TWavTmpBlockPeaks &Record);

// The records after the frames At .. At + Removed - 1 gave way to Inserted
// new ones, the later frames moving with the difference. A record is made
// again from the level-8 groups of before: exact where the frames moved by a
// multiple of 256 (its state kept), else each group the union of the groups
// it now straddles (state 1, so the idle pass reads it again). A record that
// would cover new frames or a missing record goes.
void ShiftPeakList(TWavTmpPeakList &List, int64_t At, int64_t Removed, int64_t Inserted);

// CRC-32 of ISO 3309 / ITU-T V.42 (the zlib and PNG one).
class TCrc32 {
public:
    TCrc32();
    void Update(const void *Data, int Length);
    uint32_t Value() const { return ~FCrc; }

private:
    uint32_t FCrc;
};

constexpr int PeakCacheSlots = 100;

// "<Folder>~NN~.pk", NN = Slot as two decimal digits.
QString PeakCacheFileName(const QString &Folder, int Slot);

// The cache file operations. Tag is cut to 15 characters; a file is trusted
// only when its header, its checksums and (for loading) its source's current
// date and size agree. Load and Save answer True only when the whole file was
// read or written.
bool LoadPeakCacheFile(const QString &Folder, const QString &Tag, const QString &SourceFile, int Count,
                       TWavTmpPeakList &List);
bool SavePeakCacheFile(const QString &Folder, const QString &Tag, const QString &SourceFile, int Count,
                       const TWavTmpPeakList &List, bool Stereo);
bool DeletePeakCacheFile(const QString &Folder, const QString &Tag, const QString &SourceFile);
void PurgePeakCacheFiles(const QString &Folder, const QString &Tag);
