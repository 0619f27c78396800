#pragma once
// A receiver of the range operations' reports for the engine tests: keeps
// every step (caption key, what a cancel does) with the percents reported in
// it, counts the ends of operations, and asks to cancel where a test says.

#include "wavedata/core/store/KlsClipBoardManager.h"

#include <QString>
#include <QStringList>

#include <vector>

class RangeRecorder {
public:
    struct Step {
        QString Key;
        TRangeCancel Cancel;
        std::vector<int> Percents;
    };

    // Asks to cancel at the AtReport-th report of every step captioned Key
    // (any step when Key is empty), in up to Times steps.
    void CancelIn(const QString &Key, int AtReport = 1, int Times = 1);
    TRangeProgress Receiver();

    QStringList Keys() const;
    // Whether every step reported rising percents and the last one ended at 100.
    bool ReachedFull() const;

    std::vector<Step> Steps;
    int Done = 0;
    int Cancels = 0;
    int ReportsOutsideSteps = 0;

private:
    QString FCancelKey;
    int FCancelAt = 0;
    int FCancelTimes = 0;
};
