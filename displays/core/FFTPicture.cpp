/*
 * Turns blocks of stereo frames into magnitude spectra and paints them as line traces or as
 * columns of cells. Analyse fills FSpectrum, Tick adapts the averaging weight to the feed rate,
 * and DrawFrame maps the magnitudes through zoom and scale settings to pixels. An incremental
 * frame does not clear the panel: it paints the last traces, holds and read-out again in the panel
 * colour, so these must be remembered just as they were drawn. The mappings between pixels and
 * fractions serve traces, grid, read-out and zoom alike and have to stay inverse to each other.
 */
#include "displays/core/FFTPicture.h"

#include "displays/core/AliasedRaster.h"

#include "devices/core/WavType.h"
#include "wavedata/core/dsp/Fft.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QColor panelColour(bool Black) { return Black ? QColor(Qt::black) : QColor(Qt::white); }
QColor accentColour(bool Black) { return Black ? QColor(0, 255, 255) : QColor(0, 0, 255); }

// Tick offsets in units, largest first, by the span's first two digits.
struct TTickRow {
    // Number of Entries in use; the last of them is also the step.
    int Count;
    int Entries[8];
};
// Rows must stay sorted by their first entry, since the search in niceTicks keeps the last row
// that still fits.
constexpr TTickRow TickRows[] = {
    {5, {10, 8, 6, 4, 2}},
    {6, {12, 10, 8, 6, 4, 2}},
    {7, {14, 12, 10, 8, 6, 4, 2}},
    {8, {16, 14, 12, 10, 8, 6, 4, 2}},
    {4, {20, 15, 10, 5}},
    {5, {25, 20, 15, 10, 5}},
    {6, {30, 25, 20, 15, 10, 5}},
    {7, {35, 30, 25, 20, 15, 10, 5}},
    {8, {40, 35, 30, 25, 20, 15, 10, 5}},
    {5, {50, 40, 30, 20, 10}},
    {6, {60, 50, 40, 30, 20, 10}},
    {7, {70, 60, 50, 40, 30, 20, 10}},
    {8, {80, 70, 60, 50, 40, 30, 20, 10}},
    {5, {100, 80, 60, 40, 20}},
};

// The ticks and the step between them (0 when there are none).
std::array<double, 8> niceTicks(double Low, double High, double &Step)
{
    std::array<double, 8> ticks;
    ticks.fill(TFFTPicture::EmptyTick);
    Step = 0;
    const double span = High - Low;
    // Written as a negation so that a NaN span is refused too.
    if (!(span > 0) || !std::isfinite(span) || !std::isfinite(Low))
        return ticks;
    // For 0 to 22050: e is 4, m 2.2, u 1000 and d 22, which picks the row starting with 20. The
    // step is 5000 and the ticks are 20000, 15000, 10000 and 5000.
    const double e = std::floor(std::log10(span));
    // The mantissa cut after its first decimal; the nudge keeps 2.0 from
    // becoming 1.9 through rounding of the division.
    const double m = std::floor(span / std::pow(10.0, e) * 10 + 1e-9) / 10;
    const double u = std::pow(10.0, e - 1);
    const long d = std::lrint(10 * m);
    const TTickRow *row = &TickRows[0];
    for (const TTickRow &r : TickRows)
        if (r.Entries[0] <= d)
            row = &r;
    Step = row->Entries[row->Count - 1] * u;
    // The first multiple of the step at or above Low; it gets no tick itself. When Low is not a
    // multiple, the largest tick can lie beyond High, and DrawGrid drops it by its pixel position.
    const double base = std::ceil(Low / Step) * Step;
    for (int j = 0; j < row->Count; ++j)
        ticks[7 - j] = base + row->Entries[j] * u;
    return ticks;
}

