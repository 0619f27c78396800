#pragma once
// Coding of one UAC sub-band of 64 cosine coefficients: analysis into levels
// and three segments, quantisation at a resolution of 0..6 bits, the bit
// cost, and writing and reading the band. Also the fixed tables the encoder
// and decoder share.

#include <atomic>
#include <cstdint>

class TUacBitStream;

constexpr int UacBandWidth = 64;

struct TUacSegment {
    int Offset;
    int Length;
};
// Split entry S (0..15): the three consecutive segments of a band.
const TUacSegment *UacSplit(int S);
// Level offset in dB of index K (0..7): 0, 3, 6, 9, 12, 18, 24, 30.
int UacOffsetDb(int K);
// 10^((I - 127) / 20) for I = 0..127.
float UacScale(int I);
// 1 - 2^-(R+1) for R = 1..6, 0 for R = 0.
float UacFactor(int R);

// Codebook usage of the decoder per (resolution 2..6, family 0..3), counted
// while Enabled is on; the codec test window shows and resets the counters.
struct TUacCodecStatistics {
    std::atomic<bool> Enabled{false};
    std::atomic<uint32_t> Usage[7][4] = {};
};
TUacCodecStatistics &UacCodecStatistics();

class TUacSubBand {
public:
    TUacSubBand();

    // The band's 64 spectrum values (inside a decoder's block).
    void SetValues(float *Values) { FValues = Values; }
    float *Values() const { return FValues; }

    // Levels, split and segment offsets from the values, then Resolution 6.
    void Analyse();

    int Resolution() const { return FResolution; }
    // Re-quantises at R (0..6) and recomputes CodedBits; a band whose values
    // all quantise to 0 drops to resolution 0.
    void SetResolution(int R);
    // The peak level (0..127).
    int maxAM() const { return FMaxAM; }
    // Bits the band takes when written at the current resolution.
    int CodedBits() const { return FCodedBits; }

    int Split() const { return FSplit; }
    int SegmentOffsetIndex(int J) const { return FOffsetIndex[J]; }
    int SegmentFamily(int J) const { return FFamily[J]; }
    int Level(int Bin) const { return FLevel[Bin]; }
    int Quantised(int Bin) const { return FQuant[Bin]; }

    void Write(TUacBitStream &Stream) const;
    // Into values the caller has zeroed.
    void Read(TUacBitStream &Stream);

private:
    void Quantise();

    float *FValues = nullptr;
    int FResolution = 0;
    int FQmax = 0;
    int FMaxAM = 0;
    int FLevel[UacBandWidth] = {};
    float FMagnitude[UacBandWidth] = {};
    int8_t FSign[UacBandWidth] = {};
    int FQuant[UacBandWidth] = {};
    int FSplit = 0;
    int FOffsetIndex[3] = {};
    int FSegmentLevel[3] = {};
    int FFamily[3] = {};
    int FCodedBits = 0;
};
