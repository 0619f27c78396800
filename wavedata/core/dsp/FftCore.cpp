/*
 * Computes unscaled forward complex Fourier transforms of power-of-two length on separate real and
 * imaginary arrays. A plan lists the passes and their twiddles; Run carries the data through them,
 * alternating between the caller's arrays and a work buffer, and each pass places its results so
 * that the output ends in natural order without a reordering step. From 32 points up the passes
 * run on vectors of four or eight floats, chosen at run time; smaller sizes use scalar code. Plans
 * and trigonometric tables are built once per size under call_once and then just read, so threads
 * can share them.
 */
#include "wavedata/core/dsp/FftCore.h"

#include "wavedata/core/dsp/SimdVec.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// The largest transform is 2^24 = 16777216 points; the arrays of plans and tables have one slot
// for each exponent from 0 to 24.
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
    // a, b, c and d lie a quarter of the sub-transform apart. With real inputs 1, 2, 3, 4 and unit
    // twiddles the results are y0 = 10, y1 = -2 + 2j, y2 = -2 and y3 = -2 - 2j, the four-point
    // transform. y0 needs no twiddle, as its factor is always 1.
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

// Vectors of four floats (SSE, NEON) and of eight (AVX2) run the same pass
// code; a width's traits say how results are spread on the way out.

template <typename V>
struct TVec;

