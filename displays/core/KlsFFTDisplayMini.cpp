#include "displays/core/KlsFFTDisplayMini.h"

#include "devices/core/WavType.h"
#include "wavedata/core/dsp/Fft.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Band widths in bins from bin 0 up: 180 of the 256 bins, about a third of
// an octave each above the lowest bands.
constexpr int BandWidths[TFFTDisplayMini::Bands] = {1, 1, 1, 2, 1, 1, 2,  2,  2,  2,  2,  3,
                                                    3, 4, 4, 6, 6, 8, 11, 12, 15, 21, 29, 41};

} // namespace

TFFTDisplayMini::TFFTDisplayMini(QObject *Owner)
    : QObject(Owner)
    , FFFT(std::make_unique<TFFT>())
{
    FFFT->SetFilter(true);
    FFFT->SetSize(FrameCount);
}

TFFTDisplayMini::~TFFTDisplayMini() = default;

void TFFTDisplayMini::Reset()
{
    std::fill(std::begin(FLevel), std::end(FLevel), 0.0f);
}

void TFFTDisplayMini::Feed(const TStereoFrame *Frames, int Count)
{
    if (!Frames || Count <= 0)
        return;
    // The transform sets every bin anew: only its input is written, the
    // frames and, after fewer of them, silence.
    float *t = FFFT->Time();
    const int n = std::min(Count, FrameCount);
    for (int i = 0; i < n; ++i) {
        const float s = (Frames[i].Left + Frames[i].Right) * 0.5f;
        t[i] = std::isfinite(s) ? s : 0.0f;
    }
    std::fill(t + n, t + FrameCount, 0.0f);
    FFFT->Forward(false);
    int bin = 0;
    for (int b = 0; b < Bands; ++b) {
        float m = 0;
        for (int end = bin + BandWidths[b]; bin < end; ++bin)
            m = std::max(m, FFFT->GetMagnitude(bin));
        const double d = 20 * std::log10(std::max(double(m), 0.001));
        const float v = float(std::min(13.0 / 45.0 * (d + 60), 13.0));
        FLevel[b] = v > FLevel[b] ? v : (v + 5 * FLevel[b]) / 6;
    }
}

int TFFTDisplayMini::GetLevel(int Band) const
{
    return Band >= 0 && Band < Bands ? int(std::lrint(FLevel[Band])) : 0;
}

namespace {

// Each LED a two-pixel line in its colour; the pen changes only when the
// lit state does.
template <class TLit> void PaintLeds(QPainter &Canvas, int Rows, TLit IsLit)
{
    const QColor lit(150, 230, 255), unlit(30, 46, 50);
    bool litPen = false;
    Canvas.setPen(unlit);
    for (int i = 0; i < Rows; ++i)
        for (int j = 0; j < TFFTDisplayMini::Bands; ++j) {
            const bool on = IsLit(i, j);
            if (on != litPen) {
                litPen = on;
                Canvas.setPen(on ? lit : unlit);
            }
            Canvas.drawLine(3 * j + 4, 27 - 2 * i, 3 * j + 5, 27 - 2 * i);
        }
}

} // namespace

void TFFTDisplayMini::Paint(QPainter &Canvas) const
{
    PaintLeds(Canvas, Rows, [this](int i, int j) { return i < GetLevel(j); });
}

void TFFTDisplayMini::PaintAll(QPainter &Canvas, bool Lit) const
{
    PaintLeds(Canvas, Rows, [Lit](int, int) { return Lit; });
}

QRect TFFTDisplayMini::BandRows(int Band, int From, int To)
{
    if (To <= From)
        return {};
    return QRect(3 * Band + 4, 27 - 2 * (To - 1), 2, 2 * (To - From) - 1);
}
