/*
 * Turns audio into ten band levels that light letters, and moves a star field independently of the
 * sound. InitBands sets the band edges, Feed updates levels and peaks from the transform, and
 * Second, called once a second, adapts the decay to the feed rate. DrawLetters reads those levels,
 * while MoveStars and DrawStars work on their own arrays, with FDrawn remembering what has to be
 * wiped.
 */
#include "displays/core/DiscoScene.h"

#include "devices/core/WavType.h"
#include "wavedata/core/dsp/Fft.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

const char Word[] = "KLARISONIC";
// Upper edge of each band; a band starts where the one before it ends, the first at bin 0.
constexpr double BandHz[TDiscoScene::Bands] = {200, 300, 500, 700, 1000, 2000, 3000, 5000, 7000, 10000};
constexpr double Factors[TDiscoScene::Bands][3] = {{1, 0, 0},   {1, 0.5, 0}, {1, 0.8, 0}, {1, 1, 0},    {0.7, 1, 0},
                                                  {0, 1, 0},   {0, 1, 0.7}, {0, 1, 1},   {0, 0.75, 1}, {0, 0, 1}};

int roundi(double V)
{
    return int(std::lrint(V));
}

} // namespace

TDiscoScene::TDiscoScene() : FFFT(std::make_unique<TFFT>())
{
    FFFT->SetSize(FFTSize);
    FFFT->SetFilter(true);
    FFFT->SetFifo(true);
    InitBands(44100);
}

TDiscoScene::~TDiscoScene() = default;

void TDiscoScene::InitBands(int Rate)
{
    const double nyquist = (Rate >= 1 ? Rate : 44100) / 2.0;
    const int bins = FFTSize / 2;
    // Low rates squeeze the bands below their Nyquist frequency.
    double s = 1;
    // At 44100 Hz the top edge falls on bin 464 and s stays 1. At 8000 Hz it would be bin 2560, so
    // s halves twice to 0.25 and the edge lands on 640.
    while (roundi(s * 10000 / nyquist * bins) >= bins)
        s /= 2;
    FBandEdge[0] = 0;
    for (int i = 0; i < Bands; ++i)
        FBandEdge[size_t(i) + 1] = std::min(roundi(s * BandHz[i] / nyquist * bins), bins - 1);
}

void TDiscoScene::Feed(const TStereoFrame *Frames, int Count)
{
    // Counts calls, not frames, since the decay in UpdateBand runs once per call.
    ++FFeedCount;
    for (int i = 0; i < Count; ++i) {
        float m = (Frames[i].Left + Frames[i].Right) * 0.5f;
        FFFT->AddSample(std::isfinite(m) ? m : 0.0f);
    }
    FFFT->Forward(true);
    for (int i = 0; i < Bands; ++i) {
        // The upper edge belongs to the next band. Two equal edges give an empty range, which
        // UpdateBand measures as 0.
        UpdateBand(FBandEdge[size_t(i)], FBandEdge[size_t(i) + 1] - 1, FLevel[size_t(i)]);
        FPeak[size_t(i)] = std::max(FPeak[size_t(i)], FLevel[size_t(i)]);
    }
}

void TDiscoScene::UpdateBand(int First, int Last, double &Level)
{
    double m = 0;
    if (Last >= First) {
        for (int b = First; b <= Last; ++b)
            m += FFFT->GetMagnitude(b);
        m /= (Last - First + 1);
    }
    // Rises show at once, falls are smoothed. At a feed rate of 100, b is 10, so a feed keeps
    // 10/11 of the old level; scaling b with the rate keeps the fall about equally long in time.
    if (m > Level) {
        Level = m;
    } else {
        const double b = FFeedRate / 10.0;
        Level = (m + Level * b) / (b + 1);
    }
}

void TDiscoScene::Second()
{
    if (FFeedCount <= 0)
        return;
    // One quarter new, three quarters old: 60 feeds after a rate of 100 give 90. Without feeds,
    // rate and peaks stay as they are.
    FFeedRate = (FFeedCount + 3 * FFeedRate) / 4;
    FFeedCount = 0;
    for (double &p : FPeak)
        p *= 0.9;
}

int TDiscoScene::Brightness(int I) const
{
    const double peak = FPeak[size_t(I)];
    // Half the peak gives 145, the full peak 255. The clamp is needed because Second can lower a
    // peak below its level.
    return peak > 0 ? std::clamp(roundi(FLevel[size_t(I)] * 220 / peak) + 35, 35, 255) : 35;
}

