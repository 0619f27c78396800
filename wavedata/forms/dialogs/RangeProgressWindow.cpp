/*
 * Shows and updates a progress window through three callbacks that a range operation calls. The
 * first step of an operation opens the window and counts it as running, later steps change its
 * caption and cancel mode, and Done hides the count's owner again. FActive ties these together: it
 * is set exactly while this object is counted in FRunning.
 */
#include "wavedata/forms/dialogs/RangeProgressWindow.h"

#include "foundation/forms/ui/KlsProcessMessages.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "platform/core/DialogService.h"

TRangeProgressWindow::TRangeProgressWindow() = default;

TRangeProgressWindow::~TRangeProgressWindow()
{
    Done();
}

void TRangeProgressWindow::Done()
{
    // The destructor and OnDone both come here; the test keeps the shared count from being lowered
    // twice for one operation.
    if (!FActive)
        return;
    FActive = false;
    --FRunning;
    FForm->Rewind();
}

TRangeProgress TRangeProgressWindow::Receiver()
{
    TRangeProgress receiver;
    receiver.OnStep = [this](const char *CaptionKey, TRangeCancel Cancel) { Step(CaptionKey, Cancel); };
    receiver.OnProgress = [this](int Percent, bool &Cancel) { Progress(Percent, Cancel); };
    receiver.OnDone = [this] { Done(); };
    return receiver;
}

void TRangeProgressWindow::Step(const char *CaptionKey, TRangeCancel Cancel)
{
    if (!FActive) {
        if (!FForm)
            FForm = std::make_unique<TProgressBarForm>();
        FActive = true;
        ++FRunning;
        FForm->show();
    }
    FForm->SetCaption(KlsGeneralText(QString::fromLatin1(CaptionKey)));
    // The mode and the confirmation belong to one step, so a confirmed stop does not carry over to
    // the next.
    FCancel = Cancel;
    FStopConfirmed = false;
}

void TRangeProgressWindow::Progress(int Percent, bool &Cancel)
{
    if (!FActive)
        return;
    FForm->SetProgress(Percent);
    // Lets the windows repaint and the Cancel button work.
    ProcessMessagesAndSleep(0);
    // In the Ignored mode a pressed Cancel button has no effect on the operation.
    if (!FForm->Canceled() || FCancel == TRangeCancel::Ignored)
        return;
    if (FCancel == TRangeCancel::Confirm && !FStopConfirmed) {
        const kls::MsgResult answer =
            kls::messageBox(KlsGeneralText(QStringLiteral("QueryAbortCopyCutUndo")),
                            KlsGeneralText(QStringLiteral("Warning")), kls::MsgButtons::YesNo, kls::MsgIcon::Warning);
        if (answer == kls::MsgResult::Yes) {
            FForm->ResetCanceled();
            return;
        }
        FStopConfirmed = true;
    }
    Cancel = true;
}
