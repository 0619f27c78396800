/*
 * Sorts raw mixer control codes into a class and a type, and turns both enums into text. The class
 * comes from the top four bits, while the type needs an exact match of the whole code in a table.
 * The name functions index arrays by enum value, so a change to either enum must be repeated in
 * its array at the same position.
 */
#include "devices/core/AudioMixerTypes.h"

#include "platform/alsamixer/MixerLayer.h"

using namespace kls::mixer;

void MixerControlKind(uint32_t RawType, TAudioMixerControlClass &Class, TAudioMixerControlType &Type)
{
    // The code is unsigned, so the shift leaves 0 to 15; a code beginning 0x5 in hexadecimal
    // becomes a fader.
    switch (RawType >> 28) {
    case 0x5: Class = mccFader; break;
    case 0x4: Class = mccSlider; break;
    case 0x2: Class = mccBool; break;
    case 0x1: Class = mccMeter; break;
    case 0x7: Class = mccList; break;
    default: Class = mccNone; break;
    }
    static const struct {
        uint32_t raw;
        TAudioMixerControlType type;
    } table[] = {
        {CT_FADER, mctFader}, {CT_VOLUME, mctVolume}, {CT_BASS, mctBass}, {CT_TREBLE, mctTreble},
        {CT_EQUALIZER, mctEqualizer}, {CT_SLIDER, mctSlider}, {CT_PAN, mctPan}, {CT_QSOUNDPAN, mctQSoundPan},
        {CT_BOOLEANMETER, mctBoolMeter}, {CT_PEAKMETER, mctPeakMeter}, {CT_SIGNEDMETER, mctSignedMeter},
        {CT_UNSIGNEDMETER, mctUnsignedMeter}, {CT_BOOLEAN, mctBool}, {CT_BUTTON, mctButton},
        {CT_LOUDNESS, mctLoudness}, {CT_MONO, mctMono}, {CT_MUTE, mctMute}, {CT_ONOFF, mctOnOff},
        {CT_STEREOENH, mctStereoEnhance}, {CT_MIXER, mctMixer}, {CT_MUX, mctMux},
        {CT_MULTIPLESELECT, mctMultipleSelect}, {CT_SINGLESELECT, mctSingleSelect},
    };
    // Set before the early return, so Type is defined for codes of no known class as well.
    Type = mctNone;
    if (Class == mccNone)
        return;
    for (const auto &t : table)
        if (t.raw == RawType)
            Type = t.type;
}

QString MixerControlClassName(int Class)
{
    // Same order as TAudioMixerControlClass: value 4 is mccBool in both.
    static const char *names[] = {"mccNone", "mccFader", "mccSlider", "mccMeter", "mccBool", "mccList"};
    return Class >= 0 && Class < int(std::size(names)) ? QString::fromLatin1(names[Class]) : QStringLiteral("unknown");
}

QString MixerControlTypeName(int Type)
{
    static const char *names[] = {
        "mctNone", "mctFader", "mctVolume", "mctBass", "mctTreble", "mctEqualizer", "mctSlider", "mctPan",
        "mctQSoundPan", "mctBoolMeter", "mctPeakMeter", "mctSignedMeter", "mctUnsignedMeter", "mctBool",
        "mctButton", "mctLoudness", "mctMono", "mctMute", "mctOnOff", "mctStereoEnhance", "mctMixer", "mctMux",
        "mctMultipleSelect", "mctSingleSelect"};
    // Type is a plain int, so both ends are checked; the last name has index 23, and 24 gives
    // "unknown".
    return Type >= 0 && Type < int(std::size(names)) ? QString::fromLatin1(names[Type]) : QStringLiteral("unknown");
}
