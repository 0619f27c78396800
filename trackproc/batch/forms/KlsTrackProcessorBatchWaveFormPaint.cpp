#include "trackproc/batch/forms/KlsTrackProcessorBatchWaveFormPaint.h"

#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormData.h"

#include <QPainter>

#include <algorithm>

int OverviewColumnAmplitude(const uint8_t *Peaks, int N, int Width, int Height, int Column)
{
    if (N <= 0 || Width <= 0)
        return 0;
    // Cells i with i x Width div N <= Column < (i + 1) x Width div N, or the
    // single column i x Width div N when there are more cells than columns.
    const int half = Height / 2;
    const int first = int(int64_t(Column) * N / Width);
    int a = 0;
    for (int i = std::max(0, first - 1); i < N; ++i) {
        const int from = int(int64_t(i) * Width / N);
        if (from > Column)
            break;
        const int to = std::max(from, int(int64_t(i + 1) * Width / N) - 1);
        if (Column <= to)
            a = std::max(a, (int(Peaks[i]) * half) >> 8);
    }
    return a;
}

void PaintWaveFormOverview(QPainter &Canvas, int Width, int Height, TTrackProcessorBatchWaveFormData &Data,
                           const QColor &FillColor, const QColor &LineColor,
                           const std::optional<QColor> &BackColor)
{
    std::lock_guard<std::mutex> lock(Data.PeaksMutex());
    const int n = int(Data.Peaks.size());
    if (n < 2 || Width <= 0)
        return;
    auto &points = Data.Points;
    if (int(points.size()) != 2 * Width + 1)
        points.resize(size_t(2 * Width + 1));
    const int mid = Height / 2;
    for (int x = 0; x < Width; ++x) {
        const int a = OverviewColumnAmplitude(Data.Peaks.data(), n, Width, Height, x);
        points[size_t(x)] = QPoint(x, mid - a);
        points[size_t(2 * Width - 1 - x)] = QPoint(x, mid + a);
    }
    points[size_t(2 * Width)] = points[0];
    if (BackColor)
        Canvas.fillRect(0, 0, Width, Height, *BackColor);
    Canvas.setPen(QPen(LineColor, 1, Qt::SolidLine));
    Canvas.setBrush(QBrush(FillColor, Qt::SolidPattern));
    Canvas.drawPolygon(points.data(), int(points.size()));
}
