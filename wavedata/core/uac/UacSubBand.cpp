/*
 * Quantises, writes and reads one sub-band of coefficients, divided into three segments that have
 * their own level offset and codebook family. When encoding, Analyse derives levels, split and
 * offsets once, SetResolution requantises from them as often as the allocation asks, and Write
 * emits the last result. Read takes the same fields in the same order and rebuilds the values.
 * Quantise counts bits without writing, so its sum, Write and Read must change together.
 */
#include "wavedata/core/uac/UacSubBand.h"

#include "wavedata/core/uac/UacBitStream.h"
#include "wavedata/core/uac/UacHuffman.h"

#include <algorithm>
#include <cmath>

namespace {

struct TTables {
    TUacSegment Split[16][3];
    float Scale[128];
    float Factor[7];
    TTables()
    {
        // Entries 0..4: a = 9·(s+1), b = 9; 5..8: b = 18; 9..11: b = 27;
        // 12, 13: b = 36; 14: b = 45; 15: a = 5, b = 54.
        const int ab[16][2] = {{9, 9},   {18, 9},  {27, 9},  {36, 9},  {45, 9},  {9, 18},
                               {18, 18}, {27, 18}, {36, 18}, {9, 27},  {18, 27}, {27, 27},
                               {9, 36},  {18, 36}, {9, 45},  {5, 54}};
        for (int s = 0; s < 16; ++s) {
            const int a = ab[s][0], b = ab[s][1];
            // The third segment takes what is left of the band: entry 0 gives lengths 9, 9, 46 and
            // entry 15 gives 5, 54, 5.
            Split[s][0] = {0, a};
            Split[s][1] = {a, b};
            Split[s][2] = {a + b, UacBandWidth - a - b};
        }
        // One index step is 1 dB, with 127 as full scale: 127 gives 1.0 and 107 gives 0.1.
        for (int i = 0; i < 128; ++i)
            Scale[i] = static_cast<float>(std::pow(10.0, (i - 127) / 20.0));
        Factor[0] = 0.0f;
        // Applied by Read alone, pulling values slightly toward 0: 0.75 at resolution 1, 0.875 at
        // 2, 0.992 at 6.
        for (int r = 1; r <= 6; ++r)
            Factor[r] = static_cast<float>(1.0 - std::ldexp(1.0, -(r + 1)));
    }
};

const TTables &Tables()
{
    static const TTables tables;
    return tables;
}

const int OffsetDb[8] = {0, 3, 6, 9, 12, 18, 24, 30};

const TUacHuffman &SegmentBook(int R, int Family)
{
    // Resolution 1 has a single book, so the family is ignored there.
    return R == 1 ? UacTernaryCodebook() : UacFamilyCodebook(Family, R);
}

} // namespace

const TUacSegment *UacSplit(int S)
{
    return Tables().Split[S & 15];
}

int UacOffsetDb(int K)
{
    return OffsetDb[K & 7];
}

float UacScale(int I)
{
    return Tables().Scale[std::clamp(I, 0, 127)];
}

float UacFactor(int R)
{
    return Tables().Factor[std::clamp(R, 0, 6)];
}

TUacCodecStatistics &UacCodecStatistics()
{
    static TUacCodecStatistics statistics;
    return statistics;
}

TUacSubBand::TUacSubBand()
{
    // The books and tables are built by the first band.
    Tables();
    UacResolutionCodebook();
}

