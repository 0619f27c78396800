/*
 * Turns blocks of stereo frames into magnitude spectra and draws the stored ones as a receding 3-D
 * landscape. Analyse writes each spectrum into the next row of a ring, and Draw reads the rows
 * back from newest to oldest. Gain and dB scaling are applied on storing, while the frequency
 * window and axis shape are applied on drawing, so the latter act on spectra already held. Row
 * stride is fixed at MaxBins, whatever the transform size.
 */
#include "displays/core/FFTWaterfall.h"

#include "devices/core/WavType.h"
#include "wavedata/core/dsp/Fft.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

TFFTWaterfall::TFFTWaterfall()
    : FFFT(std::make_unique<TFFT>())
{
    FFFT->SetFilter(true);
    // Must precede SetSize, whose Clear fills the ring; sized for the largest plot count and bin
    // count, it needs no reallocation later.
    FRing.assign(size_t(MaxPlots) * MaxBins, 0.0f);
    SetSize(256);
}

TFFTWaterfall::~TFFTWaterfall() = default;

void TFFTWaterfall::SetSize(int Size)
{
    int size = 128;
    // A Size of 1000 gives 512, because the next doubling would exceed it; anything below 256
    // stays at 128.
    while (size * 2 <= std::min(Size, 4096))
        size *= 2;
    if (size == FSize)
        return;
    FSize = size;
    FFFT->SetSize(size);
    Clear();
}

void TFFTWaterfall::SetNumPlots(int Count)
{
    // Integer division rounds down before the clamp: 149 becomes 100, and 30 becomes 0, then 50.
    const int plots = std::clamp(Count / 50 * 50, 50, MaxPlots);
    if (plots == FNumPlots)
        return;
    FNumPlots = plots;
    Clear();
}

void TFFTWaterfall::Clear()
{
    std::fill(FRing.begin(), FRing.end(), 0.0f);
    FWritePos = 0;
}

void TFFTWaterfall::Analyse(const TStereoFrame *Frames, int Count, bool Stereo)
{
    if (!Frames || Count <= 0)
        return;
    FFFT->Clear();
    float *t = FFFT->Time();
    const int n = std::min(Count, FSize);
    for (int i = 0; i < n; ++i) {
        const float s = Stereo ? (Frames[i].Left + Frames[i].Right) * 0.5f : Frames[i].Left;
        // A single NaN or infinity would spread through the transform into the whole spectrum.
        t[i] = std::isfinite(s) ? s : 0.0f;
    }
    FFFT->Forward(false);
    if (++FWritePos >= FNumPlots)
        FWritePos = 0;
    const double g = std::pow(10.0, std::clamp(GainDb, -40, 40) / 20.0);
    float *row = &FRing[size_t(FWritePos) * MaxBins];
    for (int i = 0; i < FSize / 2; ++i) {
        double v = g * FFFT->GetMagnitude(i);
        // With the 120 dB range a magnitude of 1 gives 0.515 and one of 1e-6 gives 0. Lower ones
        // turn negative and are cut in Draw. The 1e-15 floor keeps log10 away from zero.
        if (LogA)
            v = ((20 * std::log10(std::max(v, 1.0e-15)) + LogRangeDb) / LogRangeDb) * 0.5 * 1.03;
        row[i] = float(v * 1.03);
    }
}

float TFFTWaterfall::Value(int Age, int Bin) const
{
    // The second addition is needed since % keeps the sign: write position 2, age 5 and 100 plots
    // give -3, then row 97. Bin is not checked.
    const int r = ((FWritePos - Age) % FNumPlots + FNumPlots) % FNumPlots;
    return FRing[size_t(r) * MaxBins + Bin];
}

TFFTWaterfall::TBinWindow TFFTWaterfall::BinWindow() const
{
    const int hs = FSize / 2;
    const double nyquist = SampleRate / 2.0;
    double to = std::min<double>(FrequencyHigh, nyquist);
    double from = std::min<double>(FrequencyLow, nyquist);
    // Keeps the span at 10 Hz or more, as DrawAxes divides by it.
    if (to - 10 < from)
        from = to - 10;
    int b0 = int(std::lrint(from / nyquist * hs));
    const int b1 = std::min(int(std::lrint(to / nyquist * hs)), hs - 1);
    TBinWindow w{from, to, b0, b1};
    // Draw needs at least two bins. With both limits at 22000 Hz, rate 44100 and size 256, the
    // bins come out as 128 and 127, so First becomes 126.
    if (b0 >= b1)
        w.First = b1 - 1;
    if (w.First < 0) {
        w.First = 0;
        w.Last = 1;
    }
    return w;
}

double TFFTWaterfall::LogFrequencyPosition(double X)
{
    return std::log10(5 * X + 1) / std::log10(6.0);
}

std::vector<double> TFFTWaterfall::AxisTicks(double Span, double Start)
{
    std::vector<double> ticks;
    if (!(Span > 0) || !std::isfinite(Span))
        return ticks;
    const double p = std::floor(std::log10(Span));
    const double e = Span / std::pow(10.0, p);
    // A span of 22000 has e = 2.2, so the step is 5000 and the ticks run from 0 to 20000.
    const double f = e <= 1 ? 0.1 : e < 2 ? 0.2 : e < 5 ? 0.5 : e < 6 ? 1 : 2;
    const double step = f * std::pow(10.0, p);
    // Multiples counted, not summed, so that they stay exact.
    for (double k = std::ceil(Start / step - 1e-9); ticks.size() < 20; ++k) {
        const double v = k * step;
        // The small excess admits a tick lying exactly on the end of the span.
        if (!(v < Start + Span * 1.0001))
            break;
        ticks.push_back(v);
    }
    return ticks;
}

