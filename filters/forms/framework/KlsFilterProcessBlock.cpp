/*
 * Maps a filter id to the window or processor that runs it, trying the registry's built-in filters
 * first and then the names of the real-time plug-ins. The free functions work on a bare window and
 * find its kind by dynamic casts at each call. TRealTimeFilterProcessor instead runs a windowless
 * processor and makes a window only when asked for one. Its stream must be started before a block
 * can run, so the first block starts it if no reset did. A new rate, stereo flag or set-up ends
 * the stream, changes or replaces the inner processor, and restarts it only if it was running.
 */
#include "filters/forms/framework/KlsFilterProcessBlock.h"

#include "filters/forms/dynamics/DynamicProcessorDialog.h"
#include "filters/forms/dynamics/KlsFilterLimiter.h"
#include "filters/forms/effects/EchoProcessorDialog.h"
#include "filters/forms/effects/KlsFilterStereoExpander.h"
#include "filters/forms/effects/KlsFilterVibratoTremolo.h"
#include "filters/forms/effects/ReverbProcessorDialog.h"
#include "filters/forms/equalizers/KlsEqualizer.h"
#include "filters/core/framework/FilterRegistry.h"
#include "filters/forms/framework/KlsFilter.h"
#include "filters/core/plugins/FilterPluginList.h"
#include "filters/core/plugins/PluginDescriptors.h"
#include "filters/forms/plugins/KlsFilterPlugin.h"
#include "filters/forms/plugins/KlsFilterPluginVST.h"
#include "filters/core/plugins/VstPluginDescriptor.h"
#include "filters/forms/restoration/KlsFilterFFTDNR.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