QColor TDiscoScene::LetterColour(int I, int Brightness)
{
    const double *f = Factors[I];
    return QColor(roundi(Brightness * f[0]), roundi(Brightness * f[1]), roundi(Brightness * f[2]));
}

void TDiscoScene::DrawLetters(QImage &Img)
{
    if (Img.isNull())
        return;
    const int W = Img.width(), H = Img.height();
    QPainter p(&Img);
    QFont font(QStringLiteral("Courier New"));
    font.setBold(true);
    // The smaller of W and 2 H decides: a 400 x 200 image gives 64 pixels.
    font.setPixelSize(std::max(1, roundi(0.16 * std::min(W, 2 * H))));
    p.setFont(font);
    const QFontMetrics fm(font);
    const int tw = fm.horizontalAdvance(QLatin1String(Word)), th = fm.height();
    if (FAdvance)
        FPhase = FPhase >= 249 ? 0 : FPhase + 1;
    for (int i = 0; i < Bands; ++i) {
        // The letter's middle swings between 0.10 H and 0.40 H. Dividing by 9 spreads one full
        // wave over the ten letters, and 250 phase steps make one cycle.
        const int y = roundi((0.15 * std::sin(2 * std::numbers::pi * (i / 9.0 + FPhase / 250.0)) + 0.25) * H) - th / 2;
        const int x = roundi(0.98 * i * W / 10) + 3;
        // The rectangle is as wide as the whole word, so a black fill also covers the places of
        // letters further right. These are drawn later, which is why the loop must run from left
        // to right. The bottom is cut at H / 2.
        const QRect clip = QRect(QPoint(x, y), QPoint(x + tw - 1, std::min(y + th, H / 2) - 1));
        if (clip.isEmpty())
            continue;
        p.setClipRect(clip);
        if (FAdvance)
            p.fillRect(clip, Qt::black);
        p.setPen(LetterColour(i, Brightness(i)));
        p.drawText(x, y + fm.ascent(), QString(QLatin1Char(Word[i])));
    }
    FAdvance = false;
}

void TDiscoScene::MoveStars(int W, int H)
{
    // Drops star 0 and frees the last place for a new star.
    std::move(FStars.begin() + 1, FStars.end(), FStars.begin());
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 9);
    TStar &s = FStars.back();
    // Up to 25 image widths from the centre, because DrawStars divides by the index plus one. An X
    // of 1000 is 10 pixels off the centre at index 99 and 20 at index 49, so moving down the array
    // makes a star fly outwards.
    s.X = roundi((unit(FRandom) - 0.5) * 50 * W);
    s.Y = roundi((unit(FRandom) - 0.5) * 50 * H);
    const int n = pick(FRandom);
    static const QColor colours[10] = {QColor(255, 0, 255), QColor(255, 255, 0), QColor(0, 255, 255),
                                       Qt::white,           Qt::white,           Qt::white,
                                       Qt::white,           Qt::white,           QColor(127, 127, 127),
                                       QColor(127, 127, 127)};
    s.Colour = colours[n];
    s.Big = n == 1 || n == 2 || n == 7;
}

void TDiscoScene::DrawStars(QImage &Img, bool Clear)
{
    if (Img.isNull())
        return;
    const int W = Img.width(), h = Img.height() / 2;
    const int cx = W / 2, cy = h / 2;
    if (Clear) {
        QPainter(&Img).fillRect(0, 0, W, h, Qt::black);
        return;
    }
    auto plot = [&](const TStar &s, int i, QRgb c) {
        const int x = roundi(double(s.X) / (i + 1)) + cx, y = roundi(double(s.Y) / (i + 1)) + cy;
        if (x < 1 || x > W - 1 || y < 1 || y > h - 1)
            return;
        const QPoint pts[5] = {{x, y}, {x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (int k = 0; k < (s.Big ? 5 : 1); ++k)
            if (pts[k].x() >= 0 && pts[k].x() < W && pts[k].y() >= 0 && pts[k].y() < h)
                Img.setPixel(pts[k], c);
    };
    for (int i = 0; i < Stars; ++i) {
        plot(FDrawn[size_t(i)], i, qRgb(0, 0, 0));
        plot(FStars[size_t(i)], i, FStars[size_t(i)].Colour.rgb());
    }
    // The next wipe recalculates the pixels from this copy and the same index, so it must hold
    // exactly what was drawn.
    FDrawn = FStars;
}
