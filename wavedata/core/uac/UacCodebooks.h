#pragma once
// The 22 fixed prefix-code books of the UAC codec as text: one entry per
// line, a decimal value (with "+" or "-" for nonzero family values) and its
// code as "0"/"1" characters, first bit first, lines ended by CR LF.
// Index 0 is the resolution book, 1 the ternary book, then families 0 .. 3
// with five books each for the alphabets -M .. +M, M = 2, 4, 8, 16, 32.

constexpr int UacCodebookCount = 22;

extern const char *const UacCodebookTexts[UacCodebookCount];

// Index of the book of Family (0..3) for resolution R (2..6, M = 2^(R-1)).
constexpr int UacFamilyCodebookIndex(int Family, int R)
{
    return 2 + Family * 5 + (R - 2);
}