// Drops points that add no pixel to a polyline of one-pixel lines: within a
// run of points in one column only the first, the highest, the lowest and
// the last matter, since the lines between them stay in that column.
void compactColumns(std::vector<QPoint> &Points)
{
    // Works in place: a run writes no more points than it has read, so out cannot overtake i. Rows
    // 5, 6, 9, 8, 2, 7 in one column become 5, 2, 9, 7.
    size_t out = 0;
    for (size_t i = 0; i < Points.size();) {
        size_t j = i;
        QPoint top = Points[i], bottom = Points[i];
        while (j + 1 < Points.size() && Points[j + 1].x() == Points[i].x()) {
            ++j;
            if (Points[j].y() < top.y())
                top = Points[j];
            if (Points[j].y() > bottom.y())
                bottom = Points[j];
        }
        // The run ends on its last point, where the line to the next column starts.
        const QPoint first = Points[i], last = Points[j];
        Points[out++] = first;
        if (j > i) {
            if (top != first && top != last)
                Points[out++] = top;
            if (bottom != first && bottom != last && bottom != top)
                Points[out++] = bottom;
            if (last != first)
                Points[out++] = last;
        }
        i = j + 1;
    }
    Points.resize(out);
}

} // namespace

TFFTPicture::TFFTPicture()
    : FFFT(std::make_unique<TFFT>())
{
    FFFT->SetFilter(true);
    // Allocated once for MaxBins, so that SetSize only changes how much of the buffers is used.
    for (auto &s : FSpectrum)
        s.assign(MaxBins, 0.0f);
    FMaxHoldY.assign(MaxBins, 0.0f);
    FMinHoldY.assign(MaxBins, 0.0f);
    FLEDShown.assign(MaxBins, 0);
    FLEDNow.assign(MaxBins, 0);
    SetSize(MaxSize);
}

TFFTPicture::~TFFTPicture() = default;

void TFFTPicture::SetSize(int Size)
{
    // The largest power of two not above Size or MaxSize, but at least 128: 300 gives 256 if
    // MaxSize allows it.
    int size = 128;
    while (size * 2 <= std::min(Size, MaxSize))
        size *= 2;
    FSize = size;
    // 3 dB for each doubling of the size, so 30 dB at 1024.
    FCorrectionDb = 3.0 * std::log2(double(size));
    FFFT->SetSize(size);
    // Passing the present HoldResetTime leaves it unchanged.
    ClearTraces(false, HoldResetTime);
}

void TFFTPicture::SetSampleRate(int Rate)
{
    // An unchanged rate returns early and so keeps the zoom. A new rate resets it, because zoom
    // limits are fractions of the Nyquist frequency and would then show other frequencies.
    if (Rate < 1 || Rate == FSampleRate)
        return;
    FSampleRate = Rate;
    ResetZoom();
}

// Returns whether both channels were analysed. For a mono sum only FSpectrum[0] is renewed.
bool TFFTPicture::Analyse(const TStereoFrame *Frames, int Count, bool Average, bool Stereo)
{
    if (!Frames || Count <= 0)
        return false;
    ++FeedCount;
    const bool two = Stereo && StereoWanted;
    // Frames beyond the transform size are ignored.
    const int n = std::min(Count, FSize);
    const float keep = Weight, share = 1.0f / (Weight + 1.0f);
    for (int c = 0; c < (two ? 2 : 1); ++c) {
        FFFT->Clear();
        float *t = FFFT->Time();
        for (int i = 0; i < n; ++i) {
            const float s = two ? (c == 0 ? Frames[i].Left : Frames[i].Right) : (Frames[i].Left + Frames[i].Right) * 0.5f;
            // A broken sample would stay in the running average for good.
            t[i] = std::isfinite(s) ? s : 0.0f;
        }
        FFFT->Forward(false);
        float *bins = FSpectrum[c].data();
        for (int k = 0; k < HSize(); ++k) {
            const float m = FFFT->GetMagnitude(k);
            // A running average in which the old value counts Weight times: at Weight 4 it keeps
            // 80 % and takes 20 % of the new one. Dividing by Weight + 1 lets a steady tone settle
            // at the same height as without averaging.
            bins[k] = Average ? (bins[k] * keep + 5 * m) * share : 5 * m;
        }
    }
    return two;
}

