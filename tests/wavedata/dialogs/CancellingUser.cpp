/*
 * Polls the application's top-level windows from a zero-interval timer, so a look happens only
 * while events are processed, and notes the caption before pressing Cancel.
 */
#include "CancellingUser.h"

#include "foundation/forms/ui/KlsProgressBar.h"

#include <QApplication>

CancellingUser::CancellingUser(QString Caption, int Times)
    : FCaption(std::move(Caption))
    , FTimes(Times)
{
    FTimer.setInterval(0);
    connect(&FTimer, &QTimer::timeout, this, [this] { Look(); });
    FTimer.start();
}

void CancellingUser::Look()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *form = dynamic_cast<TProgressBarForm *>(w);
        if (!form || !form->isVisible())
            continue;
        // Only a change from the last caption is added, so repeated looks at one step leave one
        // entry.
        if (Captions.isEmpty() || Captions.back() != form->Caption())
            Captions << form->Caption();
        if (Presses < FTimes && !form->Canceled() && (FCaption.isEmpty() || form->Caption() == FCaption)) {
            form->BtnCancelClick();
            ++Presses;
        }
    }
}