// The pass templates rely on Width, Load, Store, Interleave4 and StoreQuad, so another vector
// width has to supply these with the same output order.
template <>
struct TVec<v4sf> {
    static constexpr int Width = 4;
    // Lane picks; lane numbers count on from a's lanes (0-3) into b's (4-7).
    __attribute__((always_inline)) static v4sf Lo(const v4sf &a, const v4sf &b)
    {
        return __builtin_shufflevector(a, b, 0, 4, 1, 5);
    }
    __attribute__((always_inline)) static v4sf Hi(const v4sf &a, const v4sf &b)
    {
        return __builtin_shufflevector(a, b, 2, 6, 3, 7);
    }
    __attribute__((always_inline)) static v4sf PairLo(const v4sf &a, const v4sf &b)
    {
        return __builtin_shufflevector(a, b, 0, 1, 4, 5);
    }
    __attribute__((always_inline)) static v4sf PairHi(const v4sf &a, const v4sf &b)
    {
        return __builtin_shufflevector(a, b, 2, 3, 6, 7);
    }
    // out[4j + k] = yk[j]: a 4x4 transpose.
    __attribute__((always_inline)) static void Interleave4(const v4sf &y0, const v4sf &y1, const v4sf &y2,
                                                           const v4sf &y3, float *out)
    {
        // t0 is y0[0] y1[0] y0[1] y1[1] and t2 is the same for y2 and y3, so PairLo(t0, t2) gives
        // y0[0] y1[0] y2[0] y3[0], the first row of the result.
        const v4sf t0 = Lo(y0, y1), t1 = Hi(y0, y1);
        const v4sf t2 = Lo(y2, y3), t3 = Hi(y2, y3);
        Store(out, PairLo(t0, t2));
        Store(out + 4, PairHi(t0, t2));
        Store(out + 8, PairLo(t1, t3));
        Store(out + 12, PairHi(t1, t3));
    }
    // The four results of one twiddle index (one vector) at out + 4k.
    __attribute__((always_inline)) static void StoreQuad(const v4sf &y0, const v4sf &y1, const v4sf &y2,
                                                         const v4sf &y3, float *out)
    {
        Store(out, y0);
        Store(out + 4, y1);
        Store(out + 8, y2);
        Store(out + 12, y3);
    }
    __attribute__((always_inline)) static v4sf Load(const float *p)
    {
        // Copying through memcpy puts no alignment demand on p, so callers may pass ordinary float
        // arrays.
        v4sf v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    __attribute__((always_inline)) static void Store(float *p, const v4sf &v) { std::memcpy(p, &v, sizeof v); }
};

// Here the Lo, Hi and Pair picks stay within each half of four lanes, and the Halves picks join
// halves of two vectors.
template <>
struct TVec<v8sf> {
    static constexpr int Width = 8;
    // Lane picks; lane numbers count on from a's lanes (0-7) into b's (8-15).
    __attribute__((always_inline)) static v8sf Lo(const v8sf &a, const v8sf &b)
    {
        return __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13);
    }
    __attribute__((always_inline)) static v8sf Hi(const v8sf &a, const v8sf &b)
    {
        return __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15);
    }
    __attribute__((always_inline)) static v8sf PairLo(const v8sf &a, const v8sf &b)
    {
        return __builtin_shufflevector(a, b, 0, 1, 8, 9, 4, 5, 12, 13);
    }
    __attribute__((always_inline)) static v8sf PairHi(const v8sf &a, const v8sf &b)
    {
        return __builtin_shufflevector(a, b, 2, 3, 10, 11, 6, 7, 14, 15);
    }
    __attribute__((always_inline)) static v8sf HalvesLo(const v8sf &a, const v8sf &b)
    {
        return __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11);
    }
    __attribute__((always_inline)) static v8sf HalvesHi(const v8sf &a, const v8sf &b)
    {
        return __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15);
    }
    // out[4j + k] = yk[j], built within 128-bit lanes first, then across.
    __attribute__((always_inline)) static void Interleave4(const v8sf &y0, const v8sf &y1, const v8sf &y2,
                                                           const v8sf &y3, float *out)
    {
        // Since the picks stay within halves, u0 holds the rows j = 0 and 4, u1 holds 1 and 5, u2
        // holds 2 and 6, u3 holds 3 and 7. The Halves picks then put the rows in order: 0 and 1, 2
        // and 3, 4 and 5, 6 and 7.
        const v8sf t0 = Lo(y0, y1), t1 = Hi(y0, y1);
        const v8sf t2 = Lo(y2, y3), t3 = Hi(y2, y3);
        const v8sf u0 = PairLo(t0, t2), u1 = PairHi(t0, t2);
        const v8sf u2 = PairLo(t1, t3), u3 = PairHi(t1, t3);
        Store(out, HalvesLo(u0, u1));
        Store(out + 8, HalvesLo(u2, u3));
        Store(out + 16, HalvesHi(u0, u1));
        Store(out + 24, HalvesHi(u2, u3));
    }
    // Two twiddle indices of four lanes each: their results at out and out + 16.
    __attribute__((always_inline)) static void StoreQuad(const v8sf &y0, const v8sf &y1, const v8sf &y2,
                                                         const v8sf &y3, float *out)
    {
        // The low half of each y belongs to twiddle index p and the high half to p + 1. One index
        // fills 16 floats, four results of four lanes, so the high halves start at out + 16.
        Store(out, HalvesLo(y0, y1));
        Store(out + 8, HalvesLo(y2, y3));
        Store(out + 16, HalvesHi(y0, y1));
        Store(out + 24, HalvesHi(y2, y3));
    }
    __attribute__((always_inline)) static v8sf Load(const float *p)
    {
        v8sf v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    __attribute__((always_inline)) static void Store(float *p, const v8sf &v) { std::memcpy(p, &v, sizeof v); }
};

// First pass (stride 1): lanes run over the twiddle index p, so the four
// results of each lane are interleaved on the way out.
template <typename V>
__attribute__((always_inline)) inline void PassR4First(int n, const float *xr, const float *xi, float *yr, float *yi,
                                                       const float *tw)
{
    using T = TVec<V>;
    // The vector passes run from 32 points up, so m is at least 8 and divides evenly by either
    // width; there is no remainder loop.
    const int m = n / 4;
    // The twiddle block is six runs of m values: real and imaginary parts of the first, second and
    // third factor. The constructor writes it in this order.
    const float *w1r = tw, *w1i = tw + m, *w2r = tw + 2 * m, *w2i = tw + 3 * m, *w3r = tw + 4 * m,
                *w3i = tw + 5 * m;
    for (int p = 0; p < m; p += T::Width) {
        V y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i;
        Butterfly4(T::Load(xr + p), T::Load(xi + p), T::Load(xr + p + m), T::Load(xi + p + m),
                   T::Load(xr + p + 2 * m), T::Load(xi + p + 2 * m), T::Load(xr + p + 3 * m),
                   T::Load(xi + p + 3 * m), T::Load(w1r + p), T::Load(w1i + p), T::Load(w2r + p), T::Load(w2i + p),
                   T::Load(w3r + p), T::Load(w3i + p), y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i);
        // Result k of index p lands at 4p + k, which gives the next pass its stride of 4.
        T::Interleave4(y0r, y1r, y2r, y3r, yr + 4 * p);
        T::Interleave4(y0i, y1i, y2i, y3i, yi + 4 * p);
    }
}

