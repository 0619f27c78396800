/*
 * Creates the rack's slot for one effect and ties window, engine and processor pointer together.
 * The limiter and the de-esser run on the processor inside their form, so Engine stays null for
 * them. Other effects get an engine from the ini, and the multiband compressor also gets a window
 * that edits it.
 */
#include "filters/effects/forms/EffectsRackSlot.h"

#include "filters/dynamics/MultiBandDynamicCompressor.h"
#include "filters/dynamics/forms/KlsFilterDeEsser.h"
#include "filters/dynamics/forms/KlsFilterLimiter.h"
#include "filters/dynamics/forms/MultiBandDynamicCompressorDialog.h"
#include "filters/effects/EffectsChain.h"
#include "filters/effects/EffectsRackEngines.h"
#include "foundation/config/KlsCfg.h"
#include "platform/core/IniFile.h"

namespace {

template <class TForm> void hostForm(TEffectsRackSlot &Slot, QWidget *Owner)
{
    auto *form = new TForm(Owner);
    // Processor points into the form here, so it is valid only as long as the window lives.
    Slot.Window = form;
    Slot.Processor = &form->RealTimeProcessor();
}

} // namespace

TEffectsRackSlot::~TEffectsRackSlot()
{
    // The body runs before the members are destroyed, so Engine is still alive here. If the window
    // is already gone, the QPointer is null and the delete does nothing.
    delete Window.data();
}

bool EffectsRackHasWindow(int Index)
{
    switch (Index) {
    case TEffectsChain::MultiBandDynamic:
    case TEffectsChain::Limiter:
    case TEffectsChain::DeEsser:
        return true;
    default:
        return false;
    }
}

std::unique_ptr<TEffectsRackSlot> CreateEffectsRackSlot(int Index, QWidget *Owner, int Rate, int Language)
{
    if (!TEffectsChain::Key(Index))
        return nullptr;
    auto slot = std::make_unique<TEffectsRackSlot>();
    switch (Index) {
    case TEffectsChain::Limiter:
        hostForm<TLimiterFilterForm>(*slot, Owner);
        break;
    case TEffectsChain::DeEsser:
        hostForm<TDeEsserFilterForm>(*slot, Owner);
        break;
    default: {
        TIniFile ini(CfgIniFileName());
        slot->Engine = CreateEffectsRackEngine(Index, ini, Rate);
        slot->Processor = slot->Engine.get();
        break;
    }
    }
    if (Index == TEffectsChain::MultiBandDynamic) {
        auto *form = new TMultiBandDynamicCompressorForm(Owner);
        form->Language = Language;
        // The cast holds because the default branch has just made this very type for this index.
        form->SetCompressor(static_cast<TMultiBandDynamicCompressor *>(slot->Engine.get()));
        form->CloseAction = caFree;
        form->CloseOnOk = false;
        slot->Window = form;
    }
    if (slot->Window) {
        slot->Window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        slot->Window->hide();
    }
    return slot;
}
