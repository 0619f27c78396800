/*
 * Turns a range of frames into the ticks and labels of a time ruler, and a pixel height into the
 * marks of a level scale. BuildTimeTicks adds the recording's time of day to the view's frame
 * range, picks the finest step whose labels fit the width, and then places a label per step with
 * smaller ticks between. It measures text through the caller's function and formats each label
 * with FormatTimeLabel. The functions share no state, so they can be called in any order.
 */
#include "wavedata/core/store/WavTmpAxis.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr int64_t MsPerDay = 86400000;

// Ruler steps in milliseconds; the first eleven are below a second and are
// labelled with milliseconds.
constexpr int64_t Steps[] = {1,     2,     3,     5,      10,     20,     50,     100,     200,
                             300,   500,   1000,  2000,   3000,   5000,   10000,  20000,   30000,
                             60000, 120000, 180000, 300000, 600000, 1200000, 1800000};
constexpr int StepCount = int(std::size(Steps));
// Index of the 1000 ms entry in Steps; it must move with the table, as it decides whether the wide
// or the short label width is used.
constexpr int FirstWholeSecondStep = 11;

int Subdivisions(int64_t Step)
{
    // A minute is split into 10-second parts; the other steps go by their leading digit, so 200
    // gives 4 parts of 50 and 300 gives 3 parts of 100.
    if (Step == 60000)
        return 6;
    const QChar first = QString::number(Step).at(0);
    if (first == QLatin1Char('2'))
        return 4;
    if (first == QLatin1Char('3'))
        return 3;
    return 5;
}

int64_t FloorToMultiple(int64_t Value, int64_t Step)
{
    // Integer division cuts towards zero, so negative values with a remainder need one step more:
    // -250 with step 100 gives q = -2, corrected to -3, hence -300.
    const int64_t q = Value / Step;
    return (Value % Step != 0 && Value < 0 ? q - 1 : q) * Step;
}

} // namespace

