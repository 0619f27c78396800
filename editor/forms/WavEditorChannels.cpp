// The manual click repair bar of the editor page and the channel swap of the
// extra page: both change the selected range directly, after an undo entry.
#include "editor/forms/WavEditor.h"

#include "editor/core/ChannelTools.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "wavedata/core/store/WavTmp.h"

#include <QLabel>
#include <QTabWidget>

// The toggle needs a group of its own with AllowAllUp set, because BtnManualClickClick reads
// Down() for both the pressed and the released state.
void TWavEditor::BuildChannelTools()
{
    BtnManualClick->SetGroupIndex(64);
    BtnManualClick->SetAllowAllUp(true);
    BtnManualClick->OnClick = [this](QObject *) { BtnManualClickClick(); };
    BtnClickRepairL->OnClick = [this](QObject *) { BtnClickRepairLClick(); };
    BtnClickRepairR->OnClick = [this](QObject *) { BtnClickRepairRClick(); };
    BtnClickRepairLR->OnClick = [this](QObject *) { BtnClickRepairLRClick(); };
    BtnFlipChannels->OnClick = [this](QObject *) { BtnFlipChannelsClick(); };
}

void TWavEditor::BtnManualClickClick()
{
    ManualClickRepairPanel->setVisible(BtnManualClick->Down());
    if (!BtnManualClick->Down())
        lblManualClickTooMuchPoints->clear();
    // This call sets the L, R and LR buttons from the range, but it refreshes the status line only
    // when a range error appears or clears, so ShowStatus follows explicitly.
    UpdateControls(true);
    ShowStatus();
}

void TWavEditor::ShowManualClickStatus()
{
    // A click is repaired in a short window: the whole document is no
    // selection of one.
    const int32_t n = Wav ? Wav->NumSamples : 0;
    // Ends are inclusive: with n = 1000, a selection of 0 to 999 counts as the whole document, one
    // of 0 to 998 does not.
    const bool whole = !HasSelection() || (ViewSelStart() == 0 && ViewSelStop() >= n - 1);
    // Widened to 64 bits before the subtraction; 100 to 149 gives 50 samples.
    const int64_t length = int64_t(ViewSelStop()) - ViewSelStart() + 1;
    QString line = Text(QStringLiteral("ManualClickRepair")), note;
    if (whole)
        note = Text(QStringLiteral("lblManualClickNothingSelected"));
    else if (length <= ManualClickAllowed)
        line += QStringLiteral("   N= ") + QString::number(length) + QLatin1Char(' ') + Text(QStringLiteral("Samples"));
    else {
        line = Text(QStringLiteral("errManualClickTooMuchSamples"));
        note = Text(QStringLiteral("lblManualClickTooMuchPoints"));
    }
    StatusBar->setText(line);
    lblManualClickTooMuchPoints->setText(note);
}

void TWavEditor::BtnClickRepairLClick()
{
    RepairClickManually(0, true);
}

void TWavEditor::BtnClickRepairRClick()
{
    RepairClickManually(1, true);
}

// The left pass writes the undo entry and the right pass adds none, so both channels come back in
// one undo step. If the left pass fails, the right one must not run, as it would change samples
// without an undo entry.
void TWavEditor::BtnClickRepairLRClick()
{
    if (RepairClickManually(0, true))
        RepairClickManually(1, false);
}

// Returns true once the window has been processed, even if nothing was repaired; that result
// reaches the Modified mark alone. A false means that nothing was touched in the samples.
bool TWavEditor::RepairClickManually(int Channel, bool WithUndo)
{
    if (!Wav || !Wav->Tmp || !HasSelection())
        return false;
    int32_t start = 0, size = 0;
    // The window grows around the selection but never past the document.
    if (!ClickRepairWindow(ViewSelStart(), ViewSelStop(), Wav->NumSamples, start, size))
        return false;
    SelectRange(start, start + size - 1, false);
    // With undo switched off in the settings the repair goes ahead without an entry, but a failed
    // save stops it before any sample changes.
    if (WithUndo && Cfg && Cfg->Undo > 0 && !SaveUndo(start, start + size - 1))
        return false;
    bool repaired = false;
    RepairClickWindow(*Wav->Tmp, start, size, Channel, Wav->Frequency, repaired);
    Wav->Modified = Wav->Modified || repaired;
    ViewRedraw();
    UpdateControls(true);
    return true;
}

void TWavEditor::BtnFlipChannelsClick()
{
    // The page switch comes last in the test, so the page stays put without a document. SwitchPage
    // also refuses during playback or a speed preview.
    if (!Wav || !Wav->Tmp || Wav->NumSamples <= 0 || !SwitchPage(TabEditor))
        return;
    int32_t start, stop;
    GetSelectedRange(start, stop);
    if (Cfg && Cfg->Undo > 0 && !SaveUndo(start, stop))
        return;
    // Locks the controls while the swap reports progress; the call with true after the loop must
    // follow on every path from here.
    UpdateControls(false);
    const QString caption = Text(QStringLiteral("FlippingChannels")) + QStringLiteral(" ...");
    FlipChannels(*Wav->Tmp, start, stop, [&](int32_t Frame, int Percent, bool &Cancel) {
        SetPosition(Frame);
        Cancel = !ToolProgress(caption, Percent, nullptr);
    });
    Wav->Modified = true;
    ViewRedraw();
    UpdateControls(true);
    ShowStatus();
}