void TFFTPicture::Tick(int Speed)
{
    // RateHz is a rate per second only if this is called once a second. With 60 feeds after a rate
    // of 40 it becomes 50, and a Speed of 10 then gives Weight 5. A second without feeds leaves
    // both unchanged.
    if (FeedCount > 0) {
        RateHz = (RateHz + FeedCount) / 2;
        Weight = float(RateHz) / float(std::max(Speed, 1));
        FeedCount = 0;
    }
}

void TFFTPicture::ResetRate(int Speed)
{
    FeedCount = 0;
    RateHz = 40;
    Weight = 40.0f / float(std::max(Speed, 1));
}

// Also forgets the traces last drawn, so an incremental frame can no longer wipe them; a full
// frame has to follow to remove them from the picture.
void TFFTPicture::ClearTraces(bool ClearSpectra, int64_t Now)
{
    for (int c = 0; c < 2; ++c) {
        FTrace[c].clear();
        FPrevTrace[c].clear();
        if (ClearSpectra)
            std::fill(FSpectrum[c].begin(), FSpectrum[c].end(), 0.0f);
    }
    FMinHold.clear();
    FMaxHold.clear();
    FPrevMinHold.clear();
    FPrevMaxHold.clear();
    ClearHolds(FHoldHeight);
    std::fill(FLEDShown.begin(), FLEDShown.end(), 0);
    HoldResetTime = Now;
}

// Rows grow downwards, so the maximum starts at the bottom and the minimum at the top. The first
// trace inside the picture then replaces both.
void TFFTPicture::ClearHolds(int H)
{
    FHoldHeight = H;
    std::fill(FMinHoldY.begin(), FMinHoldY.end(), 0.0f);
    std::fill(FMaxHoldY.begin(), FMaxHoldY.end(), float(H));
}

// Zooms first and applies the logarithm afterwards; PixelToFraction undoes this in reverse order.
// Values outside the view become -1 or W + 1, just off the picture.
int TFFTPicture::FractionToColumn(double F, int W) const
{
    if (FZoom.ScaleX > 1) {
        if (F < FZoom.X0)
            return -1;
        if (F > FZoom.X1)
            return W + 1;
        F = FZoom.ScaleX * (F - FZoom.X0);
    }
    // Maps 0 to 0 and 1 to W on both scales. With W 1000, a fraction of 0.1 lands on column 100
    // linearly and on 279 logarithmically.
    const double x = LogX ? std::log10(9 * F + 1) * W : F * W;
    if (x < 0)
        return -1;
    if (x > W)
        return W + 1;
    return int(std::lrint(x));
}

// Range counts decades of 20 dB over the height. With Range 5, H 500 and neither correction nor
// zoom, 0.01 is two decades down and lands on row 200.
int TFFTPicture::MagnitudeToRow(double V, int H) const
{
    // The power is worked out again only when Range changes, since this runs for each bin of each
    // trace.
    if (FFloorRange != Range) {
        FFloorRange = Range;
        FFloor = std::pow(10.0, -Range - 3);
    }
    // The negated test also catches NaN, and keeps zero away from the logarithm.
    if (!(V >= FFloor))
        return H + 1;
    double d = -std::log10(V);
    // The corrected scale starts at 40 dB, so this shift makes the level read off the grid equal
    // 20 log10(V) + FCorrectionDb.
    if (Correction)
        d += (40 - FCorrectionDb) * 0.05;
    double y = d / Range;
    if (FZoom.ScaleY > 1) {
        if (y < FZoom.Y0)
            return -1;
        if (y > FZoom.Y1)
            return H + 1;
        y = FZoom.ScaleY * (y - FZoom.Y0);
    }
    y *= H;
    if (y < 0)
        return -1;
    if (y > H)
        return H + 1;
    return int(std::lrint(y));
}