namespace {

// The built-in real-time filters: their windows, and how each takes its
// settings, rate and stereo flag when made. The processor dialogs stay when
// closed: the caller frees them.
template <class TForm> QWidget *MakeFilterForm(QWidget *Owner, int Frequency, bool Stereo)
{
    auto *form = new TForm(Owner);
    // Tested at compile time, so a form class without a CloseAction member can use this template
    // too.
    if constexpr (requires { form->CloseAction = caHide; })
        form->CloseAction = caHide;
    form->LoadUserCfg();
    form->SetFrequency(Frequency);
    form->SetStereo(Stereo);
    return form;
}

// The equalizer needs its own maker because its profile is loaded by Start, which here comes after
// the rate and before the stereo flag.
QWidget *MakeEqualizerForm(QWidget *Owner, int Frequency, bool Stereo)
{
    auto *form = new TEqualizerFormRealTime(Owner);
    form->CloseAction = caHide;
    form->SetFrequency(Frequency);
    // Hidden, it loads the current profile now.
    form->Start(false);
    form->SetStereo(Stereo);
    return form;
}

// The windows of the filters the registry lets the recorder run, by id.
struct TRealTimeFilterDef {
    const char *Id;
    QWidget *(*Make)(QWidget *Owner, int Frequency, bool Stereo);
};

// A built-in filter added here needs a branch in WithFilter as well, or its window is made but
// PrepareRealTimeFilter and ProcessRealTimeFilter answer false for it.
const TRealTimeFilterDef RealTimeFilters[] = {
    {"fiStereoExpander", &MakeFilterForm<TStereoExpanderRealTime>},
    {"fiEqu", &MakeEqualizerForm},
    {"fiReverb", &MakeFilterForm<TReverbProcessorForm>},
    {"fiEcho", &MakeFilterForm<TEchoProcessorForm>},
    {"fiVibratoTremolo", &MakeFilterForm<TVibratoTremoloFilterForm>},
    {"fiDynamic", &MakeFilterForm<TDynamicProcessorForm>},
    {"fiLimiter", &MakeFilterForm<TLimiterFilterForm>},
    {"fiFFTDNR", &MakeFilterForm<TFFTDNRFilterForm>},
};

// The window maker of the recorder filter FilterId (case ignored); null
// for any other id.
const TRealTimeFilterDef *RealTimeFilterOf(const QString &FilterId)
{
    const int index = FilterDescriptorIndex(FilterId);
    // A negative RecorderPlace marks a filter that is registered but not offered to the recorder.
    if (index < 0 || FilterUsesAt(index).RecorderPlace < 0)
        return nullptr;
    // The registry's own spelling is compared, not the caller's: "FILIMITER" finds the index of
    // "fiLimiter", and that id then matches the table exactly.
    for (const TRealTimeFilterDef &def : RealTimeFilters)
        if (QLatin1String(def.Id) == QLatin1String(FilterDescriptorAt(index).IdLatin1()))
            return &def;
    return nullptr;
}

// Calls Fn with the window as the class it is, for the classes that run
// as recorder filters; false for any other window.
template <class TFn> bool WithFilter(QWidget *Form, TFn &&Fn)
{
    // The comma drops whatever Fn returns and answers true. The first matching class wins, and a
    // null Form fails every cast and so ends at false.
    if (auto *f = dynamic_cast<TStereoExpanderRealTime *>(Form))
        return Fn(*f), true;
    if (auto *f = dynamic_cast<TEqualizerFormRealTime *>(Form))
        return Fn(*f), true;
    if (auto *f = dynamic_cast<TReverbProcessorForm *>(Form))
        return Fn(*f), true;
    if (auto *f = dynamic_cast<TEchoProcessorForm *>(Form))
        return Fn(*f), true;
    if (auto *f = dynamic_cast<TVibratoTremoloFilterForm *>(Form))
        return Fn(*f), true;
    if (auto *f = dynamic_cast<TDynamicProcessorForm *>(Form))
        return Fn(*f), true;
    if (auto *f = dynamic_cast<TLimiterFilterForm *>(Form))
        return Fn(*f), true;
    if (auto *f = dynamic_cast<TFFTDNRFilterForm *>(Form))
        return Fn(*f), true;
    return false;
}

// The form classes name their latency differently; SampleDelay is taken where it exists, and
// GetSampleDelay otherwise.
template <class TForm> int DelayOf(TForm &Form)
{
    if constexpr (requires { Form.SampleDelay(); })
        return Form.SampleDelay();
    else
        return Form.GetSampleDelay();
}

// A plug-in form whose plug-in can run in real time; null otherwise.
TPluginFilterForm *RealTimePlugin(QWidget *Form)
{
    auto *plugin = dynamic_cast<TPluginFilterForm *>(Form);
    return plugin && plugin->IsRealTime() ? plugin : nullptr;
}

} // namespace

QWidget *CreateRealTimeFilter(QWidget *Owner, const QString &FilterId, int Frequency, bool Stereo)
{
    if (const TRealTimeFilterDef *def = RealTimeFilterOf(FilterId))
        return def->Make(Owner, Frequency, Stereo);
    QStringList paths, names;
    ListRealTimePlugins(paths, names, true);
    // The two lists run in parallel, so the index of the name also picks the path. With duplicate
    // names the first one is used.
    const qsizetype at = names.indexOf(FilterId);
    if (at < 0)
        return nullptr;
    TFilterForm *form = CreatePluginFilterFormByDll(Owner, paths[at]);
    if (!form)
        return nullptr;
    form->SetFrequency(Frequency);
    form->SetStereo(Stereo);
    return form;
}

bool ShowRealTimeFilterSetup(QWidget *Form)
{
    if (!Form)
        return false;
    // Tested before TFilterForm, so that a plug-in window which is also a TFilterForm opens its
    // editor and not the Configure dialog.
    if (auto *plugin = dynamic_cast<TPluginFilterForm *>(Form)) {
        plugin->Config();
        return true;
    }
    if (auto *filter = dynamic_cast<TFilterForm *>(Form)) {
        // The answer of Configure is dropped: true means that the set-up was shown, not that it
        // was left with OK.
        filter->Configure();
        return true;
    }
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect r = Form->frameGeometry();
        // On an available area of 1920 x 1040 at the origin, the centre is (959, 519), so a 400 x
        // 300 window gets its top left corner at (760, 370).
        r.moveCenter(screen->availableGeometry().center());
        Form->move(r.topLeft());
    }
    if (auto *dialog = qobject_cast<QDialog *>(Form)) {
        dialog->exec();
    } else {
        // Unlike exec, show returns at once, so the caller gets its answer while this window is
        // still open.
        Form->setWindowModality(Qt::ApplicationModal);
        Form->show();
    }
    return true;
}

