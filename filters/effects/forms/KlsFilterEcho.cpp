/*
 * Sets up the echo as an offline filter: the base class works from the echo descriptor, and
 * NewWindow supplies the settings window, owned by the caller.
 */
#include "filters/effects/forms/KlsFilterEcho.h"

#include "filters/effects/EffectFilters.h"
#include "filters/effects/forms/EchoProcessorDialog.h"

TKlsEchoFilterForm::TKlsEchoFilterForm(QWidget *Owner)
    : TProcessorFilterForm(Owner, EchoFilterDescriptor())
{
    setObjectName(QStringLiteral("KlsEchoFilter"));
    setWindowTitle(QStringLiteral("#EchoFilter"));
    FormCreate();
}

std::unique_ptr<TProcessorForm> TKlsEchoFilterForm::NewWindow()
{
    return std::make_unique<TEchoProcessorForm>(this);
}
