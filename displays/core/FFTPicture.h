#pragma once
// The spectrum analyser's picture: averaged magnitude spectra of one or two
// channels drawn as line traces with hold curves, grid and zoom window on a
// logarithmic or linear frequency axis, or as LED bars. Drawing is
// incremental while frames stream in: the previous traces are wiped and the
// new ones drawn, the grid at most every 333 ms of feed time.

#include "displays/core/CachedPicture.h"

#include <QString>
#include <QPoint>
#include <QRect>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QColor;
class QPainter;
class TFFT;
struct TStereoFrame;

class TFFTPicture {
public:
    static constexpr int MaxSize = 4096;
    static constexpr int MaxBins = MaxSize / 2;

    TFFTPicture();
    ~TFFTPicture();

    // Settings the window keeps in step with its controls.
    int Range = 9;            // 20 dB steps shown (2..10)
    bool Correction = true;   // labels shifted by 40 dB, curve by 3 log2(Size)
    bool LogX = true;
    bool MinMax = false;
    bool LED = false;
    bool Black = true;
    bool StereoWanted = true; // two channels when the source is stereo

    int Size() const { return FSize; }
    int HSize() const { return FSize / 2; }
    double CorrectionDb() const { return FCorrectionDb; }
    // Clamped to 128..4096 and rounded down to a power of two; clears the
    // traces (not the spectra).
    void SetSize(int Size);
    int SampleRate() const { return FSampleRate; }
    // A new rate returns to the full view; below 1 is ignored.
    void SetSampleRate(int Rate);

    // One analysis of the first Size frames (fewer are padded with silence;
    // samples that are no numbers count as silence). Average blends into the
    // running spectrum with Weight. Returns whether two channels were
    // analysed; false and nothing done for an empty block.
    bool Analyse(const TStereoFrame *Frames, int Count, bool Average, bool Stereo);
    float Spectrum(int Channel, int Bin) const { return FSpectrum[Channel][Bin]; }

    // Analyses counted since the last Tick, the measured rate and the weight.
    int FeedCount = 0;
    int RateHz = 40;
    float Weight = 5.0f;
    // The refresh timer's step: the rate and weight from the feed count.
    void Tick(int Speed);
    void ResetRate(int Speed);
    // Clears traces, holds and LEDs (and the spectra when asked); the holds
    // are cleared again one second after Now (HoldResetTime).
    void ClearTraces(bool ClearSpectra, int64_t Now);
    void ClearHolds(int H);
    int64_t HoldResetTime = 0;
    bool FirstFrame = false;

    // Times of feed time in milliseconds deciding grid and hold redraws.
    int64_t LastFeedTime = 0;
    int64_t LastGridTime = 0;
    int64_t LastHoldTime = 0;

    // Visible part of the axes as fractions 0..1.
    struct TZoom {
        double X0 = 0, Y0 = 0, X1 = 1, Y1 = 1, ScaleX = 1, ScaleY = 1;
    };
    const TZoom &Zoom() const { return FZoom; }
    void ResetZoom() { FZoom = TZoom(); }
    // Zoom to the rectangle between two points of a W x H picture. A
    // rectangle spanning the whole width (or height) keeps that range; one
    // drawn right to left returns to the full view; one without height is
    // ignored. Returns whether the zoom window changed.
    bool ZoomToRect(QPoint A, QPoint B, int W, int H);

    // Axis transforms on a W x H picture; -1 and W + 1 (H + 1) stand for
    // "outside".
    int FractionToColumn(double F, int W) const;
    int BinToColumn(int Bin, int W) const { return FractionToColumn(double(Bin) / HSize(), W); }
    int MagnitudeToRow(double V, int H) const;
    // Frequency (x) and level (y) fractions of a pixel, zoom included.
    void PixelToFraction(int X, int Y, int W, int H, double &FX, double &FY) const;
    // The read-out text of a pixel: "kHz  " and "dB" values.
    QString ReadOut(int X, int Y, int W, int H) const;

    // The mouse read-out and the zoom rectangle being dragged.
    struct TCursor {
        int X = -1, Y = -1, AnchorX = 0, AnchorY = 0;
        bool Dragging = false;
        QString Text;
    };
    TCursor Cursor;

    // Draws on the W x H picture; a full drawing fills it first and resets
    // the feed, grid and hold times.
    void DrawFrame(QPainter &P, int W, int H, bool TwoChannels, bool Incremental);
    // Lit LED count of a column after the last LED drawing.
    int LEDLit(int Column) const { return FLEDShown[Column]; }
    int LEDRows() const { return FLEDRows; }
    // Hold rows after the last drawing.
    float MaxHoldY(int Bin) const { return FMaxHoldY[Bin]; }
    float MinHoldY(int Bin) const { return FMinHoldY[Bin]; }

    // The grid's labels as the last drawing placed them; no two overlap.
    struct TGridLabel {
        QRect Rect;
        QString Text;
    };
    const std::vector<TGridLabel> &GridLabels() const { return FGridLabels; }

    // Up to eight ticks between Low and High, ascending in the upper slots;
    // empty slots hold EmptyTick.
    static constexpr double EmptyTick = -1.0e36;
    static std::array<double, 8> NiceTicks(double Low, double High);
    // Three decimals with trailing zeros and point removed ("0.5", "20").
    static QString FormatTrimmed(double Value);

private:
    void DrawSpectrum(QPainter &P, int W, int H, bool TwoChannels, bool Incremental);
    void DrawLED(QPainter &P, int W, int H, bool Incremental);
    void DrawGrid(QPainter &P, int W, int H);
    void DrawReadOut(QPainter &P, const TCursor &C, int W, int H, const QColor &Colour);

    std::unique_ptr<TFFT> FFFT;
    int FSize = 0;
    double FCorrectionDb = 0;
    int FSampleRate = 44100;
    TZoom FZoom;
    std::vector<float> FSpectrum[2];
    std::vector<float> FMaxHoldY, FMinHoldY;
    std::vector<uint8_t> FLEDShown, FLEDNow;
    int FLEDRows = 0;
    // Current traces of both channels, previous traces, holds and previous holds.
    std::vector<QPoint> FTrace[2], FPrevTrace[2], FMinHold, FMaxHold, FPrevMinHold, FPrevMaxHold;
    TCursor FPrevCursor;
    std::vector<TGridLabel> FGridLabels;
    TCachedPicture FRateLabel;
    // Column of each bin, kept while the width, size, axis and zoom stay.
    const std::vector<int> &Columns(int W);
    std::vector<int> FColumns;
    int FColumnsW = -1;
    bool FColumnsLogX = false;
    TZoom FColumnsZoom;
    int FHoldHeight = 0;
    // The lowest level drawn, 10^(-Range - 3), for the range it was made for.
    mutable int FFloorRange = 0;
    mutable double FFloor = 0;
};
