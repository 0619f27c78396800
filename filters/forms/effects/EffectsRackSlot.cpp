/*
 * Makes the rack's slots and, on demand, their windows. CreateEffectsRackSlot gives a slot a
 * running engine without a window; OpenEffectsRackWindow later picks a host function by effect
 * index, which creates the form, connects its close and minimize events and passes it to Slot.Host
 * together with the processor the form supplies. The multiband compressor is the exception: its
 * window is given the engine the slot already has. The host functions differ because the form
 * families differ in their callbacks and in what must be set before hosting.
 */
#include "filters/forms/effects/EffectsRackSlot.h"

#include "filters/core/dynamics/MultiBandDynamicCompressor.h"
#include "filters/forms/dynamics/DynamicProcessorDialog.h"
#include "filters/forms/dynamics/KlsFilterDeEsser.h"
#include "filters/forms/dynamics/KlsFilterLimiter.h"
#include "filters/forms/dynamics/MultiBandDynamicCompressorDialog.h"
#include "filters/core/effects/EffectsChain.h"
#include "filters/core/effects/EffectsRackEngines.h"
#include "filters/forms/effects/EchoProcessorDialog.h"
#include "filters/forms/effects/KlsFilterStereoExpander.h"
#include "filters/forms/effects/KlsFilterVibratoTremolo.h"
#include "filters/forms/effects/ReverbProcessorDialog.h"
#include "filters/forms/equalizers/KlsEqualizer.h"
#include "filters/forms/equalizers/KlsEqualizer10.h"
#include "filters/forms/restoration/KlsFilterFFTDNR.h"
#include "foundation/core/config/KlsCfg.h"
#include "platform/core/IniFile.h"

namespace {

// For forms that are given no rate here and whose close action is left as it comes. Closed is
// copied into the handler, so Events needn't outlive this call; the other host functions do the
// same.
template <class TForm> void hostFilterForm(TEffectsRackSlot &Slot, QWidget *Owner, const TEffectsRackSlotEvents &Events)
{
    auto *form = new TForm(Owner);
    form->OnClose = [Closed = Events.Closed](QObject *, TCloseAction &) { Closed(); };
    form->OnMinimize = [form](QObject *) { form->hide(); };
    Slot.Host(form, form->RealTimeProcessor());
}

template <class TForm>
void hostEqualizer(TEffectsRackSlot &Slot, QWidget *Owner, int Rate, const TEffectsRackSlotEvents &Events)
{
    auto *form = new TForm(Owner);
    form->OnClose = [Closed = Events.Closed](QObject *, TCloseAction &Action) {
        // The rack frees the window.
        Action = caHide;
        Closed();
    };
    form->OnMinimize = [form](QObject *) { form->hide(); };
    // Only the equalizers report Changed; the other windows have just the close and minimize
    // hooks.
    form->OnModeChange = [Changed = Events.Changed](QObject *) { Changed(); };
    // The rate is set before Start, and the processor is handed to the slot only once the form has
    // started.
    form->SetFrequency(Rate);
    // Hidden, it loads its settings now; shown later it keeps them.
    form->Start(false);
    Slot.Host(form, form->RealTimeProcessor());
}

// The reverb, echo and dynamics windows hold their effect.
template <class TForm>
void hostProcessorForm(TEffectsRackSlot &Slot, QWidget *Owner, int Rate, const TEffectsRackSlotEvents &Events)
{
    auto *form = new TForm(Owner);
    form->OnClose = [Closed = Events.Closed](QObject *, TCloseAction &Action) {
        Action = caHide; // the rack frees the window
        Closed();
    };
    form->OnMinimize = [form](QObject *) { form->hide(); };
    form->SetFrequency(Rate);
    Slot.Host(form, form->RealTimeProcessor());
}

// Has its own function because this form's OnClose takes no close action, so the handlers of the
// templates above would not fit it.
void hostStereoExpander(TEffectsRackSlot &Slot, QWidget *Owner, int Rate, const TEffectsRackSlotEvents &Events)
{
    auto *form = new TStereoExpanderRealTime(Owner);
    form->OnClose = [Closed = Events.Closed](QObject *) { Closed(); };
    form->OnMinimize = [form](QObject *) { form->hide(); };
    form->SetFrequency(Rate);
    Slot.Host(form, form->RealTimeProcessor());
}

} // namespace