// Stride-4 pass: a vector holds the four lanes of one or two twiddle
// indices; the twiddle table is stored expanded to match.
template <typename V>
__attribute__((always_inline)) inline void PassR4Quad(int size, const float *xr, const float *xi, float *yr,
                                                      float *yi, const float *tw)
{
    using T = TVec<V>;
    // At stride 4 the index i = 4p + j runs over twiddle index and lane together. The loop
    // therefore covers a quarter of the whole size, not of the sub-transform, and the twiddles are
    // repeated to match i.
    const int q = size / 4;
    const float *w1r = tw, *w1i = tw + q, *w2r = tw + 2 * q, *w2i = tw + 3 * q, *w3r = tw + 4 * q,
                *w3i = tw + 5 * q;
    for (int i = 0; i < q; i += T::Width) {
        V y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i;
        Butterfly4(T::Load(xr + i), T::Load(xi + i), T::Load(xr + i + q), T::Load(xi + i + q),
                   T::Load(xr + i + 2 * q), T::Load(xi + i + 2 * q), T::Load(xr + i + 3 * q),
                   T::Load(xi + i + 3 * q), T::Load(w1r + i), T::Load(w1i + i), T::Load(w2r + i), T::Load(w2i + i),
                   T::Load(w3r + i), T::Load(w3i + i), y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i);
        T::StoreQuad(y0r, y1r, y2r, y3r, yr + 4 * i);
        T::StoreQuad(y0i, y1i, y2i, y3i, yi + 4 * i);
    }
}

// Strides of 8 and more: lanes run over the stride, the twiddles are scalars.
template <typename V>
__attribute__((always_inline)) inline void PassR4Wide(int n, int s, const float *xr, const float *xi, float *yr,
                                                      float *yi, const float *tw)
{
    using T = TVec<V>;
    const int m = n / 4;
    // The four inputs of a butterfly are q = Size / 4 apart in every pass, whatever the stride.
    const int q = m * s;
    for (int p = 0; p < m; ++p) {
        const V zero = {};
        // Adding a scalar to a zero vector copies it into all lanes. One twiddle index serves s
        // neighbouring values, so this is done once per p.
        const V w1r = zero + tw[p], w1i = zero + tw[m + p], w2r = zero + tw[2 * m + p], w2i = zero + tw[3 * m + p],
                w3r = zero + tw[4 * m + p], w3i = zero + tw[5 * m + p];
        const float *ar = xr + s * p, *ai = xi + s * p;
        // Each index p reads s values from each of four places and writes 4s values in a row. That
        // grouping is the stride of the following pass and is what makes a final reordering
        // unnecessary.
        float *outR = yr + 4 * s * p, *outI = yi + 4 * s * p;
        for (int j = 0; j < s; j += T::Width) {
            V y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i;
            Butterfly4(T::Load(ar + j), T::Load(ai + j), T::Load(ar + j + q), T::Load(ai + j + q),
                       T::Load(ar + j + 2 * q), T::Load(ai + j + 2 * q), T::Load(ar + j + 3 * q),
                       T::Load(ai + j + 3 * q), w1r, w1i, w2r, w2i, w3r, w3i, y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i);
            T::Store(outR + j, y0r);
            T::Store(outI + j, y0i);
            T::Store(outR + s + j, y1r);
            T::Store(outI + s + j, y1i);
            T::Store(outR + 2 * s + j, y2r);
            T::Store(outI + 2 * s + j, y2i);
            T::Store(outR + 3 * s + j, y3r);
            T::Store(outI + 3 * s + j, y3i);
        }
    }
}