bool PrepareRealTimeFilter(QWidget *Form, bool Start, int &Delay)
{
    // Cleared first, so each path that reads no latency, a plug-in's stop included, leaves 0.
    Delay = 0;
    // Start plays no part for a built-in filter: a stop resets it in the same way and reports its
    // latency too.
    const bool builtIn = WithFilter(Form, [&](auto &F) {
        F.ResetState();
        Delay = DelayOf(F);
    });
    if (builtIn)
        return true;
    TPluginFilterForm *plugin = RealTimePlugin(Form);
    if (!plugin)
        return false;
    if (!Start) {
        plugin->EndProcess();
        return true;
    }
    // The stream begins before the latency is asked for, the same order as for the built-in
    // filters.
    plugin->BeginProcess();
    Delay = plugin->GetSampleDelay();
    return true;
}

void StartRealTimeFilter(QWidget *Form, int &Delay)
{
    // The result is dropped, so a window that cannot run looks the same here as a filter without
    // latency: Delay is 0.
    PrepareRealTimeFilter(Form, true, Delay);
}

void StopRealTimeFilter(QWidget *Form)
{
    int ignored = 0;
    PrepareRealTimeFilter(Form, false, ignored);
}

bool ProcessRealTimeFilter(QWidget *Form, TStereoFrame *Frames, int BufferHigh, int Count)
{
    (void)BufferHigh; // the float frames carry full scale as 1.0
    if (WithFilter(Form, [&](auto &F) { F.ProcessStereo(Frames, Count); }))
        return true;
    TPluginFilterForm *plugin = RealTimePlugin(Form);
    if (!plugin)
        return false;
    plugin->ProcessBlock(Frames, Count);
    return true;
}

// ---------------------------------------------------------------------------

TRealTimeFilterProcessor::TRealTimeFilterProcessor(QString Id, std::unique_ptr<TRealTimeProcessor> Processor,
                                                   QWidget *Form)
    : FId(std::move(Id)), FProcessor(std::move(Processor)), FForm(Form)
{
}

std::unique_ptr<TRealTimeFilterProcessor> TRealTimeFilterProcessor::Create(const QString &FilterId, int Frequency,
                                                                           bool Stereo)
{
    std::unique_ptr<TRealTimeFilterProcessor> p;
    if (const TRealTimeFilterDef *def = RealTimeFilterOf(FilterId)) {
        std::unique_ptr<TRealTimeProcessor> processor = NewRealTimeFilter(FilterId, Frequency, Stereo);
        if (!processor)
            return nullptr;
        // The table's spelling becomes the stored id, whatever case the caller used. The
        // constructor is private, which rules out make_unique.
        p.reset(new TRealTimeFilterProcessor(QLatin1String(def->Id), std::move(processor), nullptr));
    } else {
        QStringList paths, names;
        ListRealTimePlugins(paths, names, true);
        const qsizetype at = names.indexOf(FilterId);
        if (at < 0)
            return nullptr;
        std::unique_ptr<TRealTimeProcessor> processor = NewRealTimePlugin(paths[at], Frequency, Stereo);
        if (!processor)
            return nullptr;
        p.reset(new TRealTimeFilterProcessor(FilterId, std::move(processor), nullptr));
    }
    // Kept at 1 or more, to agree with the comparison in SetFrequency: made with 0, the field
    // holds 1, and a later SetFrequency(0) changes nothing.
    p->FFrequency = std::max(Frequency, 1);
    p->FStereo = Stereo;
    return p;
}

