/*
 * Supplies the plain defaults of a text table: setters that store and an empty Load.
 */
#include "foundation/core/text/TxtRscAbstract.h"

TTxtRscAbstract::TTxtRscAbstract(QObject *Owner)
    : QObject(Owner)
{
}

void TTxtRscAbstract::SetFileName(const QString &Value)
{
    m_fileName = Value;
}

void TTxtRscAbstract::SetLanguage(int Value)
{
    m_language = Value;
}

void TTxtRscAbstract::Load()
{
}
