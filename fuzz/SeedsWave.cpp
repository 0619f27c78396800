// Seeds of the harnesses of wave data: RIFF and .kls files, UAC frames, ID3
// tags and peak cache files, written by our own writers.

#include "FuzzSeeds.h"

namespace klsfuzz {

void writeWaveSeeds(const QString &Root)
{
    (void)Root;
}

} // namespace klsfuzz
