#pragma once
// Continuing a signal past its end by linear prediction: an all-pole model
// of its last samples (Burg's method, always stable) is run on from there.
// Tones go on with their pitch and level; what is not predictable (noise)
// fades out. Block transforms use it where the material ends, so that its
// last block is analysed with what would plausibly follow, not with a step
// into silence.

#include <vector>

// The coefficients a[0..Order] (a[0] = 1) of the model x[n] = -sum a[i]·x[n-i]
// fitted to Count samples; a shorter vector when Count is too short for
// Order, all zero but a[0] for silence.
std::vector<double> BurgCoefficients(const float *Samples, int Count, int Order);

// Count samples that follow History[0..HistoryCount-1] under a model of
// order Order fitted to that history.
void PredictContinuation(const float *History, int HistoryCount, int Order, float *Out, int Count);
