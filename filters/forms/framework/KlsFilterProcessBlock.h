#pragma once
// The one switchboard between a real-time filter id ("fiLimiter", ... or the
// short name of a real-time plug-in) and the filter windows that run it: it
// makes the window for an id, shows its set-up, starts and ends a run and
// passes one block through it. It keeps no state: the caller owns the
// windows. The settings dialog makes one only to show its set-up; the
// recorder runs up to three filters over every captured block as the
// processors below, which make a window only for the set-up.

#include "devices/core/WavType.h"
#include "filters/core/framework/RealTimeProcessor.h"

#include <QString>

#include <memory>
#include <mutex>

class QWidget;

// The window of FilterId (fixed ids compared ignoring case, then the short
// names of the real-time plug-ins exactly), owned by Owner (may be null),
// with its settings loaded, the rate and the stereo flag given; null when
// the id names no filter or its plug-in does not load.
QWidget *CreateRealTimeFilter(QWidget *Owner, const QString &FilterId, int Frequency, bool Stereo);
// A plug-in opens its editor, another filter form its settings dialog, any
// other window is centred and shown modally; false only for null or a
// window that is no form.
bool ShowRealTimeFilterSetup(QWidget *Form);
// Starting resets the filter (a plug-in begins its stream) and tells its
// latency in frames; stopping resets it again (a plug-in ends its stream).
// False for a window that is no real-time filter, or a plug-in that cannot
// run in real time; Delay is 0 then.
bool PrepareRealTimeFilter(QWidget *Form, bool Start, int &Delay);
void StartRealTimeFilter(QWidget *Form, int &Delay);
void StopRealTimeFilter(QWidget *Form);
// Count frames in place; BufferHigh is the block's full-scale value (32767
// or 0), which the filters ignore. False for null, another kind of window
// or a plug-in that is no real-time one: the block stays as it was.
bool ProcessRealTimeFilter(QWidget *Form, TStereoFrame *Frames, int BufferHigh, int Count);

// A real-time filter as a processor, for the chains that hold processors
// (the recorder's pump): it runs the processor the filter's descriptor (a
// built-in filter's or a plug-in's) makes from the stored settings, with no
// window; its window is made only for the set-up. A plug-in's window only
// edits the plug-in the processor runs, which no window ever processes with.
// A plug-in starts on the first reset and stops when it goes. The rate and
// the stereo flag are those it was made with; a later change restarts it.
class TRealTimeFilterProcessor final : public TRealTimeProcessor {
public:
    // Null when FilterId names no real-time filter or its plug-in does not
    // load.
    static std::unique_ptr<TRealTimeFilterProcessor> Create(const QString &FilterId, int Frequency, bool Stereo);
    ~TRealTimeFilterProcessor() override;

    // The filter's window (made now for a built-in filter).
    QWidget *Form();
    // Shows the filter's set-up (ShowRealTimeFilterSetup); a built-in filter
    // then runs with the settings stored afterwards, a plug-in runs on
    // unbroken as its open window edits it.
    bool ShowSetup();

    void SetFrequency(int Rate) override;
    void SetStereo(bool Value) override;
    void ResetState() override;
    void ProcessStereo(TStereoFrame *Frames, int Count) override;
    int GetSampleDelay() const override { return FDelay; }

private:
    TRealTimeFilterProcessor(QString Id, std::unique_ptr<TRealTimeProcessor> Processor, QWidget *Form);
    void Stop();

    QString FId;
    std::unique_ptr<TRealTimeProcessor> FProcessor;
    QWidget *FForm;
    // Held while a block runs and while the set-up puts a new processor in:
    // the recorder runs its blocks on a thread of its own.
    std::recursive_mutex FLock;
    bool FStarted = false;
    int FDelay = 0;
};