// Signs, magnitudes and levels are kept, so later calls of SetResolution do not look at FValues; a
// change to the coefficients needs a new Analyse.
void TUacSubBand::Analyse()
{
    const float *x = FValues;
    FMaxAM = 0;
    for (int i = 0; i < UacBandWidth; ++i) {
        FSign[i] = x[i] >= 0.0f ? 1 : -1;
        // The lower bound keeps the logarithm finite and the upper one clips at full scale. Levels
        // thus run from 1 to 127 and fit the 7-bit field.
        const float m = std::clamp(std::fabs(x[i]), 5e-7f, 1.0f);
        FMagnitude[i] = m;
        FLevel[i] = static_cast<int>(std::nearbyint(20.0f * std::log10(m))) + 127;
        FMaxAM = std::max(FMaxAM, FLevel[i]);
    }

    // The split whose segments deviate least from their means.
    float best = 0.0f;
    FSplit = 0;
    for (int s = 0; s < 16; ++s) {
        float total = 0.0f;
        for (const TUacSegment &seg : Tables().Split[s]) {
            // The mean taken relative to the first value, so that a segment of
            // equal values has a deviation of exactly 0.
            const float first = FMagnitude[seg.Offset];
            float shift = 0.0f;
            for (int i = seg.Offset; i < seg.Offset + seg.Length; ++i)
                shift += FMagnitude[i] - first;
            const float mean = first + shift / static_cast<float>(seg.Length);
            for (int i = seg.Offset; i < seg.Offset + seg.Length; ++i)
                total += (FMagnitude[i] - mean) * (FMagnitude[i] - mean);
        }
        // The strict comparison leaves a tie with the lower split number.
        if (s == 0 || total < best) {
            best = total;
            FSplit = s;
        }
    }

    for (int j = 0; j < 3; ++j) {
        const TUacSegment &seg = Tables().Split[FSplit][j];
        int peak = 0;
        for (int i = seg.Offset; i < seg.Offset + seg.Length; ++i)
            peak = std::max(peak, FLevel[i]);
        int k = 0;
        // Takes the largest offset that does not push the segment level below its peak. With
        // FMaxAM 100 and a peak of 85 the gap is 15, so k is 4 (12 dB) and the segment level 88.
        while (k < 7 && OffsetDb[k + 1] <= FMaxAM - peak)
            ++k;
        FOffsetIndex[j] = k;
        FSegmentLevel[j] = FMaxAM - OffsetDb[k];
    }
    SetResolution(6);
}

// The resolution asked for may not be the one that results, since Quantise drops to 0 when no
// value survives; callers have to look at it afterwards.
void TUacSubBand::SetResolution(int R)
{
    FResolution = std::clamp(R, 0, 6);
    // The largest quantised magnitude: 1 at resolution 1, 8 at 4, 32 at 6.
    FQmax = FResolution >= 1 ? 1 << (FResolution - 1) : 0;
    Quantise();
}

void TUacSubBand::Quantise()
{
    const TUacHuffman &resolutionBook = UacResolutionCodebook();
    if (FResolution < 1) {
        FCodedBits = resolutionBook.Length(0);
        return;
    }
    bool any = false;
    for (int j = 0; j < 3; ++j) {
        const TUacSegment &seg = Tables().Split[FSplit][j];
        const float g = Tables().Scale[std::max(0, FMaxAM - OffsetDb[FOffsetIndex[j]])];
        // Scales the segment level to FQmax. At resolution 4 and segment level 107 (0.1), a
        // magnitude of 0.05 becomes 0.05 · 80 = 4, which Read turns back into 4 · 0.96875 / 8 ·
        // 0.1 = 0.0484.
        const float d = (1.0f / g) * static_cast<float>(FQmax);
        for (int i = seg.Offset; i < seg.Offset + seg.Length; ++i) {
            const float e = FMagnitude[i] * d;
            int f;
            // Exactly one half counts as 1 here, whereas nearbyint would by default round it to 0.
            if (FResolution == 1)
                f = e >= 0.5f ? 1 : 0;
            else
                f = std::clamp(static_cast<int>(std::nearbyint(e)), 0, FQmax);
            FQuant[i] = f * FSign[i];
            any = any || f != 0;
        }
    }
    if (!any) {
        // Written as the 5-bit code of resolution 0, so it is counted as such.
        FResolution = 0;
        FQmax = 0;
        FCodedBits = resolutionBook.Length(0);
        return;
    }

    // The 20 bits are 7 for the level, 4 for the split and three offsets of 3; the 6 are three
    // family numbers of 2 bits, absent at resolution 1.
    int bits = resolutionBook.Length(FResolution) + 20 + (FResolution > 1 ? 6 : 0);
    for (int j = 0; j < 3; ++j) {
        const TUacSegment &seg = Tables().Split[FSplit][j];
        if (FResolution == 1) {
            FFamily[j] = 0;
            const TUacHuffman &book = UacTernaryCodebook();
            for (int i = seg.Offset; i < seg.Offset + seg.Length; ++i)
                bits += book.Length(FQuant[i]);
            continue;
        }
        int bestBits = 0;
        for (int family = 0; family < 4; ++family) {
            const TUacHuffman &book = UacFamilyCodebook(family, FResolution);
            int sum = 0;
            for (int i = seg.Offset; i < seg.Offset + seg.Length; ++i)
                sum += book.Length(FQuant[i]);
            // Family 0 sets the first sum, and on a tie the lower family stays.
            if (family == 0 || sum < bestBits) {
                bestBits = sum;
                FFamily[j] = family;
            }
        }
        bits += bestBits;
    }
    FCodedBits = bits;
}