// Last pass of an odd power of two: two-point butterflies without twiddles,
// in place.
template <typename V>
__attribute__((always_inline)) inline void PassR2Last(int s, float *xr, float *xi)
{
    using T = TVec<V>;
    // Each pair of outputs goes back to the two places its inputs came from, and all four loads
    // precede the stores, so no second buffer is needed. The stride is half the size, at least 16
    // here.
    for (int j = 0; j < s; j += T::Width) {
        const V ar = T::Load(xr + j), ai = T::Load(xi + j), br = T::Load(xr + s + j), bi = T::Load(xi + s + j);
        T::Store(xr + j, ar + br);
        T::Store(xi + j, ai + bi);
        T::Store(xr + s + j, ar - br);
        T::Store(xi + s + j, ai - bi);
    }
}

// Size is the length of the whole transform, N that of the sub-transforms of this pass and S their
// stride. The radix-2 pass works on Xr and Xi and ignores the Y pointers.
struct TPassArgs {
    int Size, N, S;
    const float *Xr, *Xi;
    float *Yr, *Yi;
    const float *Twiddle;
};

// One vector pass of Kind (0 first, 1 quad, 2 wide, 3 radix-2 last).
template <typename V>
__attribute__((always_inline)) inline void RunPass(int Kind, const TPassArgs &A)
{
    switch (Kind) {
    case 0:
        PassR4First<V>(A.N, A.Xr, A.Xi, A.Yr, A.Yi, A.Twiddle);
        break;
    case 1:
        PassR4Quad<V>(A.Size, A.Xr, A.Xi, A.Yr, A.Yi, A.Twiddle);
        break;
    case 2:
        PassR4Wide<V>(A.N, A.S, A.Xr, A.Xi, A.Yr, A.Yi, A.Twiddle);
        break;
    default:
        // The cast is valid because the plan puts this pass after radix-4 passes, so X already
        // points to a buffer that Run may write.
        PassR2Last<V>(A.S, const_cast<float *>(A.Xr), const_cast<float *>(A.Xi));
        break;
    }
}

void RunPassNarrow(int Kind, const TPassArgs &A)
{
    RunPass<v4sf>(Kind, A);
}

// Read with relaxed ordering: the flag stands alone and no other data is published through it.
std::atomic<bool> ForceNarrow{false};

#if defined(__x86_64__) && defined(__GNUC__)
// Must be called only when HasAvx2 is true, since the processor would otherwise meet instructions
// it does not have. The forced inlining of the pass templates brings them under this function's
// target setting.
__attribute__((target("avx2"))) void RunPassWide(int Kind, const TPassArgs &A)
{
    RunPass<v8sf>(Kind, A);
}

bool HasAvx2()
{
    // The processor is asked once, but the override is read on each call, so a change takes effect
    // with the next transform.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && !ForceNarrow.load(std::memory_order_relaxed);
}
#else
void RunPassWide(int Kind, const TPassArgs &A)
{
    RunPass<v4sf>(Kind, A);
}

bool HasAvx2()
{
    return false;
}
#endif

