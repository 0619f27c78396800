/*
 * Turns the lines and controls of a mixer destination into a flat list of strip definitions, and
 * translates between those controls and what a strip displays. MixerElementsOf builds the list in
 * passes that depend on each other: level strips, selector items, the extra flag, then mute-only
 * strips. The caption and lamp functions work on one definition and reach the controls through its
 * pointers, which it borrows, so a definition is usable only as long as its line and controls
 * exist. The two level functions are plain arithmetic on their arguments.
 */
#include "devices/core/AudioMixerElementModel.h"

#include "devices/core/AudioMixer.h"

#include <algorithm>
#include <cmath>

namespace {

// Bass and treble count as levels too, so each gets a strip of its own beside the volume of the
// same line.
bool IsLevel(TAudioMixerControlType Type)
{
    return Type == mctVolume || Type == mctFader || Type == mctSlider || Type == mctBass || Type == mctTreble;
}

TAudioMixerControl *LastOfType(const TAudioMixerLine &Line, TAudioMixerControlType Type)
{
    // The loop runs on after a match, so with mutes at positions 1 and 4 the one at 4 is returned.
    TAudioMixerControl *found = nullptr;
    for (int c = 0; c < Line.GetControlCount(); ++c)
        if (Line.GetControl(c)->ControlType() == Type)
            found = Line.GetControl(c);
    return found;
}

TAudioMixerControl *FirstOfType(const TAudioMixerDestination &Destination, TAudioMixerControlType Type)
{
    for (int l = 0; l < Destination.GetLineCount(); ++l)
        if (TAudioMixerControl *c = Destination.GetLine(l)->FindControl(Type, -1, -1))
            return c;
    return nullptr;
}

// Names compare lower case and cut to 63 characters, as the device keeps them.
QString NameKey(const QString &Name)
{
    return Name.toLower().left(63);
}

} // namespace

std::vector<TAudioMixerElementDef> MixerElementsOf(const TAudioMixerDestination &Destination, bool RecordSide)
{
    std::vector<TAudioMixerElementDef> elements;
    // The destination's own line first, then its sources.
    for (const bool own : {true, false})
        for (int l = 0; l < Destination.GetLineCount(); ++l) {
            TAudioMixerLine *line = Destination.GetLine(l);
            for (int c = 0; c < line->GetControlCount(); ++c) {
                TAudioMixerControl *control = line->GetControl(c);
                // Each control passes this test in at most one of the two outer rounds, so none
                // yields two strips.
                if (control->IsDestinationLine() != own || !IsLevel(control->ControlType()))
                    continue;
                TAudioMixerElementDef e;
                e.Line = line;
                e.Volume = control;
                // Tone strips get no mute, otherwise their lamp would silence the whole line.
                if (control->ControlType() != mctBass && control->ControlType() != mctTreble)
                    e.Mute = LastOfType(*line, mctMute);
                elements.push_back(e);
            }
        }

    // Stays null on the playback side, which also lets the mute-only pass at the end run. A
    // multiplexer on any line is preferred to a mixer control on an earlier one.
    TAudioMixerControl *selector = nullptr;
    if (RecordSide) {
        selector = FirstOfType(Destination, mctMux);
        if (!selector)
            selector = FirstOfType(Destination, mctMixer);
    }
    if (selector)
        for (TAudioMixerElementDef &e : elements) {
            if (e.Volume->IsDestinationLine())
                continue;
            const QString shortName = NameKey(e.Line->ShortName()), longName = NameKey(e.Line->LongName());
            for (int i = 0; i < selector->Items(); ++i) {
                const QString item = NameKey(selector->GetItemText(i));
                // An empty item text would be a prefix of every name, hence the check. The item
                // must begin the line's name, not the reverse: item "Mic" selects line "Mic
                // Boost", but item "Mic Boost" does not select line "Mic". The first matching item
                // wins.
                if (!item.isEmpty() && (shortName.startsWith(item) || longName.startsWith(item))) {
                    e.Select = selector;
                    e.SelectItem = i;
                    break;
                }
            }
        }

    for (TAudioMixerElementDef &e : elements)
        e.Extra = e.Line->FindControl(mctSingleSelect, -1, -1) || e.Line->FindControl(mctOnOff, -1, -1);

    // Mute-only strips come after the extra buttons were handed out: they
    // have none.
    if (!selector)
        for (int l = 0; l < Destination.GetLineCount(); ++l) {
            TAudioMixerLine *line = Destination.GetLine(l);
            // Tested once per line before its mutes are added, so a line with two mutes still gets
            // both strips.
            if (std::any_of(elements.begin(), elements.end(), [line](const auto &e) { return e.Line == line; }))
                continue;
            for (int c = 0; c < line->GetControlCount(); ++c)
                if (line->GetControl(c)->ControlType() == mctMute) {
                    TAudioMixerElementDef e;
                    e.Line = line;
                    e.Mute = line->GetControl(c);
                    elements.push_back(e);
                }
        }
    return elements;
}