void TFFTPicture::PixelToFraction(int X, int Y, int W, int H, double &FX, double &FY) const
{
    // The lower bound of 1 prevents a division by zero in an empty picture.
    double x = double(X) / std::max(W, 1);
    if (LogX)
        x = (std::pow(10.0, x) - 1) / 9;
    const double y = double(Y) / std::max(H, 1);
    FX = x / FZoom.ScaleX + FZoom.X0;
    FY = y / FZoom.ScaleY + FZoom.Y0;
}

QString TFFTPicture::ReadOut(int X, int Y, int W, int H) const
{
    double fx, fy;
    PixelToFraction(X, Y, W, H, fx, fy);
    const double hz = FSampleRate * fx / 2;
    // The height stands for 20 dB times Range, starting from 40 dB with the correction and from 0
    // without.
    const double db = Range * (-20 * fy) + (Correction ? 40 : 0);
    return (QString::number(hz / 1000, 'f', 3) + QStringLiteral(" kHz  ") + QString::number(db, 'f', 1) +
            QStringLiteral(" dB"))
        .left(63);
}

// Corners are converted through the present zoom into fractions of the full range, so zooming
// again refines the view. True means the zoom was set or reset, false that it was left alone.
bool TFFTPicture::ZoomToRect(QPoint A, QPoint B, int W, int H)
{
    double ax, ay, bx, by;
    PixelToFraction(A.x(), A.y(), W, H, ax, ay);
    PixelToFraction(B.x(), B.y(), W, H, bx, by);
    // A drag that comes within 3 pixels of both opposite edges leaves that axis as it is.
    auto spans = [](int a, int b, int size) {
        return (a <= 3 && b >= size - 3) || (b <= 3 && a >= size - 3);
    };
    TZoom z = FZoom;
    if (!spans(A.x(), B.x(), W)) {
        // Unlike the Y limits, these are not sorted: a drag from right to left yields X1 below X0,
        // which the test below takes as the request to reset the zoom.
        z.X0 = std::max(ax, 0.0);
        z.X1 = std::min(bx, 1.0);
    }
    if (!spans(A.y(), B.y(), H)) {
        z.Y0 = std::max(std::min(ay, by), 0.0);
        z.Y1 = std::min(std::max(ay, by), 1.0);
    }
    if (!(z.X1 > z.X0)) {
        FZoom = TZoom();
        return true;
    }
    // A rectangle without height would give an endless level scale.
    if (!(z.Y1 > z.Y0))
        return false;
    // A view from 0.25 to 0.75 gets scale 2.
    z.ScaleX = 1 / (z.X1 - z.X0);
    z.ScaleY = 1 / (z.Y1 - z.Y0);
    FZoom = z;
    return true;
}

std::array<double, 8> TFFTPicture::NiceTicks(double Low, double High)
{
    double step;
    return niceTicks(Low, High, step);
}

QString TFFTPicture::FormatTrimmed(double Value)
{
    QString s = QString::number(Value, 'f', 3);
    // Three decimals guarantee a point, so trimming zeros stops there and 100.000 becomes 100, not
    // 1. Small negative values end as -0, which is turned into 0.
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s == QStringLiteral("-0") ? QStringLiteral("0") : s;
}

void TFFTPicture::DrawFrame(QPainter &P, int W, int H, bool TwoChannels, bool Incremental)
{
    if (W <= 0 || H <= 0)
        return;
    // Holds are stored as pixel rows and mean nothing at another height, so they start afresh with
    // a full frame.
    if (H != FHoldHeight) {
        ClearHolds(H);
        Incremental = false;
    }
    if (!Incremental)
        P.fillRect(0, 0, W, H, panelColour(Black));
    if (LED)
        DrawLED(P, W, H, Incremental);
    else
        DrawSpectrum(P, W, H, TwoChannels, Incremental);
    // Measures the intervals for grid and holds from zero again after a full frame.
    if (!Incremental)
        LastFeedTime = LastGridTime = LastHoldTime = 0;
}