TRealTimeFilterProcessor::~TRealTimeFilterProcessor()
{
    // The window may edit the processor's plug-in: it goes first.
    delete FForm;
    FForm = nullptr;
    // FProcessor still exists here, as members are destroyed only after this body, so a running
    // stream is ended before its processor goes.
    Stop();
}

// Made on the first call and kept until the destructor deletes it, since it has no parent. A
// failed creation leaves null and is tried again next time. As it creates a widget, it belongs on
// the GUI thread.
QWidget *TRealTimeFilterProcessor::Form()
{
    if (!FForm) {
        FForm = CreateRealTimeFilter(nullptr, FId, FFrequency, FStereo);
        // A VST window edits the instance that runs here, not one of its own.
        if (auto *vst = dynamic_cast<TVstPluginFilterForm *>(FForm))
            if (TVstPluginFilter *instance = VstPluginInstance(*FProcessor))
                vst->EditEngine(*instance, &FLock);
    }
    return FForm;
}

bool TRealTimeFilterProcessor::ShowSetup()
{
    QWidget *form = Form();
    if (!ShowRealTimeFilterSetup(form))
        return false;
    // A plug-in's window only edits: a DSP plug-in's settings lie in its
    // module, the one the processor runs; a VST window edits the processor's
    // instance. The stream goes on unbroken.
    if (dynamic_cast<TPluginFilterForm *>(form))
        return true;
    // The window has stored what its set-up was left with.
    std::unique_ptr<TRealTimeProcessor> processor = NewRealTimeFilter(FId, FFrequency, FStereo);
    // With no new processor the old one simply runs on.
    if (processor) {
        // Taken only now, after the new processor has been built, so a block on the recorder's
        // thread waits just for the exchange.
        const std::lock_guard hold(FLock);
        // Remembered before Stop clears it. Stop must also precede the assignment, which destroys
        // the old processor and would otherwise leave its stream without an end.
        const bool started = FStarted;
        Stop();
        FProcessor = std::move(processor);
        if (started)
            ResetState();
    }
    return true;
}

// Can be called repeatedly: EndStream goes only to a started stream. FProcessor is never null
// here, as Create and ShowSetup both refuse a null one.
void TRealTimeFilterProcessor::Stop()
{
    if (FStarted)
        FProcessor->EndStream();
    FStarted = false;
    FDelay = 0;
}

void TRealTimeFilterProcessor::SetFrequency(int Rate)
{
    // An unchanged rate returns early, which spares a running stream the restart and the loss of
    // its state.
    if (std::max(Rate, 1) == FFrequency)
        return;
    TRealTimeProcessor::SetFrequency(Rate);
    const bool started = FStarted;
    Stop();
    // The inner processor gets the rate the base class now holds, not the raw argument, and gets
    // it while stopped.
    FProcessor->SetFrequency(FFrequency);
    if (started)
        ResetState();
}

void TRealTimeFilterProcessor::SetStereo(bool Value)
{
    if (Value == FStereo)
        return;
    TRealTimeProcessor::SetStereo(Value);
    const bool started = FStarted;
    Stop();
    FProcessor->SetStereo(Value);
    if (started)
        ResetState();
}

void TRealTimeFilterProcessor::ResetState()
{
    // A plug-in's stream ends before the next begins.
    Stop();
    FProcessor->ResetState();
    // Read after the reset and cached, so GetSampleDelay answers without asking the processor. It
    // tells 0 while no stream is running.
    FDelay = FProcessor->GetSampleDelay();
    FStarted = true;
}

void TRealTimeFilterProcessor::ProcessStereo(TStereoFrame *Frames, int Count)
{
    // Held for the whole block, so ShowSetup cannot replace the processor in the middle of it.
    const std::lock_guard hold(FLock);
    if (!FStarted)
        ResetState();
    FProcessor->ProcessStereo(Frames, Count);
}
