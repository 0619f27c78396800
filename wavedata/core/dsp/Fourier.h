#pragma once
// Radix-2 complex FFT of N points (N a power of two) on separate real and
// imaginary arrays.

// Out[k] = S · sum over n of In[n]·e^(i·Angle·k·n/N), S = 1/N when Scale, else 1.
// Angle is +2·pi or -2·pi; only its sign is used. The inputs are left
// unchanged (they may be the output arrays). Sizes that are no power of two of
// at least 2 leave the output untouched.
void FourierTransform(float Angle, int N, const float *RealIn, const float *ImagIn, float *RealOut,
                      float *ImagOut, bool Scale);

// FourierTransform with Angle = -2·pi.
void InverseFourierTransform(int N, const float *RealIn, const float *ImagIn, float *RealOut, float *ImagOut,
                             bool Scale);
