/*
 * Ties the generic offline processor window to the dynamics descriptor and, through NewWindow,
 * supplies a fresh settings window that stays above the other windows.
 */
#include "filters/forms/dynamics/KlsFilterDynamic.h"

#include "filters/core/dynamics/DynamicFilters.h"
#include "filters/forms/dynamics/DynamicProcessorDialog.h"

TKlsDynamicFilterForm::TKlsDynamicFilterForm(QWidget *Owner)
    : TProcessorFilterForm(Owner, DynamicFilterDescriptor())
{
    setObjectName(QStringLiteral("KlsDynamicFilter"));
    setWindowTitle(QStringLiteral("#DynamicFilter"));
    FormCreate();
}

std::unique_ptr<TProcessorForm> TKlsDynamicFilterForm::NewWindow()
{
    auto window = std::make_unique<TDynamicProcessorForm>(this);
    window->setWindowFlag(Qt::WindowStaysOnTopHint);
    return window;
}