QString FormatTimeLabel(int64_t Milliseconds, bool WithMillis, double StartTime)
{
    // StartTime only switches the hour field on and is not added here. 3725250 ms reads
    // 01:02:05.250 with hours and 62:05.250 without.
    const bool withHours = StartTime > 0;
    int64_t rest = std::max<int64_t>(Milliseconds, 0);
    // Without an hour field the minutes carry the hours.
    const int64_t hours = withHours ? rest / 3600000 : 0;
    rest -= hours * 3600000;
    const int64_t minutes = rest / 60000;
    rest %= 60000;
    const int64_t seconds = rest / 1000;
    const int64_t millis = rest % 1000;
    auto two = [](int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    QString text;
    if (withHours)
        text = two(hours) + QLatin1Char(':');
    text += two(minutes) + QLatin1Char(':') + two(seconds);
    if (WithMillis)
        text += QLatin1Char('.') + QStringLiteral("%1").arg(millis, 3, 10, QLatin1Char('0'));
    return text;
}

int64_t TimeOfDayMs(double DateTime)
{
    if (DateTime <= 0)
        return 0;
    const int64_t ms = std::llrint((DateTime - std::floor(DateTime)) * double(MsPerDay));
    // A fraction just below 1 can round up to a full day, which is midnight again.
    return ms >= MsPerDay ? 0 : ms;
}

TTimeTickList BuildTimeTicks(const QRect &Ruler, double Frequency, double StartTime, int32_t ViewStart,
                             int32_t ViewEnd, const std::function<int(const QString &)> &TextWidth)
{
    TTimeTickList list;
    const int w = Ruler.right() - Ruler.left() + 1;
    const bool withHours = StartTime > 0;
    // The 5 extra pixels keep neighbouring labels apart.
    const int wideLabel = TextWidth(withHours ? QStringLiteral("00:00:00.000") : QStringLiteral("00:00.000")) + 5;
    const int shortLabel = TextWidth(withHours ? QStringLiteral("00:00:00") : QStringLiteral("00:00")) + 5;
    // These tests also protect the divisions below by the label count, the frequency and the
    // length of the view.
    if (wideLabel <= 0 || shortLabel <= 0 || w / wideLabel == 0 || w / shortLabel == 0 || ViewEnd <= ViewStart
        || Frequency <= 0)
        return list;

    const double dayMs = double(TimeOfDayMs(StartTime));
    const double start = dayMs + ViewStart / Frequency * 1000.0;
    const double end = dayMs + ViewEnd / Frequency * 1000.0;
    const double span = end - start;

    // Falls back to the coarsest step when none is long enough.
    int choice = StepCount - 1;
    for (int i = 0; i < StepCount; ++i) {
        // With 800 pixels, short labels of 45 and wide ones of 80, a span of 60000 ms has room for
        // 17 short labels, one per 3529 ms, so 5000 is chosen.
        const int labels = i < FirstWholeSecondStep ? w / wideLabel : w / shortLabel;
        if (double(Steps[i]) >= span / labels) {
            choice = i;
            break;
        }
    }

    // At the finest step no ticks are drawn; one label tells the time at the left edge.
    if (choice == 0) {
        TTimeTick label;
        label.X = label.LabelX = Ruler.left() + 2;
        label.Labelled = true;
        label.Label = FormatTimeLabel(std::llrint(start), true, StartTime);
        list.Ticks.push_back(label);
        list.StepMs = int(Steps[0]);
        return list;
    }

    const int64_t roundedStart = std::llrint(start);
    const int64_t roundedEnd = std::llrint(end);
    // For example, 48000 Hz with 480000 frames in view on 1000 pixels gives 0.1 pixel per
    // millisecond.
    const double pixelsPerMs = Frequency / 1000.0 / (double(ViewEnd) - ViewStart) * w;
    // A step that yields more than MaxTimeTicks ticks is dropped for the next coarser one; if none
    // passes, the list stays empty.
    for (int i = choice; i < StepCount; ++i) {
        const int64_t step = Steps[i];
        const int subdivisions = Subdivisions(step);
        const int64_t minor = step / subdivisions;
        auto tickAt = [&](int64_t ms, bool labelled) {
            TTimeTick tick;
            tick.X = Ruler.left() + int(std::lrint((double(ms) - start) * pixelsPerMs));
            tick.Labelled = labelled;
            if (labelled) {
                tick.Label = FormatTimeLabel(ms, step < 1000, StartTime);
                tick.LabelX = tick.X - TextWidth(tick.Label) / 2;
            }
            return tick;
        };
        std::vector<TTimeTick> ticks;
        // Starts at or before the view, so the first label may lie left of the ruler.
        const int64_t first = FloorToMultiple(roundedStart, step);
        ticks.push_back(tickAt(first, true));
        bool tooMany = false;
        for (int64_t t = first; t < roundedEnd && !tooMany; t += step) {
            for (int k = 1; k < subdivisions; ++k)
                if (t + k * minor >= roundedStart)
                    ticks.push_back(tickAt(t + k * minor, false));
            if (t + step >= roundedStart)
                ticks.push_back(tickAt(t + step, true));
            tooMany = int(ticks.size()) > MaxTimeTicks;
        }
        if (!tooMany) {
            list.Ticks = std::move(ticks);
            list.StepMs = int(step);
            return list;
        }
    }
    return list;
}

std::vector<TLevelMark> LevelScaleMarks(int Half, bool DB)
{
    std::vector<TLevelMark> marks;
    if (DB) {
        struct {
            int Db;
            double Factor;
        } const levels[] = {{-3, 0.7079}, {-6, 0.5}, {-9, 0.3548}, {-12, 0.25}, {-20, 0.1}};
        int last = 0;
        bool any = false;
        for (const auto &level : levels) {
            const int offset = int(std::lrint(Half * level.Factor));
            // Half = 50 gives offsets 35, 25, 18, 12 and 5; 25 is too near 35 and 12 too near 18,
            // so -3, -9 and -20 dB remain.
            if (any && std::abs(offset - last) <= 11)
                continue;
            const QString label = QString::number(level.Db) + QStringLiteral("dB");
            marks.push_back({offset, label});
            marks.push_back({-offset, label});
            last = offset;
            any = true;
        }
        return marks;
    }
    // Used when even 25 % is less than 12 pixels. Half = 60 makes 10 % only 6 pixels but 20 %
    // exactly 12, so 20 is taken.
    int step = 50;
    for (int candidate : {10, 20, 25}) {
        if (std::lrint(Half * candidate / 100.0) >= 12) {
            step = candidate;
            break;
        }
    }
    for (int value = 0; value < 100; value += step) {
        const int offset = int(std::lrint(Half * value / 100.0));
        const QString label = QString::number(value) + QLatin1Char('%');
        marks.push_back({offset, label});
        // The centre line is marked once, not mirrored.
        if (value > 0)
            marks.push_back({-offset, label});
    }
    return marks;
}
