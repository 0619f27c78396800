#pragma once
// What the run tests share: the program folder for the texts, recordings
// and files made by sox, a recording opened as the window would, a session
// over a folder, and a power control that only notes that it was asked.

#include "tests/trackproc/TrackProcessorPowerRecorder.h"
#include "trackproc/core/KlsTrackProcessorRun.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"
#include "wavedata/core/store/WavTmp.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace tprun {

// sox with Args (quiet); true on success.
bool sox(const QStringList &Args);
// soxi's answer for Option ("-s" frames, "-r" rate, "-c" channels).
qint64 soxiNumber(const QString &File, const QString &Option);

// A recording opened over its file, as the window holds it.
struct TRecording {
    QObject Owner;
    TWav Wav;
    explicit TRecording(const QString &File);
    ~TRecording();
    bool Opened = false;
};

// Collects what the run reports.
class TRunLog : public TTrackProcessorRunEvents {
public:
    QStringList Lines;
    QStringList Questions;
    bool Answer = true;
    int Ticks = 0;
    // Stop the run when a line contains this text, or when this track starts.
    QString StopAt;
    int StopAtTrack = -1;
    TTrackProcessorRun *Run = nullptr;
    void StatusLine(const QString &Line) override;
    bool AskYesNo(const QString &Text) override;
    void ShutdownTick(int) override { ++Ticks; }
    void TrackStarted(int Index) override
    {
        if (Run && Index == StopAtTrack)
            Run->Stop();
    }
    bool Has(const QString &Text) const;
};


} // namespace tprun
