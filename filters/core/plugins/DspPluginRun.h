#pragma once
// A DSP plug-in over a frame range: its analysis passes read the range in
// blocks of up to 1024 frames, and its processing pass runs as a filter
// engine under the range runner (delay compensated, unselected channels
// kept). A zero answer of the plug-in stops the run.

#include "filters/core/framework/FilterEngine.h"

#include <cstdint>
#include <functional>

class TDspPlugin;
class TWavTmp;

// The largest block a plug-in is handed in an offline run.
constexpr int DspPluginBlockFrames = 1024;

class TDspPluginEngine final : public TFilterEngine {
public:
    explicit TDspPluginEngine(TDspPlugin &Plugin) : FPlugin(Plugin) {}

    void Start(const TFilterFormat &Format) override;
    void ProcessBlock(TStereoFrame *Frames, int Count) override;
    int SampleDelay() const override { return FDelay; }
    // The plug-in answered a block with zero: the run is to stop.
    bool Stopped() const { return FStopped; }

private:
    TDspPlugin &FPlugin;
    bool FStereo = true;
    bool FStopped = false;
    int FDelay = 0;
};

// One analysis pass over StartFrame..EndFrame of Store. Before each block
// Continue gets its first frame; false from it ends the pass. True when the
// whole range went through and the plug-in accepted every block.
bool ScanPluginRange(TDspPlugin &Plugin, TWavTmp &Store, int32_t StartFrame, int32_t EndFrame, bool Stereo,
                     const std::function<bool(int32_t Position)> &Continue);