// Scalar passes for sizes below 32.
void PassScalar4(int n, int s, const float *xr, const float *xi, float *yr, float *yi, const float *tw)
{
    // The same index arithmetic as the wide pass, one lane at a time. Size 16 uses it twice, with
    // n = 16, s = 1 and then n = 4, s = 4.
    const int m = n / 4;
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

// Each slot is filled once, under its own flag, and is not replaced afterwards. That is why
// references and pointers handed out stay usable for the rest of the run.
std::once_flag PlanOnce[MaxLog2 + 1];
std::unique_ptr<TFftPlan> Plans[MaxLog2 + 1];
std::once_flag TableOnce[MaxLog2 + 1];
std::vector<float> Tables[MaxLog2 + 1];
std::once_flag HalfTableOnce[MaxLog2 + 1];
std::vector<float> HalfTables[MaxLog2 + 1];

// Rounds up: 1000 gives 10, and 1 or less gives 0. The result stops at MaxLog2, which keeps it a
// valid index into the arrays above.
int Log2Ceil(int N)
{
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
    // For 32 points the stages are n = 32, s = 1 (first), n = 8, s = 4 (quad) and n = 2, s = 16
    // (radix 2). For 64 they are 64 / 1, 16 / 4 and 4 / 16, with a wide pass last and no radix-2
    // pass. The product of n and s stays N throughout.
    const bool vector = N >= 32;
    int n = N, s = 1;
    while (n >= 4) {
        TStage stage;
        stage.N = n;
        stage.S = s;
        // Kept as an offset, not a pointer, because later stages enlarge FTwiddles and may move
        // it.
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
        const int count = m * repeat;
        FTwiddles.resize(stage.Twiddle + 6 * static_cast<size_t>(count));
        float *tw = FTwiddles.data() + stage.Twiddle;
        for (int i = 0; i < count; ++i) {
            const int p = i / repeat;
            for (int k = 1; k <= 3; ++k) {
                // Factor k of index p is e^(-2*pi*j*k*p/n); the minus sign makes this the forward
                // transform. With n = 32, p = 4 and k = 2 the angle is -pi/2, so the stored pair
                // is about 0 and -1. Angles are computed in double and rounded once on storing.
                const double angle = -2.0 * M_PI * k * p / n;
                tw[(2 * k - 2) * count + i] = static_cast<float>(std::cos(angle));
                tw[(2 * k - 1) * count + i] = static_cast<float>(std::sin(angle));
            }
        }
        FStages.push_back(stage);
        // Counts the passes that change buffers. The radix-2 pass works in place and is left out,
        // as the parity of this count decides where the result ends up.
        ++FPingPongPasses;
        n /= 4;
        s *= 4;
    }
    // n is now 1 or 2. The twiddle offset 0 is a filler, as this pass reads no twiddles.
    if (n == 2)
        FStages.push_back(TStage{vector ? R2Last : Scalar2, 2, s, 0});
}

const TFftPlan &TFftPlan::ForSize(int N)
{
    // A size that is not a power of two gets the next larger plan, so the arrays passed to it must
    // have the plan's length, not N.
    const int log2 = Log2Ceil(N);
    std::call_once(PlanOnce[log2], [log2] { Plans[log2].reset(new TFftPlan(1 << log2)); });
    return *Plans[log2];
}

void TFftPlan::Forward(float *Re, float *Im, float *Work) const
{
    // Input and output are the same arrays, so the first pass must write into Work, which needs
    // room for twice the size. After an odd number of radix-4 passes, as with 4 points, Run copies
    // the result back.
    Run(Re, Im, Re, Im, Work, true);
}

void TFftPlan::Forward(const float *InRe, const float *InIm, float *Re, float *Im, float *Work) const
{
    // Sizes 1 and 2 have no radix-4 pass. The radix-2 pass would write into the constant input, so
    // the data is copied first and transformed in the output arrays.
    if (FPingPongPasses == 0) {
        std::memcpy(Re, InRe, sizeof(float) * FSize);
        std::memcpy(Im, InIm, sizeof(float) * FSize);
        Run(Re, Im, Re, Im, Work, true);
        return;
    }
    // The passes alternate between Re/Im and Work: start on the side that
    // lets the last one land in Re/Im, so no copy is needed at either end.
    Run(InRe, InIm, Re, Im, Work, FPingPongPasses % 2 == 0);
}

void TFftPlan::Run(const float *InRe, const float *InIm, float *Re, float *Im, float *Work, bool FirstIntoWork) const
{
    // x is what the next pass reads, y what it writes and z the buffer after that. Work holds the
    // real parts in its first half and the imaginary parts in the second.
    const float *xr = InRe, *xi = InIm;
    float *ar = Re, *ai = Im, *br = Work, *bi = Work + FSize;
    if (!FirstIntoWork) {
        std::swap(ar, br);
        std::swap(ai, bi);
    }
    // Destination of the next pass, and the other buffer.
    float *yr = br, *yi = bi;
    float *zr = ar, *zi = ai;
    // Asked once per run, so that all passes of one transform use the same vector width. Both
    // widths read the same twiddle tables.
    const bool wide = HasAvx2();
    for (const TStage &stage : FStages) {
        const float *tw = FTwiddles.data() + stage.Twiddle;
        if (stage.Kind == Scalar4) {
            PassScalar4(stage.N, stage.S, xr, xi, yr, yi, tw);
        } else if (stage.Kind == Scalar2) {
            // In place; only ever after a pass that wrote one of our buffers.
            PassScalar2(stage.S, const_cast<float *>(xr), const_cast<float *>(xi));
            continue;
        } else {
            const int kind = stage.Kind == R4First ? 0 : stage.Kind == R4Quad ? 1 : stage.Kind == R4Wide ? 2 : 3;
            const TPassArgs args{FSize, stage.N, stage.S, xr, xi, yr, yi, tw};
            if (wide)
                RunPassWide(kind, args);
            else
                RunPassNarrow(kind, args);
            // The result stays where the input was, so the buffers must not be exchanged.
            if (stage.Kind == R2Last)
                continue;
        }
        // The output becomes the next input and the other buffer the next target. The caller's
        // separate input is read by the first radix-4 pass alone and then drops out of the
        // rotation.
        xr = yr;
        xi = yi;
        std::swap(yr, zr);
        std::swap(yi, zi);
    }
    // Reached with the result in Work when an in-place call had an odd number of radix-4 passes.
    if (xr != Re) {
        std::memcpy(Re, xr, sizeof(float) * FSize);
        std::memcpy(Im, xi, sizeof(float) * FSize);
    }
}

void FftForceNarrowVectors(bool Narrow)
{
    // Applies to the whole process; a transform already running keeps the width it began with.
    ForceNarrow = Narrow;
}

const float *QuarterWaveTable(int N)
{
    const int log2 = Log2Ceil(N);
    std::call_once(TableOnce[log2], [log2] {
        const int n = 1 << log2;
        std::vector<float> &table = Tables[log2];
        // Holds 2n pairs of cosine and sine, in steps of a quarter of the transform's basic angle
        // 2*pi/n, from 0 up to just below pi. For n = 4, k = 2 gives pi/4.
        table.resize(4 * static_cast<size_t>(n));
        for (int k = 0; k < 2 * n; ++k) {
            table[2 * k] = static_cast<float>(std::cos(M_PI * k / (2.0 * n)));
            table[2 * k + 1] = static_cast<float>(std::sin(M_PI * k / (2.0 * n)));
        }
    });
    return Tables[log2].data();
}

const float *HalfWaveTable(int N)
{
    const int log2 = Log2Ceil(N);
    std::call_once(HalfTableOnce[log2], [log2] {
        // For n = 8 the angles are 0, 45, 90 and 135 degrees: four cosines first, then four sines.
        // Keeping the two kinds in separate runs allows whole vectors of each to be loaded. The
        // lower limit of 1 gives n = 1 the single pair 1 and 0.
        const int n = 1 << log2, m = std::max(n / 2, 1);
        std::vector<float> &table = HalfTables[log2];
        table.resize(2 * static_cast<size_t>(m));
        // The same values as the quarter-wave table holds at index 4k.
        for (int k = 0; k < m; ++k) {
            table[size_t(k)] = static_cast<float>(std::cos(M_PI * (4 * k) / (2.0 * n)));
            table[size_t(m + k)] = static_cast<float>(std::sin(M_PI * (4 * k) / (2.0 * n)));
        }
    });
    return HalfTables[log2].data();
}

// Each thread has its own buffer, which grows but does not shrink. A later call on the same thread
// returns the same memory or, after growing, frees the old block, so a caller must be done with
// one result before asking for another. The contents are whatever the last user left.
float *FftScratch(size_t Count)
{
    // Aligned to a cache line: the passes read and write the work buffer in
    // whole vectors, and a vector that straddles two lines costs both.
    constexpr size_t Line = 64 / sizeof(float);
    thread_local std::vector<float> scratch;
    if (scratch.size() < Count + Line)
        scratch.resize(Count + Line);
    // If the data starts 16 bytes past a line boundary, misalignment is 4 and 12 floats are
    // skipped. At most 15 are skipped, which the extra Line floats cover; the outer remainder
    // turns a skip of 16 into 0.
    const size_t misalignment = reinterpret_cast<uintptr_t>(scratch.data()) / sizeof(float) % Line;
    return scratch.data() + (Line - misalignment) % Line;
}
