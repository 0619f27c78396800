// What the editor asks of its wave view: selection, visible range, cursor,
// zoom, channel buttons and levels. The selection, visible range and zoom are
// the waveform's own (it keeps them inside the document); the cursor is kept
// here as well, clamped to the document as the commands expect.
#include "editor/forms/WavEditor.h"
#include "editor/forms/views/WavSubEditor.h"

#include "editor/core/KlsLoudness.h"

#include "wavedata/core/store/WavTmp.h"

#include <algorithm>
#include <cmath>

void TWavEditor::ViewBind()
{
    SubEditor->SetWav(Wav->Tmp.get());
    SubEditor->SetFrequency(Wav->Frequency);
    ViewSetNumSamples(Wav->NumSamples);
    ViewSetStereo(Wav->Stereo);
}

int32_t TWavEditor::ViewSelStart() const
{
    return SubEditor->GetSelStart();
}

int32_t TWavEditor::ViewSelStop() const
{
    return SubEditor->GetSelStop();
}

void TWavEditor::ViewSetSelection(int32_t Start, int32_t Stop)
{
    // A hidden editor binds a new document when it is shown; a selection
    // made before that (a remote command) belongs to the new document, so
    // the view learns it first and the bind on showing keeps the selection.
    if (FBindDue) {
        FBindDue = false;
        BindWav(true);
    }
    SubEditor->SetSelection(Start, Stop);
}

// The visible range is the waveform's: its own zoom buttons and bars move it.
int32_t TWavEditor::ViewStart() const
{
    return SubEditor->GetViewStart();
}

int32_t TWavEditor::ViewStop() const
{
    return SubEditor->GetViewStop();
}

void TWavEditor::ViewSetNumSamples(int32_t N)
{
    FCursor = std::clamp(FCursor, 0, std::max(0, N - 1));
    SubEditor->SetNumSamples(N);
    // Also when the length stays: a new length means a new document.
    SubEditor->SetSelection(-1, -1);
}

void TWavEditor::ViewSetStereo(bool Stereo)
{
    SubEditor->SetStereo(Stereo);
}

void TWavEditor::ViewSetPosition(int32_t Sample)
{
    FCursor = Wav && Wav->NumSamples > 0 ? Sample : 0;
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
    SubEditor->ZoomToRange(From, To);
}

void TWavEditor::ViewZoomOutFull()
{
    SubEditor->ZoomOutFull();
}

void TWavEditor::ViewZoomIn()
{
    SubEditor->ZoomIn();
}

void TWavEditor::ViewZoomOut()
{
    SubEditor->ZoomOut();
}

void TWavEditor::ViewScrollBy(int32_t Frames)
{
    SubEditor->ScrollBy(Frames);
}

double TWavEditor::ViewZoomFactor() const
{
    return SubEditor->GetZoomFactor();
}

void TWavEditor::ViewSetChannelSelected(int Channel, bool Selected)
{
    if (Channel < 0 || Channel > 1 || FChannel[Channel] == Selected)
        return;
    // The view's button follows and reports back through ViewChannelSelect.
    SubEditor->SetChannelSelected(Channel, Selected);
    if (FChannel[Channel] != Selected)
        ViewChannelSelect(Channel, Selected);
}

void TWavEditor::ViewChannelSelect(int Channel, bool Selected)
{
    if (Channel < 0 || Channel > 1)
        return;
    FChannel[Channel] = Selected;
    if (OnChannelSelect)
        OnChannelSelect(this, Channel, Selected);
    if (Loudness) {
        Loudness->SetChannelEnabled(0, FChannel[0]);
        Loudness->SetChannelEnabled(1, FChannel[1]);
    }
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
    Selection[0] = Wave[0];
    Selection[1] = Wave[1];
    const int32_t start = ViewSelStart(), stop = ViewSelStop();
    if (start >= 0 && start <= stop && stop < Wav->NumSamples && Wav->Tmp->GetPeakLevel(start, stop, levels)) {
        Selection[0] = levels[0];
        Selection[1] = levels[1];
    }
}

void TWavEditor::ViewSetZoomEnabled(bool Enabled)
{
    SubEditor->SetZoomEnabled(Enabled);
}

void TWavEditor::ViewRedraw()
{
    SubEditor->Redraw();
}
