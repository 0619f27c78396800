// What the editor asks of its wave view: selection, visible range, cursor,
// zoom, channel buttons and levels. The editor keeps these values itself, so
// that its commands and rules work on them, and shows them in its waveform.
#include "editor/WavEditor.h"
#include "editor/views/WavSubEditor.h"

#include "wavedata/store/WavTmp.h"

#include <algorithm>
#include <cmath>

// Needs Wav to be set, since it is read here without a check. After the waveform has its store,
// ViewSetNumSamples resets the editor's own range and cursor, so nothing of the previous
// document's range survives.
void TWavEditor::ViewBind()
{
    FSelStart = FSelStop = -1;
    FViewPeaksComplete = false;
    if (SubEditor) {
        SubEditor->SetWav(Wav->Tmp);
        SubEditor->SetFrequency(Wav->Frequency);
        SubEditor->SetNumSamples(Wav->NumSamples);
        SubEditor->SetStereo(Wav->Stereo);
    }
    ViewSetNumSamples(Wav->NumSamples);
    ViewSetStereo(Wav->Stereo);
}

int32_t TWavEditor::ViewSelStart() const
{
    return FSelStart;
}

int32_t TWavEditor::ViewSelStop() const
{
    return FSelStop;
}

void TWavEditor::ViewSetSelection(int32_t Start, int32_t Stop)
{
    // A negative start means no selection, so the stop is dropped with it. Start and Stop are not
    // compared here; ViewLevels checks the range before it uses it.
    if (Start < 0)
        Start = Stop = -1;
    FSelStart = Start;
    FSelStop = Stop;
    if (SubEditor)
        SubEditor->SetSelection(FSelStart, FSelStop);
}

int32_t TWavEditor::ViewStart() const
{
    return FViewStart;
}

int32_t TWavEditor::ViewStop() const
{
    return FViewStop;
}

void TWavEditor::ViewSetNumSamples(int32_t N)
{
    FSelStart = FSelStop = -1;
    FViewStart = 0;
    // An empty document gives the range 0..-1, which ShowViewRange does not pass on.
    FViewStop = N - 1;
    FCursor = std::clamp(FCursor, 0, std::max(0, N - 1));
    if (SubEditor)
        SubEditor->SetNumSamples(N);
}

void TWavEditor::ViewSetStereo(bool Stereo)
{
    Q_UNUSED(Stereo);
}

void TWavEditor::ViewSetPosition(int32_t Sample)
{
    FCursor = Wav && Wav->NumSamples > 0 ? Sample : 0;
    if (SubEditor)
        SubEditor->SetPosition(FCursor);
}

int32_t TWavEditor::ViewPosition() const
{
    return FCursor;
}

bool TWavEditor::ViewChannelSelected(int Channel) const
{
    return Channel >= 0 && Channel <= 1 && FChannel[Channel];
}

void TWavEditor::ViewZoomToRange(int32_t From, int32_t To)
{
    const int32_t last = Wav ? Wav->NumSamples - 1 : -1;
    FViewStart = std::clamp(From, 0, std::max(0, last));
    // Clamped from the start already clamped above, so a reversed range shrinks to one frame and
    // the limits of the clamp stay in order.
    FViewStop = std::clamp(To, FViewStart, std::max(0, last));
    ShowViewRange();
}

void TWavEditor::ViewZoomOutFull()
{
    FViewStart = 0;
    FViewStop = Wav ? Wav->NumSamples - 1 : -1;
    ShowViewRange();
}

void TWavEditor::ViewZoomIn()
{
    // For 0..999 the span is 499 around centre 499, which shows 250..749. The minimum of 1 keeps
    // the span from reaching 0.
    const int32_t span = std::max(1, (FViewStop - FViewStart) / 2);
    const int32_t centre = (FViewStart + FViewStop) / 2;
    ViewZoomToRange(centre - span / 2, centre - span / 2 + span);
}

void TWavEditor::ViewZoomOut()
{
    // 250..749 gives a span of 1000 and shows 0..999. The stop is worked out from the uncut start,
    // so near the beginning the range grows by less than double: 0..99 becomes 0..149.
    const int32_t span = (FViewStop - FViewStart + 1) * 2;
    const int32_t centre = (FViewStart + FViewStop) / 2;
    ViewZoomToRange(std::max(0, centre - span / 2), centre - span / 2 + span);
}

void TWavEditor::ViewScrollBy(int32_t Frames)
{
    const int32_t last = Wav ? Wav->NumSamples - 1 : -1;
    // The step is cut, not the range, so the width survives at either end: with last frame 999, a
    // step of 100 from 900..949 becomes 50.
    Frames = std::clamp(Frames, -FViewStart, std::max(0, last - FViewStop));
    FViewStart += Frames;
    FViewStop += Frames;
    ShowViewRange();
}

void TWavEditor::ShowViewRange()
{
    if (SubEditor && FViewStop >= FViewStart && FViewStart >= 0)
        SubEditor->ZoomToRange(FViewStart, FViewStop);
}

double TWavEditor::ViewZoomFactor() const
{
    const int32_t span = FViewStop - FViewStart + 1;
    return span > 0 && Wav && Wav->NumSamples > 0 ? double(Wav->NumSamples) / span : 1.0;
}

void TWavEditor::ViewSetChannelSelected(int Channel, bool Selected)
{
    // A repeated value ends here, so a handler that sets the same state again does not start
    // another round.
    if (Channel < 0 || Channel > 1 || FChannel[Channel] == Selected)
        return;
    FChannel[Channel] = Selected;
    if (SubEditor)
        SubEditor->SetChannelSelected(Channel, Selected);
    if (OnChannelSelect)
        OnChannelSelect(this, Channel, Selected);
}

void TWavEditor::ViewLevels(double Wave[2], double Selection[2]) const
{
    Wave[0] = Wave[1] = Selection[0] = Selection[1] = 0.0;
    if (!Wav || !Wav->Tmp || Wav->NumSamples < 1)
        return;
    float levels[2] = {0, 0};
    if (Wav->Tmp->GetPeakLevel(0, Wav->NumSamples - 1, levels)) {
        Wave[0] = levels[0];
        Wave[1] = levels[1];
    }
    // The whole document's levels stand in when there is no usable selection or its reading fails.
    Selection[0] = Wave[0];
    Selection[1] = Wave[1];
    if (FSelStart >= 0 && FSelStart <= FSelStop && FSelStop < Wav->NumSamples
        && Wav->Tmp->GetPeakLevel(FSelStart, FSelStop, levels)) {
        Selection[0] = levels[0];
        Selection[1] = levels[1];
    }
}

void TWavEditor::ViewSetZoomEnabled(bool Enabled)
{
    if (SubEditor)
        SubEditor->SetZoomEnabled(Enabled);
}

void TWavEditor::ViewRedraw()
{
    if (SubEditor)
        SubEditor->Redraw();
}
