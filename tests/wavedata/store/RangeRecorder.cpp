/*
 * Turns progress callbacks into records that tests can check: OnStep opens a step, and later
 * percents go to the newest one. The callbacks hold this, so the recorder must outlive the use of
 * its receivers.
 */
#include "RangeRecorder.h"

void RangeRecorder::CancelIn(const QString &Key, int AtReport, int Times)
{
    FCancelKey = Key;
    FCancelAt = AtReport;
    FCancelTimes = Times;
}

TRangeProgress RangeRecorder::Receiver()
{
    TRangeProgress receiver;
    receiver.OnStep = [this](const char *CaptionKey, TRangeCancel Cancel) {
        Steps.push_back({QString::fromLatin1(CaptionKey), Cancel, {}});
    };
    receiver.OnProgress = [this](int Percent, bool &Cancel) {
        if (Steps.empty()) {
            ++ReportsOutsideSteps;
            return;
        }
        Step &step = Steps.back();
        step.Percents.push_back(Percent);
        // The current report is already counted, so an AtReport of 1 means the first; the equality
        // asks at most once per step.
        if (Cancels < FCancelTimes && int(step.Percents.size()) == FCancelAt &&
            (FCancelKey.isEmpty() || step.Key == FCancelKey)) {
            Cancel = true;
            ++Cancels;
        }
    };
    receiver.OnDone = [this] { ++Done; };
    return receiver;
}

QStringList RangeRecorder::Keys() const
{
    QStringList keys;
    for (const Step &s : Steps)
        keys << s.Key;
    return keys;
}

bool RangeRecorder::ReachedFull() const
{
    int last = 0;
    for (const Step &s : Steps) {
        // Equal neighbours pass, and a new step may start lower again.
        for (size_t i = 1; i < s.Percents.size(); ++i)
            if (s.Percents[i] < s.Percents[i - 1])
                return false;
        if (!s.Percents.empty())
            last = s.Percents.back();
    }
    return !Steps.empty() && last == 100;
}