void TUacSubBand::Write(TUacBitStream &Stream) const
{
    UacResolutionCodebook().Encode(Stream, FResolution);
    if (FResolution < 1)
        return;
    Stream.WriteBits(static_cast<uint32_t>(FMaxAM), 7);
    Stream.WriteBits(static_cast<uint32_t>(FSplit), 4);
    for (int j = 0; j < 3; ++j)
        Stream.WriteBits(static_cast<uint32_t>(FOffsetIndex[j]), 3);
    if (FResolution > 1) {
        for (int j = 0; j < 3; ++j)
            Stream.WriteBits(static_cast<uint32_t>(FFamily[j]), 2);
    }
    for (int j = 0; j < 3; ++j) {
        const TUacSegment &seg = Tables().Split[FSplit][j];
        const TUacHuffman &book = SegmentBook(FResolution, FFamily[j]);
        for (int i = seg.Offset; i < seg.Offset + seg.Length; ++i)
            book.Encode(Stream, FQuant[i]);
    }
}

void TUacSubBand::Read(TUacBitStream &Stream)
{
    // The clamp bounds whatever the book yields, as the result indexes tables and sets a shift.
    FResolution = std::clamp(UacResolutionCodebook().Decode(Stream), 0, 6);
    FQmax = FResolution >= 1 ? 1 << (FResolution - 1) : 0;
    // FValues is not touched here; CodeStep has already zeroed the spectrum.
    if (FResolution < 1)
        return;
    FMaxAM = static_cast<int>(Stream.ReadBits(7));
    FSplit = static_cast<int>(Stream.ReadBits(4));
    for (int j = 0; j < 3; ++j)
        FOffsetIndex[j] = static_cast<int>(Stream.ReadBits(3));
    for (int j = 0; j < 3; ++j)
        FFamily[j] = FResolution > 1 ? static_cast<int>(Stream.ReadBits(2)) : 0;
    TUacCodecStatistics &statistics = UacCodecStatistics();
    // Resolution 1 offers no choice of family and is not counted. Relaxed order is enough, because
    // the counters guard no other data.
    const bool counting = FResolution > 1 && statistics.Enabled.load(std::memory_order_relaxed);
    for (int j = 0; j < 3; ++j) {
        const TUacSegment &seg = Tables().Split[FSplit][j];
        // In a stream the offset can exceed the level, for example 30 against 5, so the index is
        // held at 0.
        const float step = UacFactor(FResolution) * (1.0f / static_cast<float>(FQmax)) *
                           Tables().Scale[std::max(0, FMaxAM - OffsetDb[FOffsetIndex[j]])];
        const TUacHuffman &book = SegmentBook(FResolution, FFamily[j]);
        for (int i = seg.Offset; i < seg.Offset + seg.Length; ++i) {
            FQuant[i] = book.Decode(Stream);
            FValues[i] = static_cast<float>(FQuant[i]) * step;
        }
        if (counting)
            statistics.Usage[FResolution][FFamily[j]].fetch_add(1, std::memory_order_relaxed);
    }
}
