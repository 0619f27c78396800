#pragma once
// What the equalizer windows' suites share: a settings folder with the
// program in English, a fixture whose clock lets every "at most every 20 ms"
// step happen, and an equalizer filter run over a whole document.

#include "DocTestSupport.h"
#include "FilterTestSupport.h"

#include "foundation/core/config/KlsCfg.h"
#include "platform/core/Clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace eqtest {

struct TSettingsFolder : filtertest::TSettingsFolder {
    TSettingsFolder() { KlsCfgFlags.LanguageIndex = 1; }
};

class EqualizerWindowTest : public doctest::DocTest {
protected:
    doctest::SteppingClock FClock;
    kls::ScopedClock FUseClock{FClock};
};

// The document's frames after filter TFilter ran over all of them with its
// stored settings.
template <class TFilter>
std::vector<TStereoFrame> RunFilter(const std::vector<TStereoFrame> &Input)
{
    const int frames = int(Input.size());
    doctest::Doc doc(frames);
    doc.Wav.Tmp->WriteFrames(0, frames, Input.data());
    TFilter filter;
    filter.LoadUserCfg();
    filter.WavTmp = doc.Wav.Tmp.get();
    filter.NumSamples = frames;
    filter.StartFrame = 0;
    filter.EndFrame = frames - 1;
    EXPECT_TRUE(filter.Process());
    return doc.Content();
}

} // namespace eqtest
