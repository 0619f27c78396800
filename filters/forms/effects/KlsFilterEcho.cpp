/*
 * Joins the echo's filter descriptor to its settings window: the base class receives the
 * descriptor at construction, and NewWindow supplies the window, owned by the caller.
 */
#include "filters/forms/effects/KlsFilterEcho.h"

#include "filters/core/effects/EffectFilters.h"
#include "filters/forms/effects/EchoProcessorDialog.h"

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
