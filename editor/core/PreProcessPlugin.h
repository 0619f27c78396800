#pragma once
// The two pre-processing steps of the RIAA plug-in, run through its
// descriptor's job on a document's store with no window: the inverse RIAA
// curve and a record label's equalisation, with the volumes and the rumble
// filter of the settings. The editor shows them with a progress window; the
// track processor's run calls them directly.

#include "editor/core/PreProcessSteps.h"

#include <cstdint>
#include <functional>

class TDspPlugin;
struct TWav;

// The plug-in's file name (the plug-in folder's, ".so" added).
inline constexpr const char *RiaaPluginName = "klarisonic_riaa";

enum class TPreProcessPluginResult {
    Done,
    Cancelled,
    Empty,   // no document to process
    Missing, // the plug-in is not installed
    Failed,  // the plug-in stopped the run
};

struct TPreProcessPluginEvents {
    // The plug-in is set up for the step's Curve (0: the inverse RIAA
    // curve): its texts can be read now.
    std::function<void(const TDspPlugin &Plugin, int Curve)> OnStarting;
    // Frame Position of 0..Last is done.
    std::function<void(int32_t Position, int32_t Last)> OnProgress;
    std::function<bool()> OnCancelQuery;
};

// Runs the inverse RIAA curve (Inverse) or the equalisation over the whole
// of Wav's store, in place.
TPreProcessPluginResult RunPreProcessPluginStep(TWav &Wav, const TWavEditorPreProcessSettings &Settings, bool Inverse,
                                                const TPreProcessPluginEvents &Events);