const std::vector<int> &TFFTPicture::Columns(int W)
{
    const TZoom &z = FZoom;
    const TZoom &c = FColumnsZoom;
    // Only the horizontal zoom matters for columns. Anything else the column mapping comes to
    // depend on must join the test below, or stale columns would be reused.
    const bool sameZoom = z.X0 == c.X0 && z.X1 == c.X1 && z.ScaleX == c.ScaleX;
    if (W != FColumnsW || LogX != FColumnsLogX || !sameZoom || int(FColumns.size()) != HSize()) {
        FColumns.resize(HSize());
        for (int k = 0; k < HSize(); ++k)
            FColumns[k] = BinToColumn(k, W);
        FColumnsW = W;
        FColumnsLogX = LogX;
        FColumnsZoom = FZoom;
    }
    return FColumns;
}

// The order matters: old shapes are wiped before new ones are drawn, and the read-out comes last
// so that it lies on top. Work that needs one trace point per bin has to come before
// compactColumns shortens the trace.
void TFFTPicture::DrawSpectrum(QPainter &P, int W, int H, bool TwoChannels, bool Incremental)
{
    const QColor panel = panelColour(Black);
    const int channels = TwoChannels ? 2 : 1;
    const QColor colours[2] = {TwoChannels ? QColor(255, 0, 0) : (Black ? QColor(0, 255, 255) : QColor(0, 0, 255)),
                               Black ? QColor(0, 255, 0) : QColor(0, 128, 0)};
    const QColor holdColour = Black ? QColor(48, 48, 48) : QColor(192, 192, 192);
    const int bins = HSize();

    const std::vector<int> &columns = Columns(W);
    for (int c = 0; c < channels; ++c) {
        FTrace[c].resize(bins);
        for (int k = 0; k < bins; ++k)
            FTrace[c][k] = QPoint(columns[k], MagnitudeToRow(FSpectrum[c][k], H));
    }
    // Starts both holds on the actual trace instead of at the picture's edges.
    if (Incremental && FirstFrame) {
        for (int k = 0; k < bins; ++k)
            FMaxHoldY[k] = FMinHoldY[k] = float(FTrace[0][k].y());
        FirstFrame = false;
    }
    if (MinMax) {
        // The holds creep towards the trace by a ten-thousandth of the height per frame, 0.05 rows
        // at H 500, which is why they are kept as floats.
        const float drift = float(H) / 10000;
        for (int k = 0; k < bins; ++k) {
            int top = FTrace[0][k].y(), bottom = top;
            if (channels == 2) {
                top = std::min(top, FTrace[1][k].y());
                bottom = std::max(bottom, FTrace[1][k].y());
            }
            FMaxHoldY[k] = top < FMaxHoldY[k] ? float(top) : FMaxHoldY[k] + drift;
            FMinHoldY[k] = bottom > FMinHoldY[k] ? float(bottom) : FMinHoldY[k] - drift;
        }
    }

    bool forceGrid = false;
    // Wiping the old read-out cuts through the grid, so the grid is redrawn at once.
    if (!Cursor.Dragging && (Cursor.X != FPrevCursor.X || Cursor.Y != FPrevCursor.Y)) {
        if (FPrevCursor.X >= 0 && !FPrevCursor.Dragging)
            DrawReadOut(P, FPrevCursor, W, H, panel);
        forceGrid = true;
    }
    // Wiping traces leaves gaps in the grid as well; redrawing it at intervals closes them without
    // the cost in every frame.
    if (!Incremental || LastFeedTime - LastGridTime > 333 || forceGrid) {
        LastGridTime = LastFeedTime;
        DrawGrid(P, W, H);
    }
    if (Incremental) {
        P.setPen(QPen(panel, 1));
        // Covers both channels, so a second trace also disappears when the display changes to one
        // channel.
        for (const auto &t : FPrevTrace)
            if (!t.empty())
                DrawPolylineFast(P, t.data(), int(t.size()));
    }
    if (MinMax && (!Incremental || LastFeedTime - LastHoldTime >= 101)) {
        if (Incremental && !FPrevMaxHold.empty()) {
            P.setPen(QPen(panel, 1));
            DrawPolylineFast(P, FPrevMaxHold.data(), int(FPrevMaxHold.size()));
            DrawPolylineFast(P, FPrevMinHold.data(), int(FPrevMinHold.size()));
        }
        FMaxHold.resize(bins);
        FMinHold.resize(bins);
        for (int k = 0; k < bins; ++k) {
            FMaxHold[k] = QPoint(columns[k], int(std::lrint(FMaxHoldY[k])));
            FMinHold[k] = QPoint(columns[k], int(std::lrint(FMinHoldY[k])));
        }
        compactColumns(FMaxHold);
        compactColumns(FMinHold);
        P.setPen(QPen(holdColour, 1));
        DrawPolylineFast(P, FMaxHold.data(), int(FMaxHold.size()));
        DrawPolylineFast(P, FMinHold.data(), int(FMinHold.size()));
        FPrevMaxHold = FMaxHold;
        FPrevMinHold = FMinHold;
        LastHoldTime = LastFeedTime;
    }
    for (int c = 0; c < 2; ++c) {
        if (c < channels) {
            compactColumns(FTrace[c]);
            P.setPen(QPen(colours[c], 1));
            DrawPolylineFast(P, FTrace[c].data(), int(FTrace[c].size()));
            // Keeps the points as drawn for the next wipe without copying them; the old buffer is
            // refilled on the next frame.
            FPrevTrace[c].swap(FTrace[c]);
        } else {
            FPrevTrace[c].clear();
        }
    }
    if (Incremental) {
        // The rate changes seldom: its text is laid out once per value.
        const QFontMetrics fm(P.font());
        const QString rate = QString::number(RateHz) + QStringLiteral(" Hz");
        const int tw = fm.horizontalAdvance(rate);
        const QSize size(tw + 2, fm.height());
        // The panel colour is part of the key because a change of Black alters the label but not
        // its text or size.
        FRateLabel.DrawTo(P, W - size.width(), H - size.height(), size.width(), size.height(),
                          rate + QLatin1Char(' ') + QString::number(panel.rgba()), [&](QPainter &L) {
                              const QRect r(QPoint(0, 0), size);
                              L.fillRect(r, panel);
                              L.setPen(Qt::gray);
                              L.drawText(r, Qt::AlignLeft | Qt::AlignTop, rate);
                          });
    }
    if (Cursor.Dragging) {
        P.setPen(QPen(accentColour(Black), 1, Qt::DotLine));
        P.setBrush(Qt::NoBrush);
        P.drawRect(QRect(QPoint(Cursor.AnchorX, Cursor.AnchorY), QPoint(Cursor.X, Cursor.Y)).normalized());
    } else if (Incremental && Cursor.X >= 0) {
        DrawReadOut(P, Cursor, W, H, accentColour(Black));
    }
    FPrevCursor = Cursor;
}

