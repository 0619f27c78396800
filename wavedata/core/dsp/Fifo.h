#pragma once
// Fixed-length rings used as delay lines and sliding windows by the click,
// gap, dynamics, modulation and pitch filters.

#include <algorithm>
#include <cstdint>
#include <vector>

template <typename T>
class TFifoOf {
public:
    int Size() const { return FSize; }
    // The next cell to overwrite, which is also the oldest element.
    int Pos() const { return FPos; }
    const std::vector<T> &Items() const { return FItems; }

    // A new length empties the ring.
    void SetSize(int N)
    {
        N = std::max(0, N);
        if (N == FSize)
            return;
        FItems.assign(N, T());
        FSize = N;
        Clear();
    }

    void Clear()
    {
        FPos = 0;
        std::fill(FItems.begin(), FItems.end(), T());
    }

    // Element I counted from the oldest: Get(0) is the value put Size calls
    // ago, any I >= Size reads the newest. An empty ring reads 0.
    T Get(int I) const
    {
        if (FSize == 0)
            return T();
        I = std::clamp(I, 0, FSize - 1) + FPos;
        return FItems[I >= FSize ? I - FSize : I];
    }

    void Put(T V)
    {
        if (FSize == 0)
            return;
        FItems[FPos] = V;
        if (++FPos == FSize)
            FPos = 0;
    }

private:
    std::vector<T> FItems;
    int FSize = 0;
    int FPos = 0;
};

using TIntegerFifo = TFifoOf<int32_t>;
using TSingleFifo = TFifoOf<float>;
