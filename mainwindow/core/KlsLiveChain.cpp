/*
 * Reworks the transport's current block in place, in two stages: speed and pitch first, then the
 * racks. The first stage widens the block to stereo, runs the pitch engines and the resampler over
 * it, and writes it back, so BlockFrames may differ afterwards. The racks therefore read the count
 * afresh from the transport. The other methods derive delay and state from the same engines and
 * the SpeedPitch switch.
 */
#include "mainwindow/core/KlsLiveChain.h"

#include "filters/core/tools/WavTranspose.h"
#include "filters/core/tools/WavTransposeRubberBand.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "wavedata/core/dsp/WavResample.h"

#include <algorithm>
#include <cstdint>

TKlsLiveChain::TKlsLiveChain(TTransport &T, const TCfg &Cfg)
    : FTransport(T), FCfg(Cfg)
{
}

TKlsLiveChain::~TKlsLiveChain() = default;

std::unique_ptr<TWavTransposerBaseStereo> TKlsLiveChain::NewTransposer(int Mode)
{
    std::unique_ptr<TWavTransposerBaseStereo> t;
    if (Mode == 1)
        t = std::make_unique<TWavTransposerRubberBandStereo>();
    else
        t = std::make_unique<TWavTransposerStereo>();
    t->SetQuality(0);
    return t;
}

bool TKlsLiveChain::SpeedPitchActive() const
{
    return FCfg.SpeedPitch && (HoldPitchTransposer || PitchShifter || SpeedResampler);
}

int TKlsLiveChain::SpeedPitchDelay() const
{
    int delay = 0;
    // The shifters run one after the other, so their delays add up.
    for (const TWavTransposerBaseStereo *shifter : {HoldPitchTransposer.get(), PitchShifter.get()})
        if (shifter && FCfg.SpeedPitch)
            delay += shifter->GetSampleDelay();
    return delay;
}

bool TKlsLiveChain::Shifting() const
{
    // The resampler does not count here, unlike in SpeedPitchActive.
    return FCfg.SpeedPitch && (HoldPitchTransposer || PitchShifter);
}

void TKlsLiveChain::ProcessSpeedPitch()
{
    if (!SpeedPitchActive())
        return;
    TTransport &t = FTransport;
    const int count = t.BlockFrames;
    std::vector<TStereoFrame> &block = FBlock;
    block.resize(size_t(count));
    if (t.StereoOutput) {
        std::copy(t.PlayBuffer.get(), t.PlayBuffer.get() + count, block.begin());
    } else {
        const float *mono = reinterpret_cast<const float *>(t.PlayBuffer.get());
        for (int i = 0; i < count; ++i)
            block[size_t(i)] = TStereoFrame{mono[i], mono[i]};
    }
    for (TWavTransposerBaseStereo *shifter : {HoldPitchTransposer.get(), PitchShifter.get()})
        if (shifter)
            for (TStereoFrame &f : block) {
                // The frame is copied first because f is also where the shifter writes its result.
                const TStereoFrame in = f;
                shifter->ProcessFrame(in, f);
            }
    int out = count;
    if (SpeedResampler) {
        // Sized for the rate ratio plus two spare frames: 1000 frames from 44100 to 22050 give 500
        // + 2. The product is taken in 64 bits, as it can pass the int range.
        FResampled.resize(size_t(int64_t(count) * SpeedResampler->OutFrequency
                                     / std::max(1, SpeedResampler->InFrequency)
                                 + 2));
        out = SpeedResampler->ResampleStereo(block.data(), FResampled.data(), count);
        // The result is now in FBlock, and the old input's storage serves the next resampling.
        block.swap(FResampled);
    }
    if (t.StereoOutput) {
        // The play buffer must have room for out frames, which exceeds count when OutFrequency is
        // above InFrequency.
        std::copy(block.begin(), block.begin() + out, t.PlayBuffer.get());
    } else {
        float *mono = reinterpret_cast<float *>(t.PlayBuffer.get());
        for (int i = 0; i < out; ++i)
            mono[i] = block[size_t(i)].Left;
    }
    t.BlockFrames = out;
}

void TKlsLiveChain::ProcessRacks()
{
    TTransport &t = FTransport;
    if (t.BlockFrames <= 0)
        return;
    Plugins->ProcessBlock(t.PlayBuffer.get(), t.BlockFrames, t.StereoOutput);
    // A mono output keeps one float per frame at the block's start.
    if (t.StereoOutput)
        Effects->ProcessStereo(t.PlayBuffer.get(), t.BlockFrames);
    else
        Effects->ProcessMono(reinterpret_cast<float *>(t.PlayBuffer.get()), t.BlockFrames);
}
