#pragma once
// How amplitudes are shown and entered in the editor: as a percentage of full
// scale or in decibels; and the spin edits that show an amplitude 0..32767
// (kept in their "Tag" property) in either unit.

enum TVolumeMode { volPercent, volDB };

class TVclxSpinEdit;

// Stores Amplitude in the edit's tag unless it is negative (then the tag is
// shown again), and shows it: -99..0 dB (a level below 1 / 32767 counts as
// that), or 0..100 %.
void SpinEditSetAmplitude(TVclxSpinEdit *Edit, TVolumeMode Mode, int Amplitude);
// Reads the edit as an amplitude, limited to -32767..32767 and rounded; the
// tag takes it.
int SpinEditGetAmplitude(TVclxSpinEdit *Edit, TVolumeMode Mode);
