/*
 * Converts sample positions, zoom factors and levels to display text, and typed positions back to
 * samples. An empty text and a negative position stand for each other in both directions.
 */
#include "editor/forms/EditorRangeText.h"

#include "foundation/core/config/KlsStrLib.h"

#include <algorithm>
#include <cmath>

QString FormatRangeEdit(int64_t Sample, bool TimeMode, int Frequency)
{
    if (Sample < 0)
        return QString();
    if (!TimeMode || Frequency < 1)
        return QString::number(Sample);
    // Sample 66150 at 44100 Hz gives 1500 ms. Rounding to whole milliseconds means that parsing
    // the text may yield a neighbouring sample.
    return FormatMsMinSecMs(std::llrint(double(Sample) / Frequency * 1000.0));
}

std::optional<int64_t> ParseRangeEdit(const QString &Text, bool TimeMode, int Frequency)
{
    const QString text = Text.trimmed();
    if (text.isEmpty())
        return -1;
    if (TimeMode) {
        // A negative result marks text that is no valid time.
        const qint32 ms = ParseMinSecMsText(text);
        if (ms < 0)
            return std::nullopt;
        return std::llrint(double(Frequency) / 1000.0 * ms);
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString FormatZoomFactor(double Factor)
{
    // Chosen before rounding: 9.999 becomes "10.00" and is then trimmed to "10".
    const int decimals = Factor < 10 ? 2 : Factor < 100 ? 1 : 0;
    QString text = QString::number(Factor, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

QString FormatLevel(double Level, int VolumeMode)
{
    // Keeps the logarithm finite: level 0 shows as -186.6 dB.
    Level = std::max(Level, 4.656613e-10);
    const double value = VolumeMode == 1 ? 20.0 * std::log10(Level) : Level * 100.0;
    return QString::number(value, 'f', 1);
}
