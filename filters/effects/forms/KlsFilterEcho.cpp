#include "filters/effects/forms/KlsFilterEcho.h"

#include "filters/effects/forms/EchoProcessorDialog.h"

TKlsEchoFilterForm::TKlsEchoFilterForm(QWidget *Owner)
    : TProcessorFilterForm(Owner, QString::fromLatin1(TEchoSettings::Section), QStringLiteral("klsfilterecho.txr"),
                           false, true)
{
    setObjectName(QStringLiteral("KlsEchoFilter"));
    setWindowTitle(QStringLiteral("#EchoFilter"));
    FormCreate();
}

std::unique_ptr<TProcessorForm> TKlsEchoFilterForm::NewWindow(bool Invisible)
{
    if (Invisible)
        return std::make_unique<TEchoProcessorInvisible>(this);
    return std::make_unique<TEchoProcessorForm>(this);
}
