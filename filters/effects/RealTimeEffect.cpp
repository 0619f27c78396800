/*
 * Feeds mono samples through the stereo path one frame at a time, so no temporary block is needed.
 */
#include "filters/effects/RealTimeEffect.h"

void TRealTimeEffect::ProcessMono(float *Samples, int Count)
{
    const bool stereo = FStereo;
    SetStereo(false);
    for (int i = 0; i < Count; ++i) {
        TStereoFrame f{Samples[i], Samples[i]};
        ProcessStereo(&f, 1);
        Samples[i] = f.Left;
    }
    SetStereo(stereo);
}
