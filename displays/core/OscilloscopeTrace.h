#pragma once
// The oscilloscope's picture: the mono sum of a block of frames as a time
// trace over a span set by the time base, started at a rising trigger level,
// with its grid of time divisions.

#include <QPoint>

#include <vector>

class QPainter;
struct TStereoFrame;

class TOscilloscopeTrace {
public:
    static constexpr int MaxFrames = 13500;

    TOscilloscopeTrace();

    int SampleRate() const { return FSampleRate; }
    // A rate below 1 is ignored: the span and the read interval divide by it.
    void SetSampleRate(int Rate);
    int TimeBaseMs() const { return FTimeBaseMs; }
    // TimeUpDown position 1..6: 1, 2, 5, 10, 20 or 50 ms.
    void SetTimePosition(int Position);
    int SpanFrames() const { return FSpanFrames; }
    int BufferFrames() const { return FBufferFrames; }
    // Shown span in milliseconds: the live read interval.
    int SpanMs() const;
    double Gain = 1.0;
    double TriggerLevel = 0.01;
    int TriggerOffset() const { return FTriggerOffset; }

    // Takes up to MaxFrames frames. With Trigger and a level other than 0 the
    // trace starts where the mono sum has fallen to -level and risen again to
    // level; false (the old trace kept) when the block never gets there.
    bool Accept(const TStereoFrame *Frames, int Count, bool Trigger);

    // Draws on a W x H area: the trace in aqua (blue on white) over the
    // panel colour, the dotted grid with its time labels, and, incremental
    // only, RateHz at the bottom right. Incremental drawing wipes the
    // previous trace instead of the whole area.
    void DrawTrace(QPainter &P, int W, int H, bool Incremental, bool Black, int RateHz);

    // The label of division D of N: D x TimeBaseMs / N with one decimal,
    // a trailing ".0" dropped, then " ms".
    static QString DivisionLabel(int D, int N, int TimeBaseMs);

private:
    float Mono(int Index) const;
    void Recompute();

    int FSampleRate = 44100;
    int FTimeBaseMs = 50;
    int FSpanFrames = 2205;
    int FBufferFrames = 3308;
    int FTriggerOffset = 0;
    std::vector<TStereoFrame> FDisplay;
    std::vector<TStereoFrame> FIncoming;
    std::vector<QPoint> FPoints, FPrevious;
};
