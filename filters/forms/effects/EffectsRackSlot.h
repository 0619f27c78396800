#pragma once
// The one place that knows, effect by effect, which window the effects rack
// opens for it and how that window is hooked up. A switched-on effect runs the engine its filter's
// descriptor makes from the settings of the effect's ini section, with no
// window. Its window is made only when the user opens the set-up: from then
// on the window is the live editor, so the chain runs the engine the window
// owns and edits (the window loads the same stored settings) through the
// window's guarded processor, which runs the engine alone under the
// window's lock and never calls into the window; the multiband window edits
// the rack's engine in place.

#include "filters/forms/framework/RackSlot.h"

#include <functional>
#include <memory>

// The effects rack's slot is the racks' common one.
using TEffectsRackSlot = TRackSlot;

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
// The slot of effect Index at Rate with its engine, its settings from the
// program ini, and no window; null for an unknown index.
std::unique_ptr<TEffectsRackSlot> CreateEffectsRackSlot(int Index, int Rate);
// Makes the window of Slot (effect Index) when it has none, owned by Owner,
// hidden and hooked to Events, and points Slot.Processor at what the chain is
// to run from now on. False when the effect has no window.
bool OpenEffectsRackWindow(TEffectsRackSlot &Slot, int Index, QWidget *Owner, int Rate, int Language,
                           const TEffectsRackSlotEvents &Events);
