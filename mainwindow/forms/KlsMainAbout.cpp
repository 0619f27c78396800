// Help > About: the about box, modal, centred on the main window.
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsSupport.h"
#include "mainwindow/forms/KlsAbout.h"

void TMainForm::MnuHelpAboutClick()
{
    // The welcome timer and the splash come with the welcome screen.
    TDlgAbout about(this);
    about.SetVersion(GetVersionText(), QString());
    about.OnClosed = [this](QObject *) { setEnabled(true); };
    const QRect frame = frameGeometry();
    about.move(frame.left() + (frame.width() - about.width()) / 2, frame.top() + (frame.height() - about.height()) / 2);
    about.exec();
}