// Draws the read-out and, called with the panel colour, wipes it. The layout must therefore follow
// from the arguments and the font alone, or the wipe would miss pixels.
void TFFTPicture::DrawReadOut(QPainter &P, const TCursor &C, int W, int H, const QColor &Colour)
{
    const QFontMetrics fm(P.font());
    P.setPen(QPen(Colour, 1));
    P.drawLine(0, C.Y, W, C.Y);
    P.drawLine(C.X, 0, C.X, H);
    const int tw = fm.horizontalAdvance(C.Text);
    // The pointer line goes up, or down when the cursor is near the top.
    const int endY = C.Y < 31 ? C.Y + 10 : C.Y - 10;
    int endX = C.X + 10, textX = endX + 1;
    // Text that would reach the right edge moves to the left: with W 400, cursor 350 and text
    // width 60, it starts at 279 instead of 361.
    if (textX + tw >= W) {
        endX = C.X - 10;
        textX = endX - 1 - tw;
    }
    P.drawLine(C.X, C.Y, endX, endY);
    P.drawText(QRect(textX, endY - 8 - fm.ascent(), tw + 1, fm.height()), Qt::AlignLeft | Qt::AlignTop, C.Text);
}

void TFFTPicture::DrawGrid(QPainter &P, int W, int H)
{
    const QColor panel = panelColour(Black);
    const QPen gridPen(Black ? QColor(75, 75, 75) : QColor(192, 192, 192), 1, Qt::SolidLine);
    const QPen dotted(gridPen.color(), 1, Qt::DotLine);
    const QFontMetrics fm(P.font());
    // Opaque text covers old labels and the lines beneath it. The mode is set back at the end,
    // since other text drawn with this painter would otherwise get a box too.
    P.setBackgroundMode(Qt::OpaqueMode);
    P.setBackground(panel);
    FGridLabels.clear();

    // Level lines, dotted; their labels at the left edge.
    std::vector<TGridLabel> levels;
    auto level = [&](int y, const QString &text) {
        P.setPen(dotted);
        P.drawLine(0, y, W, y);
        levels.push_back({QRect(0, y - fm.height() / 2, fm.horizontalAdvance(text), fm.height()), text});
    };
    const int top = Correction ? 40 : 0;
    double step;
    if (FZoom.ScaleY <= 1) {
        // One line per 20 dB: with Range 5 and H 500 the first is at row 100.
        for (int e = 1; e < Range; ++e) {
            const int y = e * H / Range;
            if (y < H - 10)
                level(y, QStringLiteral(" ") + QString::number(top - 20 * e) + QStringLiteral(" dB "));
        }
    } else {
        // Works with decibels below zero as positive numbers, so the labels flip the sign. With
        // Range 5, no correction and a view from 0.2 to 0.6, the ticks run from 20 to 60 in steps
        // of 5.
        const auto dbTicks = niceTicks(20 * Range * FZoom.Y0 - top, 20 * Range * FZoom.Y1 - top, step);
        for (double t : dbTicks) {
            if (t == EmptyTick)
                continue;
            // Converts the level back to a magnitude so that MagnitudeToRow puts the line exactly
            // where a trace of that level runs.
            const double v = std::pow(10.0, (-t - (Correction ? FCorrectionDb : 0)) / 20);
            const int y = MagnitudeToRow(v, H);
            if (y >= 0 && y < H - 15)
                level(y, QStringLiteral(" ") + FormatTrimmed(-t) + QStringLiteral(" dB "));
        }
    }

    // Frequency lines, the largest first.
    const int nyquist = FSampleRate / 2;
    const auto ticks = niceTicks(nyquist * FZoom.X0, nyquist * FZoom.X1, step);
    std::vector<double> lines;
    for (int j = 7; j >= 0; --j)
        if (ticks[j] != EmptyTick)
            lines.push_back(ticks[j]);
    // Even ticks crowd together at the right of a logarithmic axis, so lower lines are added:
    // 20000 also gives 2000, 1000 and 500, while a zoomed view goes on below its smallest tick in
    // half steps.
    if (LogX && !lines.empty()) {
        if (FZoom.ScaleX > 1) {
            const double smallest = lines.back();
            for (double f : {0.5, 1.0, 1.5})
                lines.push_back(smallest - f * step);
        } else {
            const double largest = lines.front();
            for (double f : {10.0, 20.0, 40.0})
                lines.push_back(largest / f);
        }
    }
    std::vector<std::pair<int, double>> columns;
    for (double hz : lines) {
        const int x = FractionToColumn(hz / std::max(nyquist, 1), W);
        // This also drops ticks outside the view, which come back as -1 or W + 1.
        if (x < 15 || x > W - 3)
            continue;
        P.setPen(gridPen);
        P.drawLine(x, 0, x, H);
        columns.emplace_back(x, hz);
    }

    // Every level and every frequency line gets its label; the first
    // frequency written (the largest) says "kHz".
    for (const TGridLabel &l : levels)
        FGridLabels.push_back(l);
    bool first = true;
    for (const auto &[x, hz] : columns) {
        QString text = FormatTrimmed(hz / 1000);
        if (first)
            text += QStringLiteral(" kHz");
        const int tw = fm.horizontalAdvance(text);
        // Centred on its line, but kept inside the left edge and 12 pixels from the right one.
        const QRect r(std::max(0, std::min(x - tw / 2, W - 12 - tw)), 0, tw, fm.height());
        FGridLabels.push_back({r, text});
        first = false;
    }
    P.setPen(Qt::gray);
    for (const TGridLabel &l : FGridLabels)
        P.drawText(l.Rect, Qt::AlignLeft | Qt::AlignTop, l.Text);
    P.setBackgroundMode(Qt::TransparentMode);
}