void TFFTWaterfall::Draw(QPainter &P, int W, int H)
{
    if (W <= 0 || H <= 0)
        return;
    FPlot.SetViewport(QSize(W, H));
    FPlot.SetZoom(5.2f);
    FPlot.SetRotation(Vec3{44, 2, -33});
    FPlot.SetCamera(Vec3{2, -3, 3});

    const TBinWindow win = BinWindow();
    const int n = win.Last - win.First + 1;
    // Positions are relative to the window, so the table depends on the bin count alone and its
    // size serves as the validity check.
    if (LogF && int(FLogTable.size()) != n) {
        FLogTable.resize(n);
        for (int j = 0; j < n; ++j)
            FLogTable[j] = float(LogFrequencyPosition(double(j) / n));
    }

    // The axes change only with the view: drawn once, then copied.
    const QString axesKey = QStringLiteral("%1 %2 %3 %4 %5")
                                .arg(int(LogF))
                                .arg(win.From, 0, 'g', 17)
                                .arg(win.To, 0, 'g', 17)
                                .arg(IntervalMs)
                                .arg(FNumPlots);
    // Whatever DrawAxes comes to depend on must also enter the key, or a stale picture is copied.
    FAxes.DrawTo(P, 0, 0, W, H, axesKey, [&](QPainter &A) {
        A.fillRect(0, 0, W, H, Qt::black);
        FPlot.SetCanvas(&A);
        DrawAxes(win);
        FPlot.SetCanvas(nullptr);
    });
    FPlot.SetCanvas(&P);

    FPlot.SetPenColor(QColor(0, 96, 96));
    FPlot.SetFillColor(QColor(0, 255, 255));
    FPoints.resize(n);
    const int span1 = std::max(win.Last - win.First, 1);
    for (int k = 0; k < FNumPlots; ++k) {
        const float *row = &FRing[size_t((FWritePos + FNumPlots - k) % FNumPlots) * MaxBins];
        const float y = -float(k) / FNumPlots;
        for (int i = win.First; i <= win.Last; ++i) {
            const int j = i - win.First;
            const float x = LogF ? FLogTable[j] : float(j) / span1;
            FPoints[j] = Vec3{x, y, std::clamp(row[i], 0.0f, 2.0f)};
        }
        // The last argument lies one and a half plot spacings deeper than the curve: -0.015 for
        // the newest of 100.
        FPlot.DrawCurveArea(FPoints.data(), n, (-k - 1.5f) / FNumPlots);
    }
    FPlot.SetCanvas(nullptr);
}

void TFFTWaterfall::DrawAxes(const TBinWindow &Win)
{
    const TBinWindow &win = Win;
    // Amplitude grid: the front plane and the left wall.
    for (int i = 1; i <= 10; ++i) {
        const float h = 0.05f * i;
        FPlot.SetPenColor(i % 5 == 0 ? QColor(96, 96, 96) : QColor(32, 32, 32));
        FPlot.MoveTo({0, 0, 0});
        FPlot.LineTo({0, 0, h});
        FPlot.LineTo({1, 0, h});
        FPlot.LineTo({1, 0, 0});
        FPlot.LineTo({0, 0, 0});
        FPlot.MoveTo({0, 0, h});
        FPlot.LineTo({0, -1, h});
        FPlot.LineTo({0, -1, 0});
    }

    FPlot.SetPenColor(QColor(96, 96, 96));
    const double span = win.To - win.From;
    for (double v : AxisTicks(span, win.From)) {
        float u = float((v - win.From) / span);
        // Bent by the same function as the curves' table, so ticks stay in line with the peaks.
        if (LogF)
            u = float(LogFrequencyPosition(u));
        const QString label = QString::number(v / 1000, 'f', 1) + QStringLiteral(" kHz");
        FPlot.TextOut({u, 0, 0.51f}, label, 1, 0);
        FPlot.TextOut({u, -1.04f, 0}, label, 0, 1);
        FPlot.MoveTo({u, 0, 0});
        FPlot.LineTo({u, 0, 0.5f});
        FPlot.MoveTo({u, -1, 0});
        FPlot.LineTo({u, -1.03f, 0});
    }
    const double seconds = IntervalMs / 1000.0 * FNumPlots;
    for (double a : AxisTicks(seconds, 0)) {
        // Matches the curves' depth: at 50 ms and 100 plots, 1 s falls at -0.2, where plot 20
        // lies.
        const float q = float(-a / seconds);
        FPlot.MoveTo({0.95f, q, 0});
        FPlot.LineTo({1.02f, q, 0});
        FPlot.TextOut({1.03f, q, 0}, QString::number(a, 'f', seconds < 1 ? 2 : 1) + QStringLiteral(" s"), 2, 0);
        FPlot.MoveTo({0, q, 0});
        FPlot.LineTo({0, q, 0.5f});
    }
}
