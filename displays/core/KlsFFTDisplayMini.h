#pragma once
// The master panel's small 24-band LED spectrum: fed with the frames of the
// level meters, it keeps a level per band that jumps up and falls back by a
// sixth of the distance per feed, and paints 13 LED rows per band.

#include <QObject>
#include <QRect>

#include <memory>

class QPainter;
class TFFT;
struct TStereoFrame;

class TFFTDisplayMini : public QObject {
public:
    static constexpr int Bands = 24;
    static constexpr int FrameCount = 512;

    explicit TFFTDisplayMini(QObject *Owner = nullptr);
    ~TFFTDisplayMini() override;

    int Rows = 13;

    void Reset();
    // The first 512 frames (fewer are padded with silence; an empty feed
    // changes nothing).
    void Feed(const TStereoFrame *Frames, int Count);
    // The LED picture, 3 pixels a band from x = 4, 2 pixels a row up from y = 27.
    void Paint(QPainter &Canvas) const;
    // The same with every LED lit, or every one dark: the pictures a window
    // copies a band's rows from.
    void PaintAll(QPainter &Canvas, bool Lit) const;
    // The pixels of a band's LEDs in rows [From, To); empty when none.
    static QRect BandRows(int Band, int From, int To);
    // Lit rows of a band: its level rounded.
    int GetLevel(int Band) const;

private:
    std::unique_ptr<TFFT> FFFT;
    float FLevel[Bands] = {};
};
