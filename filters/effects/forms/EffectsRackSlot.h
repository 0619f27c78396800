#pragma once
// What the effects rack holds for one switched-on effect, and the one place
// that knows, effect by effect, which window the rack opens for it: an
// effect whose window carries its own processor runs through that window;
// otherwise the rack owns an engine with the settings of the effect's ini
// section (the multiband window edits the rack's engine in place).

#include <QPointer>
#include <QWidget>

#include <memory>

class TRealTimeProcessor;

struct TEffectsRackSlot {
    TEffectsRackSlot() = default;
    TEffectsRackSlot(const TEffectsRackSlot &) = delete;
    TEffectsRackSlot &operator=(const TEffectsRackSlot &) = delete;
    // The window goes first: it may point at the engine.
    ~TEffectsRackSlot();

    std::unique_ptr<TRealTimeProcessor> Engine;
    QPointer<QWidget> Window;
    // What the chain runs: the window's processor or Engine.
    TRealTimeProcessor *Processor = nullptr;
};

// Whether the rack has a window to show for effect Index (the effects
// rack's list order).
bool EffectsRackHasWindow(int Index);
// The slot of effect Index, its window (if any) owned by Owner and hidden,
// its settings from the program ini; null for an unknown index.
std::unique_ptr<TEffectsRackSlot> CreateEffectsRackSlot(int Index, QWidget *Owner, int Rate, int Language);
