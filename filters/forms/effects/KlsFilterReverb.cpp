/*
 * Joins the reverb's filter descriptor to its settings window, which NewWindow returns to the
 * caller as owner.
 */
#include "filters/forms/effects/KlsFilterReverb.h"

#include "filters/core/effects/EffectFilters.h"
#include "filters/forms/effects/ReverbProcessorDialog.h"

TKlsReverbFilterForm::TKlsReverbFilterForm(QWidget *Owner)
    : TProcessorFilterForm(Owner, ReverbFilterDescriptor())
{
    setObjectName(QStringLiteral("KlsReverbFilter"));
    setWindowTitle(QStringLiteral("#ReverbFilter"));
    FormCreate();
}

std::unique_ptr<TProcessorForm> TKlsReverbFilterForm::NewWindow()
{
    auto window = std::make_unique<TReverbProcessorForm>(this);
    window->setWindowFlag(Qt::WindowStaysOnTopHint);
    // Adds to the flags already set, so the window both stays on top and is a tool window.
    window->setWindowFlag(Qt::Tool);
    return window;
}
