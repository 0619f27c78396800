/*
 * Reports a step first and looks for a cancel after it, so that a Cancel pressed while SetProgress
 * handles window events ends or questions the save in the same step.
 */
#include "saving/core/SaveProgress.h"

#include "foundation/core/text/Txtrsc.h"
#include "platform/core/DialogService.h"

bool SaveProgressStep(QObject *Owner, TTxtRsc &Texts, const QString &DisplayName, TSaveProgressWindow *Window,
                      const TSaveProgressEvent &OnProgress, int Percent)
{
    if (Window)
        Window->SetProgress(Percent);
    if (OnProgress)
        OnProgress(Owner, Percent);
    if (!Window || !Window->Canceled())
        return true;
    if (!Window->AskBeforeAbort())
        return false;
    const kls::MsgResult answer = kls::messageBox(
        DisplayName + QStringLiteral("\n\n") + Texts.GetText(QStringLiteral("DoYouWantToAbortSavingFile"))
            + QStringLiteral(" ?"),
        Texts.GetText(QStringLiteral("AbortSavingFile")), kls::MsgButtons::YesNo, kls::MsgIcon::Question, 0, Owner);
    if (answer == kls::MsgResult::Yes)
        return false;
    // Without this the next step would find the same cancel and ask again.
    Window->ResetCanceled();
    return true;
}
