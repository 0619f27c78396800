/*
 * Computes forward complex FFTs of power-of-two length on separate real and imaginary arrays.
 * ForSize builds a plan once per size and keeps it; the plan lists the passes and holds their
 * twiddles. Forward runs the passes in order, each radix-4 pass reading one buffer pair and
 * writing the other in an order that makes a final bit reversal unnecessary. QuarterWaveTable
 * caches cosine and sine tables in the same way, and FftScratch lends each thread a work buffer.
 */
#include "wavedata/dsp/FftCore.h"

#include "wavedata/dsp/SimdVec.h"

#include <cmath>
#include <memory>
#include <mutex>

namespace {

// The largest size is 2^24 = 16777216 points; the caches below have one slot per exponent 0..24.
constexpr int MaxLog2 = 24;

// The four-point butterfly of a decimation-in-frequency pass with its three
// twiddles, on vectors or on scalars alike.
template <typename T>
__attribute__((always_inline)) inline void Butterfly4(const T &ar, const T &ai, const T &br, const T &bi, const T &cr,
                                                      const T &ci, const T &dr, const T &di, const T &w1r,
                                                      const T &w1i, const T &w2r, const T &w2i, const T &w3r,
                                                      const T &w3i, T &y0r, T &y0i, T &y1r, T &y1i, T &y2r, T &y2i,
                                                      T &y3r, T &y3i)
{
    // a, b, c and d lie a quarter of the sub-transform apart. Result k is their four-point DFT
    // term k times twiddle k; y0 needs no twiddle because its factor is 1.
    const T apcr = ar + cr, apci = ai + ci;
    const T amcr = ar - cr, amci = ai - ci;
    const T bpdr = br + dr, bpdi = bi + di;
    const T bmdr = br - dr, bmdi = bi - di;
    y0r = apcr + bpdr;
    y0i = apci + bpdi;
    const T t2r = apcr - bpdr, t2i = apci - bpdi;
    y2r = t2r * w2r - t2i * w2i;
    y2i = t2r * w2i + t2i * w2r;
    const T t1r = amcr + bmdi, t1i = amci - bmdr; // (a - c) - j·(b - d)
    y1r = t1r * w1r - t1i * w1i;
    y1i = t1r * w1i + t1i * w1r;
    const T t3r = amcr - bmdi, t3i = amci + bmdr; // (a - c) + j·(b - d)
    y3r = t3r * w3r - t3i * w3i;
    y3i = t3r * w3i + t3i * w3r;
}

// First pass (stride 1): lanes run over the twiddle index p, so the four
// results of each lane are interleaved on the way out.
__attribute__((always_inline)) inline void Interleave4(const v8sf &y0, const v8sf &y1, const v8sf &y2, const v8sf &y3, float *out)
{
    // Indices 0..7 pick from the first operand and 8..15 from the second. The first two rounds
    // stay within the 128-bit halves and only the last crosses them. The output runs y0[0], y1[0],
    // y2[0], y3[0], y0[1] and so on, 32 floats in all.
    const v8si lo = {0, 8, 1, 9, 4, 12, 5, 13};
    const v8si hi = {2, 10, 3, 11, 6, 14, 7, 15};
    const v8si pairLo = {0, 1, 8, 9, 4, 5, 12, 13};
    const v8si pairHi = {2, 3, 10, 11, 6, 7, 14, 15};
    const v8si halvesLo = {0, 1, 2, 3, 8, 9, 10, 11};
    const v8si halvesHi = {4, 5, 6, 7, 12, 13, 14, 15};
    const v8sf t0 = __builtin_shuffle(y0, y1, lo);
    const v8sf t1 = __builtin_shuffle(y0, y1, hi);
    const v8sf t2 = __builtin_shuffle(y2, y3, lo);
    const v8sf t3 = __builtin_shuffle(y2, y3, hi);
    const v8sf u0 = __builtin_shuffle(t0, t2, pairLo);
    const v8sf u1 = __builtin_shuffle(t0, t2, pairHi);
    const v8sf u2 = __builtin_shuffle(t1, t3, pairLo);
    const v8sf u3 = __builtin_shuffle(t1, t3, pairHi);
    StoreV(out, __builtin_shuffle(u0, u1, halvesLo));
    StoreV(out + 8, __builtin_shuffle(u2, u3, halvesLo));
    StoreV(out + 16, __builtin_shuffle(u0, u1, halvesHi));
    StoreV(out + 24, __builtin_shuffle(u2, u3, halvesHi));
}

KLS_VECTOR_CLONES
void PassR4First(int n, const float *xr, const float *xi, float *yr, float *yi, const float *tw)
{
    // The loop takes 8 values of p at a time, so m must be a multiple of 8. That holds from n = 32
    // on, where m = 8, and is why smaller sizes use the scalar passes.
    const int m = n / 4;
    const float *w1r = tw, *w1i = tw + m, *w2r = tw + 2 * m, *w2i = tw + 3 * m, *w3r = tw + 4 * m,
                *w3i = tw + 5 * m;
    for (int p = 0; p < m; p += 8) {
        v8sf y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i;
        Butterfly4(LoadV(xr + p), LoadV(xi + p), LoadV(xr + p + m), LoadV(xi + p + m), LoadV(xr + p + 2 * m),
                   LoadV(xi + p + 2 * m), LoadV(xr + p + 3 * m), LoadV(xi + p + 3 * m), LoadV(w1r + p),
                   LoadV(w1i + p), LoadV(w2r + p), LoadV(w2i + p), LoadV(w3r + p), LoadV(w3i + p), y0r, y0i,
                   y1r, y1i, y2r, y2i, y3r, y3i);
        // Index p produces outputs 4p to 4p + 3, hence the factor 4 on the write position.
        Interleave4(y0r, y1r, y2r, y3r, yr + 4 * p);
        Interleave4(y0i, y1i, y2i, y3i, yi + 4 * p);
    }
}

// Stride-4 pass: each vector holds two twiddle indices of four lanes each;
// the twiddle table is stored expanded to match.
KLS_VECTOR_CLONES
void PassR4Quad(int size, const float *xr, const float *xi, float *yr, float *yi, const float *tw)
{
    // size is the whole transform length, not that of the sub-transform: q = size / 4 covers the
    // twiddle indices times the four lanes. For size 32 that is 8, two twiddle indices in a single
    // vector.
    const int q = size / 4;
    const float *w1r = tw, *w1i = tw + q, *w2r = tw + 2 * q, *w2i = tw + 3 * q, *w3r = tw + 4 * q,
                *w3i = tw + 5 * q;
    const v8si halvesLo = {0, 1, 2, 3, 8, 9, 10, 11};
    const v8si halvesHi = {4, 5, 6, 7, 12, 13, 14, 15};
    for (int i = 0; i < q; i += 8) {
        v8sf y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i;
        Butterfly4(LoadV(xr + i), LoadV(xi + i), LoadV(xr + i + q), LoadV(xi + i + q), LoadV(xr + i + 2 * q),
                   LoadV(xi + i + 2 * q), LoadV(xr + i + 3 * q), LoadV(xi + i + 3 * q), LoadV(w1r + i),
                   LoadV(w1i + i), LoadV(w2r + i), LoadV(w2i + i), LoadV(w3r + i), LoadV(w3i + i), y0r, y0i,
                   y1r, y1i, y2r, y2i, y3r, y3i);
        // The lower half of each vector belongs to twiddle index p = i / 4 and the upper half to p
        // + 1. Each index fills 16 consecutive outputs, four per result, so the lower halves go to
        // offsets 0..15 and the upper halves to 16..31.
        float *outR = yr + 4 * i, *outI = yi + 4 * i;
        StoreV(outR, __builtin_shuffle(y0r, y1r, halvesLo));
        StoreV(outR + 8, __builtin_shuffle(y2r, y3r, halvesLo));
        StoreV(outR + 16, __builtin_shuffle(y0r, y1r, halvesHi));
        StoreV(outR + 24, __builtin_shuffle(y2r, y3r, halvesHi));
        StoreV(outI, __builtin_shuffle(y0i, y1i, halvesLo));
        StoreV(outI + 8, __builtin_shuffle(y2i, y3i, halvesLo));
        StoreV(outI + 16, __builtin_shuffle(y0i, y1i, halvesHi));
        StoreV(outI + 24, __builtin_shuffle(y2i, y3i, halvesHi));
    }
}

// Strides of 8 and more: lanes run over the stride, the twiddles are scalars.
KLS_VECTOR_CLONES
void PassR4Wide(int n, int s, const float *xr, const float *xi, float *yr, float *yi, const float *tw)
{
    const int m = n / 4;
    // Distance between the four inputs of a butterfly. It equals a quarter of the whole transform
    // in every pass, since n shrinks as s grows.
    const int q = m * s;
    for (int p = 0; p < m; ++p) {
        const v8sf w1r = SplatV(tw[p]), w1i = SplatV(tw[m + p]), w2r = SplatV(tw[2 * m + p]),
                   w2i = SplatV(tw[3 * m + p]), w3r = SplatV(tw[4 * m + p]), w3i = SplatV(tw[5 * m + p]);
        const float *ar = xr + s * p, *ai = xi + s * p;
        // Each p reads s values from each input quarter and writes a block of 4s, with result k
        // starting at k · s. The inner loop needs s to be a multiple of 8; here it is 16, 64 and
        // so on.
        float *outR = yr + 4 * s * p, *outI = yi + 4 * s * p;
        for (int j = 0; j < s; j += 8) {
            v8sf y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i;
            Butterfly4(LoadV(ar + j), LoadV(ai + j), LoadV(ar + j + q), LoadV(ai + j + q), LoadV(ar + j + 2 * q),
                       LoadV(ai + j + 2 * q), LoadV(ar + j + 3 * q), LoadV(ai + j + 3 * q), w1r, w1i, w2r, w2i,
                       w3r, w3i, y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i);
            StoreV(outR + j, y0r);
            StoreV(outI + j, y0i);
            StoreV(outR + s + j, y1r);
            StoreV(outI + s + j, y1i);
            StoreV(outR + 2 * s + j, y2r);
            StoreV(outI + 2 * s + j, y2i);
            StoreV(outR + 3 * s + j, y3r);
            StoreV(outI + 3 * s + j, y3i);
        }
    }
}

// Last pass of an odd power of two: two-point butterflies without twiddles,
// in place.
KLS_VECTOR_CLONES
void PassR2Last(int s, float *xr, float *xi)
{
    // s is half the transform length. Each pair is read completely before it is stored and the
    // results return to the same two places, so no second buffer is needed.
    for (int j = 0; j < s; j += 8) {
        const v8sf ar = LoadV(xr + j), ai = LoadV(xi + j), br = LoadV(xr + s + j), bi = LoadV(xi + s + j);
        StoreV(xr + j, ar + br);
        StoreV(xi + j, ai + bi);
        StoreV(xr + s + j, ar - br);
        StoreV(xi + s + j, ai - bi);
    }
}

// Scalar passes for sizes below 32.
void PassScalar4(int n, int s, const float *xr, const float *xi, float *yr, float *yi, const float *tw)
{
    const int m = n / 4;
    // Same layout as the wide vector pass, one lane at a time: input i = s · p + j, output block 4
    // · s · p, result k at k · s. It also handles stride 1 and 4, so small sizes need no shuffles.
    const int q = m * s;
    for (int p = 0; p < m; ++p) {
        for (int j = 0; j < s; ++j) {
            const int i = s * p + j;
            float y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i;
            Butterfly4(xr[i], xi[i], xr[i + q], xi[i + q], xr[i + 2 * q], xi[i + 2 * q], xr[i + 3 * q],
                       xi[i + 3 * q], tw[p], tw[m + p], tw[2 * m + p], tw[3 * m + p], tw[4 * m + p], tw[5 * m + p],
                       y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i);
            const int o = 4 * s * p + j;
            yr[o] = y0r;
            yi[o] = y0i;
            yr[o + s] = y1r;
            yi[o + s] = y1i;
            yr[o + 2 * s] = y2r;
            yi[o + 2 * s] = y2i;
            yr[o + 3 * s] = y3r;
            yi[o + 3 * s] = y3i;
        }
    }
}

void PassScalar2(int s, float *xr, float *xi)
{
    for (int j = 0; j < s; ++j) {
        const float ar = xr[j], ai = xi[j], br = xr[s + j], bi = xi[s + j];
        xr[j] = ar + br;
        xi[j] = ai + bi;
        xr[s + j] = ar - br;
        xi[s + j] = ai - bi;
    }
}

// One flag and one slot per exponent, so first use from several threads builds an entry once while
// the others wait. Entries are not changed afterwards and can be read without a lock.
std::once_flag PlanOnce[MaxLog2 + 1];
std::unique_ptr<TFftPlan> Plans[MaxLog2 + 1];
std::once_flag TableOnce[MaxLog2 + 1];
std::vector<float> Tables[MaxLog2 + 1];

int Log2Ceil(int N)
{
    // Rounds up: 1000 gives 10, for 1024 points, and 1 or less gives 0. The limit also keeps the
    // shift in range, so sizes beyond 2^24 map to 24 and callers must stay within that.
    int log2 = 0;
    while ((1 << log2) < N && log2 < MaxLog2)
        ++log2;
    return log2;
}

} // namespace

