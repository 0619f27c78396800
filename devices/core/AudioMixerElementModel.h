#pragma once
// What the channel strips of one mixer destination show, without the
// strips themselves: which controls become strips and in what order (the
// bit order of the shown-strip flags), each strip's mute, selector item and
// "extra" switches, its caption, its lamp, and the mapping between a volume
// control's values and the strip's fader (0..100) and balance (-100..100).

#include <QString>

#include <cstdint>
#include <vector>

class TAudioMixerControl;
class TAudioMixerDestination;
class TAudioMixerLine;

struct TAudioMixerElementDef {
    TAudioMixerLine *Line = nullptr;
    TAudioMixerControl *Volume = nullptr; // nullptr: a strip of a mute switch alone
    TAudioMixerControl *Mute = nullptr;
    TAudioMixerControl *Select = nullptr; // the recording selector, for a line it names
    int SelectItem = -1;
    bool Extra = false; // shows the extra button: a level strip of a line with on/off or single-select switches
};

// The strips of a destination in their order. On the record side the
// first multiplexer (else mixer) control is the selector; its item whose
// text begins either name of a strip's line selects that line. Lines
// without a strip get one per mute switch when there is no selector.
std::vector<TAudioMixerElementDef> MixerElementsOf(const TAudioMixerDestination &Destination, bool RecordSide);

// "Line", "Line - rest of the control's name" or "Line - Control".
QString MixerElementCaption(const TAudioMixerElementDef &Element);

// Whether the strip's lamp is lit: not muted, or its selector item chosen.
// A strip with neither has no lamp (false).
bool MixerElementOn(const TAudioMixerElementDef &Element);
// Switches the lamp; returns the state it has afterwards (a multiplexer
// always keeps one source, so its item cannot be switched off).
bool MixerElementSetOn(const TAudioMixerElementDef &Element, bool On);

// Fader and balance of raw volume values with maximum Maximum; Balance is
// left as it was when the level is 0 or the control is mono.
void MixerLevelToFader(int32_t Left, int32_t Right, int32_t Maximum, bool Stereo, int &Fader, int &Balance);
// Raw values of a fader and balance; without a balance both sides follow
// the fader.
void MixerFaderToLevel(int Fader, int Balance, bool WithBalance, int32_t Maximum, int32_t &Left, int32_t &Right);
