/*
 * Forwards the save driver's progress calls to a progress window that shows from construction on,
 * and puts the encoder's window in its place when the encoder starts.
 */
#include "saving/forms/SaveProgressForm.h"

#include "foundation/forms/ui/KlsProcessMessages.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "wavedata/forms/dialogs/ExternEncoderProgressWindow.h"

TSaveProgressForm::TSaveProgressForm() : FForm(std::make_unique<TProgressBarForm>())
{
    FForm->show();
}

TSaveProgressForm::~TSaveProgressForm() = default;

void TSaveProgressForm::SetCaption(const QString &Text)
{
    FForm->SetCaption(Text);
}

void TSaveProgressForm::SetProgress(int Percent)
{
    FForm->SetProgress(Percent);
    // A click on Cancel is handled here, so a Canceled call right after this step sees it.
    ProcessMessagesAndSleep(0);
}

bool TSaveProgressForm::Canceled() const
{
    return FForm->Canceled();
}

void TSaveProgressForm::ResetCanceled()
{
    FForm->ResetCanceled();
}

TExternEncoderProgress TSaveProgressForm::ExternEncoderProgress()
{
    FEncoder = std::make_unique<TExternEncoderProgressWindow>();
    TExternEncoderProgress receiver = FEncoder->Receiver();
    // The blocks are written: the save's window goes, the encoder's comes.
    receiver.OnShow = [this, show = receiver.OnShow](const QString &Caption) {
        FForm->hide();
        // show is the handler copied before OnShow was replaced.
        show(Caption);
    };
    return receiver;
}