// Passes: radix 4 while the sub-transform length is 4 or more, then one radix-2
// pass for odd powers of two. Pass k splits length n = N / 4^k with stride 4^k.
TFftPlan::TFftPlan(int N) : FSize(N)
{
    // Decided once for the whole plan, so vector and scalar passes are not mixed. Size 64 becomes
    // R4First, R4Quad and R4Wide; size 32 becomes R4First, R4Quad and R2Last; size 8 becomes
    // Scalar4 and Scalar2. Size 1 has no passes and leaves its data as it is.
    const bool vector = N >= 32;
    int n = N, s = 1;
    while (n >= 4) {
        TStage stage;
        stage.N = n;
        stage.S = s;
        // An offset rather than a pointer, because FTwiddles may move in memory when later stages
        // enlarge it.
        stage.Twiddle = FTwiddles.size();
        const int m = n / 4;
        if (!vector)
            stage.Kind = Scalar4;
        else if (s == 1)
            stage.Kind = R4First;
        else if (s == 4)
            stage.Kind = R4Quad;
        else
            stage.Kind = R4Wide;
        // The quad pass keeps each twiddle four times, in the lane order it reads.
        const int repeat = stage.Kind == R4Quad ? 4 : 1;
        // For size 64 the quad stage has n = 16 and m = 4, so count = 16, which is the q that
        // PassR4Quad uses to step through the table.
        const int count = m * repeat;
        FTwiddles.resize(stage.Twiddle + 6 * static_cast<size_t>(count));
        float *tw = FTwiddles.data() + stage.Twiddle;
        for (int i = 0; i < count; ++i) {
            const int p = i / repeat;
            for (int k = 1; k <= 3; ++k) {
                const double angle = -2.0 * M_PI * k * p / n;
                // Six runs of count values each: cosine and sine for k = 1, then for k = 2, then
                // for k = 3, the order in which the passes set up w1r to w3i. The negative angle
                // makes the transform a forward one, and rounding to float happens only after the
                // double computation.
                tw[(2 * k - 2) * count + i] = static_cast<float>(std::cos(angle));
                tw[(2 * k - 1) * count + i] = static_cast<float>(std::sin(angle));
            }
        }
        FStages.push_back(stage);
        n /= 4;
        s *= 4;
    }
    // What remains is a two-point transform whose only twiddle is 1, so the stage's table offset
    // of 0 is never read from.
    if (n == 2)
        FStages.push_back(TStage{vector ? R2Last : Scalar2, 2, s, 0});
}