// Keep this list in step with the switch in OpenEffectsRackWindow. An index missing here is turned
// away before that switch is reached, and one listed only here ends in its default branch and
// returns false.
bool EffectsRackHasWindow(int Index)
{
    switch (Index) {
    case TEffectsChain::Equalizer10:
    case TEffectsChain::Equalizer:
    case TEffectsChain::Reverb:
    case TEffectsChain::Echo:
    case TEffectsChain::StereoExpander:
    case TEffectsChain::VibratoTremolo:
    case TEffectsChain::Dynamic:
    case TEffectsChain::MultiBandDynamic:
    case TEffectsChain::Limiter:
    case TEffectsChain::DeEsser:
    case TEffectsChain::FFTDNRFilter:
        return true;
    default:
        return false;
    }
}

std::unique_ptr<TEffectsRackSlot> CreateEffectsRackSlot(int Index, int Rate)
{
    // An index without a key is refused before the ini file is opened.
    if (!TEffectsChain::Key(Index))
        return nullptr;
    // The ini object lives only for this call, so the engine has to take its settings from it
    // while it is being created.
    TIniFile ini(CfgIniFileName());
    return TRackSlot::Running(CreateEffectsRackEngine(Index, ini, Rate));
}

bool OpenEffectsRackWindow(TEffectsRackSlot &Slot, int Index, QWidget *Owner, int Rate, int Language,
                           const TEffectsRackSlotEvents &Events)
{
    // A second call keeps the existing window with the hooks of the first call; the new Events,
    // Rate and Language are ignored.
    if (Slot.Window)
        return true;
    // Checked before anything is created, so the slot stays as it was on failure.
    if (!EffectsRackHasWindow(Index))
        return false;
    TEffectsRackSlot &slot = Slot;
    switch (Index) {
    case TEffectsChain::Equalizer10:
        hostEqualizer<TEqualizer10FormRealTime>(slot, Owner, Rate, Events);
        break;
    case TEffectsChain::Equalizer:
        hostEqualizer<TEqualizerFormRealTime>(slot, Owner, Rate, Events);
        break;
    case TEffectsChain::Reverb:
        hostProcessorForm<TReverbProcessorForm>(slot, Owner, Rate, Events);
        break;
    case TEffectsChain::Echo:
        hostProcessorForm<TEchoProcessorForm>(slot, Owner, Rate, Events);
        break;
    case TEffectsChain::Dynamic:
        hostProcessorForm<TDynamicProcessorForm>(slot, Owner, Rate, Events);
        break;
    case TEffectsChain::StereoExpander:
        hostStereoExpander(slot, Owner, Rate, Events);
        break;
    case TEffectsChain::VibratoTremolo:
        hostFilterForm<TVibratoTremoloFilterForm>(slot, Owner, Events);
        break;
    case TEffectsChain::Limiter:
        hostFilterForm<TLimiterFilterForm>(slot, Owner, Events);
        break;
    case TEffectsChain::DeEsser:
        hostFilterForm<TDeEsserFilterForm>(slot, Owner, Events);
        break;
    case TEffectsChain::FFTDNRFilter:
        hostFilterForm<TFFTDNRFilterForm>(slot, Owner, Events);
        break;
    case TEffectsChain::MultiBandDynamic: {
        auto *form = new TMultiBandDynamicCompressorForm(Owner);
        form->Language = Language;
        // The cast is unchecked and relies on the slot having been created for this same index.
        // Language is set first because SetCompressor builds the band panes.
        form->SetCompressor(static_cast<TMultiBandDynamicCompressor *>(slot.Engine.get()));
        form->CloseAction = caFree;
        form->CloseOnOk = false;
        form->OnCloseNotify = [Closed = Events.Closed](QObject *, TCloseAction &) { Closed(); };
        form->OnMinimizeNotify = [form](QObject *) { form->hide(); };
        // Hosted without a processor, since the window edits the slot's own engine.
        slot.Host(form);
        break;
    }
    default:
        return false;
    }
    // Every case that gets here has called Host, and slot.Window is used without a null check. The
    // window stays hidden until the caller shows it.
    slot.Window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    slot.Window->hide();
    return true;
}
