/*
 * Holds one block of frames and draws part of it as a time trace. The sample rate and time base
 * set the span through Recompute, Accept stores a block and finds where the trace starts, and
 * DrawTrace reads the span from that offset. FDisplay and FIncoming trade places so that a
 * rejected block can be undone, and FPoints and FPrevious do so to let the last trace be wiped.
 */
#include "displays/core/OscilloscopeTrace.h"

#include "devices/core/WavType.h"

#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>

namespace {

constexpr int TimeBases[6] = {1, 2, 5, 10, 20, 50};

} // namespace

TOscilloscopeTrace::TOscilloscopeTrace()
    : FDisplay(MaxFrames, TStereoFrame{0, 0})
    , FIncoming(MaxFrames, TStereoFrame{0, 0})
{
    Recompute();
}

void TOscilloscopeTrace::SetSampleRate(int Rate)
{
    if (Rate < 1 || Rate == FSampleRate)
        return;
    FSampleRate = Rate;
    Recompute();
}

void TOscilloscopeTrace::SetTimePosition(int Position)
{
    FTimeBaseMs = TimeBases[std::clamp(Position, 1, 6) - 1];
    Recompute();
}

// The buffer is half as long again as the span, which leaves room to search for the trigger. At
// 44100 Hz and 50 ms that is 2205 and 3308 frames; at 192000 Hz the 9600 frames are cut to 9000,
// with a buffer of 13500. Both point lists are dropped, so an incremental draw right after this
// wipes nothing and the old trace needs a full draw to go.
void TOscilloscopeTrace::Recompute()
{
    // The buffer holds MaxFrames: at high rates the span shrinks to fit
    // rather than reading past it.
    FSpanFrames = int(std::lrint(FSampleRate / 1000.0 * FTimeBaseMs));
    FSpanFrames = std::clamp(FSpanFrames, 1, MaxFrames * 2 / 3);
    FBufferFrames = std::min(int(std::lrint(FSpanFrames * 1.5)), MaxFrames);
    FTriggerOffset = 0;
    FPoints.clear();
    FPrevious.clear();
}

int TOscilloscopeTrace::SpanMs() const
{
    return int(std::lrint(FSpanFrames * 1000.0)) / FSampleRate;
}

// A sample that is not finite counts as silence; a NaN would otherwise fail the comparisons in
// Accept and end the search there.
float TOscilloscopeTrace::Mono(int Index) const
{
    const TStereoFrame &f = FDisplay[Index];
    const float v = (f.Left + f.Right) / 2;
    return std::isfinite(v) ? v : 0.0f;
}

bool TOscilloscopeTrace::Accept(const TStereoFrame *Frames, int Count, bool Trigger)
{
    if (!Frames || Count <= 0)
        return false;
    // A short block is padded with silence, never read beyond.
    const int n = std::min(Count, MaxFrames);
    // The shown block moves to FIncoming and stays intact there until the new one is accepted.
    std::swap(FDisplay, FIncoming);
    std::copy(Frames, Frames + n, FDisplay.begin());
    std::fill(FDisplay.begin() + n, FDisplay.end(), TStereoFrame{0, 0});
    if (!Trigger || TriggerLevel == 0) {
        FTriggerOffset = 0;
        return true;
    }
    // The first loop looks for a low sample, the second for the rise after it. At level 0.01 the
    // samples 0.5, -0.02, 0, 0.02 stop the loops at 1 and 3. The limit keeps off + FSpanFrames
    // within FBufferFrames, so with 2205 and 3308 off ends at 1103 at the latest.
    int off = 0;
    while (off + FSpanFrames < FBufferFrames && Mono(off) > -TriggerLevel)
        ++off;
    while (off + FSpanFrames < FBufferFrames && Mono(off) < TriggerLevel)
        ++off;
    if (Mono(off) < TriggerLevel) {
        std::swap(FDisplay, FIncoming); // the old trace stays
        return false;
    }
    FTriggerOffset = off;
    return true;
}

QString TOscilloscopeTrace::DivisionLabel(int D, int N, int TimeBaseMs)
{
    QString s = QString::number(double(D) * TimeBaseMs / N, 'f', 1);
    if (s.endsWith(QStringLiteral(".0")))
        s.chop(2);
    return s + QStringLiteral(" ms");
}

void TOscilloscopeTrace::DrawTrace(QPainter &P, int W, int H, bool Incremental, bool Black, int RateHz)
{
    W = std::max(W, 10);
    const int h = std::max(H / 2, 10);
    const QColor panel = Black ? QColor(Qt::black) : QColor(Qt::white);

    // The points of the last draw become the ones to wipe, so incremental calls must go to the
    // same picture.
    FPrevious.swap(FPoints);
    FPoints.resize(FSpanFrames);
    for (int i = 0; i < FSpanFrames; ++i) {
        const int x = int(std::lrint(double(i) * W)) / FSpanFrames;
        // Silence lies at y = h; with Gain 1, a value of 1 reaches y = 0 and -1 reaches 2 * h.
        const double v = Mono(FTriggerOffset + i);
        // Beyond the window is drawn beyond it; only keep clear of overflow.
        const double y = std::clamp(std::nearbyint((1 - v * Gain) * h), -1e6, 1e6);
        FPoints[i] = QPoint(x, int(y));
    }

    if (!Incremental) {
        P.fillRect(0, 0, W + 1, 2 * h + 1, panel);
    } else if (!FPrevious.empty()) {
        P.setPen(QPen(panel, 1));
        P.drawPolyline(FPrevious.data(), int(FPrevious.size()));
    }
    P.setPen(QPen(Black ? QColor(0, 255, 255) : QColor(0, 0, 255), 1, Qt::SolidLine));
    P.drawPolyline(FPoints.data(), int(FPoints.size()));

    // The grid is drawn after the trace on each call, which also restores grid pixels that the
    // wiping erased.
    const QColor grid = Black ? QColor(75, 75, 75) : QColor(192, 192, 192);
    P.setPen(QPen(grid, 1, Qt::DotLine));
    for (int y : {h / 2, h, h + h / 2})
        P.drawLine(0, y, W, y);
    // Four divisions give steps of 0.5 and 5 ms for 2 and 20 ms; the other time bases divide
    // evenly enough by five, as 50 ms into 10 ms steps.
    const int divisions = (FTimeBaseMs == 2 || FTimeBaseMs == 20) ? 4 : 5;
    const QFontMetrics fm(P.font());
    for (int d = 1; d <= divisions; ++d) {
        const int x = d * W / divisions;
        P.setPen(QPen(grid, 1, Qt::DotLine));
        P.drawLine(x, 0, x, 2 * h);
        P.setPen(Qt::gray);
        P.drawText(QRect(x + 2, -1, W, fm.height()), Qt::AlignLeft | Qt::AlignTop, DivisionLabel(d, divisions, FTimeBaseMs));
    }
    if (Incremental) {
        const QString rate = QString::number(RateHz) + QStringLiteral(" Hz");
        const QRect r(W - fm.horizontalAdvance(rate) - 2, 2 * h - fm.height(), fm.horizontalAdvance(rate) + 2, fm.height());
        // Cleared first, because incremental drawing would otherwise print the new rate over the
        // old.
        P.fillRect(r, panel);
        P.setPen(Qt::gray);
        P.drawText(r, Qt::AlignLeft | Qt::AlignTop, rate);
    }
}
