/*
 * Sets up the reverb as an offline filter whose base class asks NewWindow for a processor window,
 * either the invisible variant or the full dialog.
 */
#include "filters/effects/forms/KlsFilterReverb.h"

#include "filters/effects/forms/ReverbProcessorDialog.h"

TKlsReverbFilterForm::TKlsReverbFilterForm(QWidget *Owner)
    : TProcessorFilterForm(Owner, QString::fromLatin1(TReverbSettings::Section), QStringLiteral("klsfilterreverb.txr"),
                           false, true)
{
    setObjectName(QStringLiteral("KlsReverbFilter"));
    setWindowTitle(QStringLiteral("#ReverbFilter"));
    FormCreate();
}

std::unique_ptr<TProcessorForm> TKlsReverbFilterForm::NewWindow(bool Invisible)
{
    if (Invisible)
        return std::make_unique<TReverbProcessorInvisible>(this);
    auto window = std::make_unique<TReverbProcessorForm>(this);
    window->setWindowFlag(Qt::WindowStaysOnTopHint);
    // Qt::Tool includes the window bit, so the form floats separately although it has a parent.
    window->setWindowFlag(Qt::Tool);
    return window;
}
