#pragma once
// In-place transforms on float arrays (N a power of two): complex FFT, real
// FFT and the staggered (type II) cosine transform. The sign convention is
// e^(+2·pi·i·k·n/N) for ISign = 1; nothing is scaled.

// NN complex values interleaved (re, im) in Data[0 .. 2·NN - 1].
// ISign = 1: X[k] = sum x[n]·e^(+2·pi·i·k·n/NN); ISign = -1: e^(-...).
void ComplexFFT(float *Data, int NN, int ISign);

// ISign = 1: forward transform of N real samples, packed as Data[0] = X[0],
// Data[1] = X[N/2], Data[2k], Data[2k+1] = X[k] for k = 1 .. N/2 - 1.
// ISign = -1: the inverse from that packing, N/2 times the original samples.
void RealFFT(float *Data, int N, int ISign);

// ISign = 1: y[k] = sum over j of x[j]·cos(pi·k·(j + 1/2)/N).
// ISign = -1: the inverse, N/2 times the original samples (the caller
// multiplies by 2/N).
void CosineTransform(float *Data, int N, int ISign);
