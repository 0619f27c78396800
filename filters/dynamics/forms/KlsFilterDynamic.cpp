/*
 * Ties the dynamics compressor to the shared processor form: the constructor hands over its names,
 * and NewWindow chooses what does the work, either the invisible processor or the dialog, which is
 * kept above other windows.
 */
#include "filters/dynamics/forms/KlsFilterDynamic.h"

#include "filters/dynamics/forms/DynamicProcessorDialog.h"

TKlsDynamicFilterForm::TKlsDynamicFilterForm(QWidget *Owner)
    : TProcessorFilterForm(Owner, QStringLiteral("DynamicCompressor"), QStringLiteral("klsfilterdynamic.txr"), true,
                           false)
{
    setObjectName(QStringLiteral("KlsDynamicFilter"));
    setWindowTitle(QStringLiteral("#DynamicFilter"));
    FormCreate();
}

std::unique_ptr<TProcessorForm> TKlsDynamicFilterForm::NewWindow(bool Invisible)
{
    if (Invisible)
        return std::make_unique<TDynamicProcessorInvisible>(this);
    auto window = std::make_unique<TDynamicProcessorForm>(this);
    window->setWindowFlag(Qt::WindowStaysOnTopHint);
    return window;
}
