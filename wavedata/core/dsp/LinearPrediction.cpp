/*
 * Extrapolates a signal by linear prediction. Burg's recursion fits the coefficients to the
 * history, raising the order by one per pass, and the continuation then feeds each predicted value
 * back in as input for the next.
 */
#include "wavedata/core/dsp/LinearPrediction.h"

#include <algorithm>
#include <cmath>

std::vector<double> BurgCoefficients(const float *Samples, int Count, int Order)
{
    // Pass m sums from n = m + 1, so capping at Count - 1 leaves the last pass at least one term.
    Order = std::max(0, std::min(Order, Count - 1));
    std::vector<double> a(1, 1.0);
    if (Order == 0)
        return a;
    // Forward and backward prediction errors, both starting as the signal.
    std::vector<double> f(Samples, Samples + Count), b(f);
    a.reserve(size_t(Order) + 1);
    std::vector<double> next;
    for (int m = 0; m < Order; ++m) {
        double num = 0.0, den = 0.0;
        for (int n = m + 1; n < Count; ++n) {
            num += f[size_t(n)] * b[size_t(n - 1)];
            den += f[size_t(n)] * f[size_t(n)] + b[size_t(n - 1)] * b[size_t(n - 1)];
        }
        // |k| <= 1 by construction: the model stays stable.
        const double k = den > 0.0 && std::isfinite(den) ? -2.0 * num / den : 0.0;
        next.assign(a.size() + 1, 0.0);
        // Adds k times the reversed coefficients, keeping a[0] at 1: {1, -0.5} with k = 0.2
        // becomes {1, -0.6, 0.2}.
        for (size_t i = 0; i < a.size(); ++i) {
            next[i] += a[i];
            next[a.size() - i] += k * a[i];
        }
        a.swap(next);
        // Runs downwards because b[n] is overwritten from b[n - 1], which must still hold the
        // previous order's error.
        for (int n = Count - 1; n > m; --n) {
            const double fn = f[size_t(n)], bn = b[size_t(n - 1)];
            f[size_t(n)] = fn + k * bn;
            b[size_t(n)] = bn + k * fn;
        }
    }
    return a;
}

void PredictContinuation(const float *History, int HistoryCount, int Order, float *Out, int Count)
{
    const std::vector<double> a = BurgCoefficients(History, std::max(HistoryCount, 0), Order);
    const int order = int(a.size()) - 1;
    // The last `order` samples, newest last, then each prediction appended.
    std::vector<double> y(size_t(order) + size_t(std::max(Count, 0)));
    for (int i = 0; i < order; ++i)
        y[size_t(i)] = History[HistoryCount - order + i];
    // With a = {1, -0.5} and a last sample of 8, this yields 4, 2, 1. Order 0 leaves the sum empty
    // and outputs zeros.
    for (int n = 0; n < Count; ++n) {
        double e = 0.0;
        for (int i = 1; i <= order; ++i)
            e -= a[size_t(i)] * y[size_t(order + n - i)];
        y[size_t(order + n)] = e;
        Out[n] = std::isfinite(e) ? float(e) : 0.0f;
    }
}
