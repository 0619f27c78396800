#pragma once
// What every played block goes through after the transport has filled it:
// speed and pitch (the held pitch, the pitch shift, the speed's resampler),
// then the plug-in rack's and the effects rack's processors. The session owns
// it for its whole life; the transport's thread runs it block by block and
// nothing else. The windows configure it: the racks put their processors
// into its chains, the master panel makes, tunes and drops the speed and
// pitch engines under the transport's lock (Hold), and they read delays and
// state back from here.

#include "filters/core/effects/EffectsChain.h"
#include "filters/core/plugins/PluginChain.h"
#include "mainwindow/core/KlsTransport.h"

#include <memory>
#include <vector>

class TWavResample;
class TWavTransposerBaseStereo;
struct TCfg;

class TKlsLiveChain {
public:
    // Works on T's block; Cfg's SpeedPitch switches speed and pitch.
    TKlsLiveChain(TTransport &T, const TCfg &Cfg);
    ~TKlsLiveChain();
    TKlsLiveChain(const TKlsLiveChain &) = delete;
    TKlsLiveChain &operator=(const TKlsLiveChain &) = delete;

    // Speed and pitch: each present while in use, changed only under Hold.
    // The held pitch undoes the speed bar's change of pitch.
    std::unique_ptr<TWavTransposerBaseStereo> HoldPitchTransposer;
    std::unique_ptr<TWavTransposerBaseStereo> PitchShifter;
    std::unique_ptr<TWavResample> SpeedResampler;
    // The pitch is to be held while the speed changes. It stays chosen while
    // it cannot work (at 100 %); the transposer exists only while it does.
    bool HoldPitch = false;
    // A transposer of [Options] TransposerMode's kind (1: the library's
    // stretcher, else the program's own), at quality 0.
    static std::unique_ptr<TWavTransposerBaseStereo> NewTransposer(int Mode);

    // The racks' processors, in their lists' order; the plug-ins run first.
    // Shared with the racks, which a closing main window may free after the
    // session.
    const std::shared_ptr<TEffectsChain> Effects = std::make_shared<TEffectsChain>();
    const std::shared_ptr<TPluginChain> Plugins = std::make_shared<TPluginChain>();

    // Whether speed and pitch work on the blocks: switched on and in use.
    bool SpeedPitchActive() const;
    // The frames the pitch engines delay the sound by (0 while switched off).
    int SpeedPitchDelay() const;
    // Whether a pitch engine's state stands in the way of making blocks again.
    bool Shifting() const;

    // The transport's block hooks.
    void ProcessSpeedPitch();
    void ProcessRacks();

    // Held while an engine is made, tuned or dropped.
    TTransport::TLock Hold() const { return FTransport.Hold(); }

private:
    TTransport &FTransport;
    const TCfg &FCfg;
    // The block at work as stereo frames, and resampled.
    std::vector<TStereoFrame> FBlock, FResampled;
};
