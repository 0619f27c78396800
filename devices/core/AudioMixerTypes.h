#pragma once
// Control classes and types of the mixer, derived from the mixer's control
// type codes, and their names for the topology dump.

#include <QString>

#include <cstdint>

enum TAudioMixerControlClass { mccNone, mccFader, mccSlider, mccMeter, mccBool, mccList };

enum TAudioMixerControlType {
    mctNone, mctFader, mctVolume, mctBass, mctTreble, mctEqualizer, mctSlider, mctPan, mctQSoundPan,
    mctBoolMeter, mctPeakMeter, mctSignedMeter, mctUnsignedMeter, mctBool, mctButton, mctLoudness, mctMono,
    mctMute, mctOnOff, mctStereoEnhance, mctMixer, mctMux, mctMultipleSelect, mctSingleSelect
};

// Class from the top four bits; a type of a known class that is not listed
// keeps the class and gets mctNone.
void MixerControlKind(uint32_t RawType, TAudioMixerControlClass &Class, TAudioMixerControlType &Type);
QString MixerControlClassName(int Class);
QString MixerControlTypeName(int Type);
