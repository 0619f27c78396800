/*
 * Chooses what a rack's chain runs: the engine at first, then the processor of the hosted window,
 * or the engine again when that window brings none.
 */
#include "filters/forms/framework/RackSlot.h"

#include "filters/core/framework/RealTimeProcessor.h"

TRackSlot::TRackSlot() = default;

TRackSlot::~TRackSlot()
{
    // The guarded pointer is null if the window was freed elsewhere, and deleting null does
    // nothing.
    delete Window.data();
}

std::unique_ptr<TRackSlot> TRackSlot::Running(std::unique_ptr<TRealTimeProcessor> Engine)
{
    if (!Engine)
        return nullptr;
    auto slot = std::make_unique<TRackSlot>();
    slot->Engine = std::move(Engine);
    slot->Processor = slot->Engine.get();
    return slot;
}

void TRackSlot::Host(QWidget *Window, std::unique_ptr<TRealTimeProcessor> Through)
{
    WindowProcessor = std::move(Through);
    this->Window = Window;
    Processor = WindowProcessor ? WindowProcessor.get() : Engine.get();
}

void TRackSlot::Host(QWidget *Window, TRealTimeProcessor &Own)
{
    WindowProcessor.reset();
    this->Window = Window;
    Processor = &Own;
}
