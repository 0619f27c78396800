#include "wavedata/forms/dialogs/ExternEncoderProgressWindow.h"

#include "foundation/forms/ui/KlsProcessMessages.h"
#include "foundation/forms/ui/KlsProgressBar.h"

TExternEncoderProgressWindow::TExternEncoderProgressWindow() = default;

TExternEncoderProgressWindow::~TExternEncoderProgressWindow() = default;

TExternEncoderProgress TExternEncoderProgressWindow::Receiver()
{
    TExternEncoderProgress receiver;
    receiver.OnShow = [this](const QString &Caption) {
        FForm = std::make_unique<TProgressBarForm>();
        FForm->SetCaption(Caption);
        FForm->show();
    };
    receiver.OnWait = [this] {
        // Lets the windows repaint and the Cancel button work.
        ProcessMessagesAndSleep(0);
        return FForm && FForm->Canceled();
    };
    receiver.OnDone = [this] { FForm.reset(); };
    return receiver;
}