QString MixerElementCaption(const TAudioMixerElementDef &Element)
{
    const QString &line = Element.Line->LongName();
    if (!Element.Volume)
        return line;
    const QString &control = Element.Volume->LongName();
    if (control.compare(line, Qt::CaseInsensitive) == 0)
        return line;
    // Strips the repeated line name and then leading blanks and control characters: line "Mic"
    // with control "Mic Boost" gives "Mic - Boost", and a control with only blanks after the line
    // name gives just "Mic".
    if (control.startsWith(line, Qt::CaseInsensitive)) {
        QStringView rest = QStringView(control).mid(line.size());
        while (!rest.isEmpty() && rest.front() < QLatin1Char('!'))
            rest = rest.mid(1);
        return rest.isEmpty() ? line : line + QStringLiteral(" - ") + rest.toString();
    }
    return line + QStringLiteral(" - ") + control;
}

bool MixerElementOn(const TAudioMixerElementDef &Element)
{
    // The mute takes precedence when a strip has both; the selector item is then neither read here
    // nor written by MixerElementSetOn.
    if (Element.Mute)
        return Element.Mute->GetValue(0) == 0;
    if (Element.Select)
        return Element.Select->GetValue(Element.SelectItem) != 0;
    return false;
}

bool MixerElementSetOn(const TAudioMixerElementDef &Element, bool On)
{
    if (Element.Mute) {
        Element.Mute->SetValue(0, On ? 0 : 1);
    } else if (Element.Select) {
        if (On || Element.Select->ControlType() != mctMux)
            Element.Select->SetValue(Element.SelectItem, On ? 1 : 0);
    }
    // Read back from the control rather than echoing On, so a refused switch-off shows as still
    // on.
    return MixerElementOn(Element);
}

void MixerLevelToFader(int32_t Left, int32_t Right, int32_t Maximum, bool Stereo, int &Fader, int &Balance)
{
    if (Maximum <= 0) {
        Fader = 0;
        return;
    }
    const double l = double(Left) / Maximum;
    if (!Stereo) {
        Fader = int(std::lrint(100 * l));
        return;
    }
    const double r = double(Right) / Maximum;
    const double v = std::max(l, r);
    Fader = int(std::lrint(100 * v));
    // The louder side is the divisor, and v > 0 keeps it from being zero. Levels 50 and 100 of 100
    // give fader 100 and balance 1 - 0.5, so 50; levels 100 and 25 give 0.25 - 1, so -75.
    if (v > 0)
        Balance = int(std::lrint(100 * (l >= r ? r / l - 1 : 1 - l / r)));
}

void MixerFaderToLevel(int Fader, int Balance, bool WithBalance, int32_t Maximum, int32_t &Left, int32_t &Right)
{
    const double f = Fader / 100.0;
    double left = f, right = f;
    if (WithBalance) {
        // Only the side away from the balance is lowered; the other keeps the fader's level. Fader
        // 80, balance 50 and maximum 200 give left 80 and right 160, which MixerLevelToFader turns
        // back into 80 and 50.
        const double e = Balance / 100.0;
        if (e >= 0)
            left = f * (1 - e);
        else
            right = f * (1 + e);
    }
    // Clamping keeps a fader beyond 0..100 within 0..Maximum. Rounding makes small ranges coarse:
    // with maximum 31, fader 50 becomes level 16, which reads back as 52.
    Left = int32_t(std::lrint(Maximum * std::clamp(left, 0.0, 1.0)));
    Right = int32_t(std::lrint(Maximum * std::clamp(right, 0.0, 1.0)));
}