const TFftPlan &TFftPlan::ForSize(int N)
{
    const int log2 = Log2Ceil(N);
    // The plan has the rounded-up size, so the caller's buffers must match that size and not the N
    // passed in.
    std::call_once(PlanOnce[log2], [log2] { Plans[log2].reset(new TFftPlan(1 << log2)); });
    return *Plans[log2];
}

void TFftPlan::Forward(float *Re, float *Im, float *Work) const
{
    // Work must hold 2 · FSize floats, apart from Re and Im: the first half pairs with Re, the
    // second with Im. The plan itself is only read, so threads may share it if each brings its own
    // buffers.
    float *xr = Re, *xi = Im, *yr = Work, *yi = Work + FSize;
    for (const TStage &stage : FStages) {
        const float *tw = FTwiddles.data() + stage.Twiddle;
        switch (stage.Kind) {
        case R4First:
            PassR4First(stage.N, xr, xi, yr, yi, tw);
            break;
        case R4Quad:
            // This pass takes the full size where the others take stage.N; with stage.N it would
            // cover only a quarter of the data.
            PassR4Quad(FSize, xr, xi, yr, yi, tw);
            break;
        case R4Wide:
            PassR4Wide(stage.N, stage.S, xr, xi, yr, yi, tw);
            break;
        case Scalar4:
            PassScalar4(stage.N, stage.S, xr, xi, yr, yi, tw);
            break;
        case R2Last:
            PassR2Last(stage.S, xr, xi);
            continue; // in place: no buffer swap
        case Scalar2:
            PassScalar2(stage.S, xr, xi);
            continue;
        }
        std::swap(xr, yr);
        std::swap(xi, yi);
    }
    // An odd number of radix-4 passes ends in Work, as with the three of size 64, and must be
    // copied back. Both pointers swap together, so testing xr is enough.
    if (xr != Re) {
        std::memcpy(Re, xr, sizeof(float) * FSize);
        std::memcpy(Im, xi, sizeof(float) * FSize);
    }
}

const float *QuarterWaveTable(int N)
{
    const int log2 = Log2Ceil(N);
    std::call_once(TableOnce[log2], [log2] {
        const int n = 1 << log2;
        std::vector<float> &table = Tables[log2];
        // Holds 2n pairs of cosine and sine for the angles pi · k / (2n), from 0 to just below pi.
        // The step follows the rounded-up n: asking for 1000 gives the table for 1024.
        table.resize(4 * static_cast<size_t>(n));
        for (int k = 0; k < 2 * n; ++k) {
            table[2 * k] = static_cast<float>(std::cos(M_PI * k / (2.0 * n)));
            table[2 * k + 1] = static_cast<float>(std::sin(M_PI * k / (2.0 * n)));
        }
    });
    // The vector is filled once and not resized again, so the pointer stays valid for later
    // callers.
    return Tables[log2].data();
}

float *FftScratch(size_t Count)
{
    // Each thread has one buffer, which grows but does not shrink. A later call on the same thread
    // returns the same memory, or moves it when more is asked for, so two uses must not overlap.
    // Old contents remain; callers cannot expect zeros.
    thread_local std::vector<float> scratch;
    if (scratch.size() < Count)
        scratch.resize(Count);
    return scratch.data();
}
