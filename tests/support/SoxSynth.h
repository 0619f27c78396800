#pragma once
// Material made by sox for the tests that measure audio.

#include <QStringList>

#include <vector>

namespace klstest {

// What sox makes of "sox -n -r Rate -c Channels … synth" followed by
// Arguments (the length, the generator, then any effects), as interleaved
// 32-bit float samples; empty (and the test failed) when sox refused.
std::vector<float> soxSynth(int Rate, int Channels, const QStringList &Arguments);

} // namespace klstest
