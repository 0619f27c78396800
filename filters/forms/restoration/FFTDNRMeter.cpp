#include "filters/forms/restoration/FFTDNRMeter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Room for "L"/"R" at the left of each bar and for the last label and "dB"
// at the right.
constexpr int Margin = 22;
constexpr int RightMargin = 35;
constexpr int BarHeight = 6;
constexpr int RowGap = 2;
// Top of each row's two bars and of the scale between the rows.
constexpr int FloorTop = 14;
constexpr int ScaleTop = FloorTop + 2 * BarHeight + RowGap + 2;
constexpr int LevelTop = ScaleTop + 20;

} // namespace

TFFTDNRMeter::TFFTDNRMeter(QWidget *Parent)
    : QWidget(Parent)
{
    setObjectName(QStringLiteral("InfoPaintBox"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TFFTDNRMeter::SetNoiseMinimum(int Db)
{
    FMinimum = std::min(-10, Db / 10 * 10);
    Clear();
}

int TFFTDNRMeter::Held(float Db) const
{
    if (!std::isfinite(Db))
        return FMinimum - 1;
    return std::clamp(int(std::lrint(Db)), FMinimum - 1, 0);
}

void TFFTDNRMeter::SetValues(int Ch, float FloorDb, float LevelDb)
{
    if (Ch < 0 || Ch > 1)
        return;
    FFloor[Ch] = Held(FloorDb);
    FLevel[Ch] = Held(LevelDb);
    update();
}

void TFFTDNRMeter::Empty(int Ch)
{
    if (Ch < 0 || Ch > 1)
        return;
    FFloor[Ch] = FLevel[Ch] = FMinimum - 1;
    update();
}

void TFFTDNRMeter::Clear()
{
    Empty(0);
    Empty(1);
}

double TFFTDNRMeter::PixelsPerDb() const
{
    // Three pixels a dB where the width allows, fewer on a deep scale.
    const int room = std::max(1, width() - Margin - RightMargin);
    return std::min(3.0, double(room) / double(1 - FMinimum));
}

int TFFTDNRMeter::XOf(int Db) const
{
    return Margin + int(std::lrint((Db - (FMinimum - 1)) * PixelsPerDb()));
}

void TFFTDNRMeter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (width() <= Margin + RightMargin || height() <= 0)
        return;
    QFont small = font();
    small.setPixelSize(10);
    p.setFont(small);
    p.setPen(Qt::lightGray);

    const double step = PixelsPerDb();
    const int segment = std::max(1, int(step) - 1);
    const auto bar = [&](int Top, int Value, const QColor &Colour) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 40, 40));
        p.drawRect(XOf(FMinimum - 1), Top, XOf(0) - XOf(FMinimum - 1), BarHeight);
        p.setBrush(Colour);
        // One segment a dB from the bottom of the scale up to the value.
        for (int db = FMinimum; db <= Value; ++db)
            p.drawRect(XOf(db - 1), Top, segment, BarHeight);
    };
    const auto row = [&](int Top, const int *Values, const QColor &Colour, const QString &Caption, int CaptionTop) {
        bar(Top, Values[0], Colour);
        bar(Top + BarHeight + RowGap, Values[1], Colour);
        p.setPen(Qt::lightGray);
        p.drawText(QRect(0, Top - 3, Margin - 2, BarHeight + 6), Qt::AlignCenter, QStringLiteral("L"));
        p.drawText(QRect(0, Top + BarHeight + RowGap - 3, Margin - 2, BarHeight + 6), Qt::AlignCenter,
                   QStringLiteral("R"));
        p.drawText(QRect(Margin, CaptionTop, width() - Margin, 13), Qt::AlignLeft | Qt::AlignVCenter, Caption);
    };
    row(FloorTop, FFloor, QColor(0, 200, 0), FloorCaption, 0);
    row(LevelTop, FLevel, QColor(230, 180, 0), LevelCaption, LevelTop + 2 * BarHeight + RowGap + 1);

    // Ticks and labels every 10 dB, "dB" between the rows at the right.
    p.setPen(Qt::lightGray);
    for (int db = FMinimum; db <= 0; db += 10) {
        const int x = XOf(db) - 1;
        p.drawLine(x, ScaleTop, x, ScaleTop + 3);
        p.drawText(QRect(x - 15, ScaleTop + 3, 30, 13), Qt::AlignCenter, QString::number(db));
    }
    p.drawText(QRect(XOf(0) + 14, ScaleTop + 3, 20, 13), Qt::AlignCenter, QStringLiteral("dB"));
}
