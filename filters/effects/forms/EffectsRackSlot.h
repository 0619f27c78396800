#pragma once
// What the effects rack holds for one switched-on effect, and the one place
// that knows, effect by effect, which window the rack opens for it and how
// that window is hooked up: an effect whose window carries its processor
// runs through that window; otherwise the rack owns an engine with the
// settings of the effect's ini section (the multiband window edits the
// rack's engine in place).

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class TRealTimeProcessor;

struct TEffectsRackSlot {
    TEffectsRackSlot() = default;
    TEffectsRackSlot(const TEffectsRackSlot &) = delete;
    TEffectsRackSlot &operator=(const TEffectsRackSlot &) = delete;
    // The window goes first: it may point at the engine.
    ~TEffectsRackSlot();

    // The rack's own processor: the engine, or the one that feeds the window.
    std::unique_ptr<TRealTimeProcessor> Engine;
    QPointer<QWidget> Window;
    // What the chain runs: the window's processor or Engine.
    TRealTimeProcessor *Processor = nullptr;
};

// What a slot's window tells the rack. Minimizing hides the window (the
// effect keeps running) without the rack.
struct TEffectsRackSlotEvents {
    // The user closed the window.
    std::function<void()> Closed;
    // The window changed a setting that changes the stream (the equalizers'
    // mode).
    std::function<void()> Changed;
};

// Whether the rack has a window to show for effect Index (the effects
// rack's list order).
bool EffectsRackHasWindow(int Index);
// The slot of effect Index at Rate, its window (if any) owned by Owner,
// hidden and hooked to Events, its settings from the program ini; null for
// an unknown index.
std::unique_ptr<TEffectsRackSlot> CreateEffectsRackSlot(int Index, QWidget *Owner, int Rate, int Language,
                                                        const TEffectsRackSlotEvents &Events);