void TFFTPicture::DrawLED(QPainter &P, int W, int H, bool Incremental)
{
    const int bins = HSize();
    if (H < 20 || W < 150)
        return;
    int p = 4;
    // Cells grow taller until at most 250 rows remain, because the levels are stored in single
    // bytes. H 2008 gives cells of 8 pixels and exactly 250 rows.
    while ((H - 8) / p > 250)
        ++p;
    const int rows = (H - 8) / p;
    // Stored levels count rows, so another row count makes them useless and all cells are painted
    // again.
    if (rows != FLEDRows) {
        FLEDRows = rows;
        Incremental = false;
    }
    const int q = (W - 8) / bins;
    // Splits the leftover width between both sides: W 600 with 64 bins gives columns of 9 pixels
    // and a margin of 12.
    const int margin = ((W - 8) % bins + 8) / 2;
    const double floor = std::pow(10.0, -Range);
    for (int k = 0; k < bins; ++k) {
        const double v = (double(FSpectrum[0][k]) + FSpectrum[1][k]) * 0.5;
        // A magnitude of 1 lights all rows; with 100 rows and Range 5, 0.01 lights 60. Testing
        // against the floor first keeps zero out of the logarithm.
        FLEDNow[k] = v < floor ? 0
                               : uint8_t(std::clamp(rows + long(std::lrint(std::log10(v) * rows / Range)), 0L, long(rows)));
    }
    const QColor lit = Black ? QColor(0, 255, 255) : QColor(Qt::black);
    const QColor unlit = Black ? QColor(64, 64, 64) : QColor(192, 192, 192);
    auto cell = [&](int k, int n, const QColor &c) {
        // One pixel of each column is the gap, so a column width of 1 leaves nothing to fill.
        if (q > 1)
            P.fillRect(k * q + margin, H - p * (n + 1) - 4, q - 1, p - 1, c);
    };
    for (int k = 0; k < bins; ++k) {
        const int now = FLEDNow[k], shown = Incremental ? FLEDShown[k] : -1;
        if (!Incremental) {
            for (int n = 0; n < rows; ++n)
                cell(k, n, n < now ? lit : unlit);
        } else if (now > shown) {
            for (int n = shown; n < now; ++n)
                cell(k, n, lit);
        } else {
            for (int n = now; n < shown; ++n)
                cell(k, n, unlit);
        }
        FLEDShown[k] = uint8_t(now);
    }
}
