/*
 * Serves texts straight from an array of rows that is not copied, so the array must outlive the
 * table.
 */
#include "foundation/core/text/FixedTxtRsc.h"

TFixedTxtRsc::TFixedTxtRsc(const TFixedTxtRow *Rows, int Count, QObject *Owner)
    : TTxtRscAbstract(Owner), FRows(Rows), FCount(Count)
{
}

void TFixedTxtRsc::SetLanguage(int Value)
{
    // Values are clamped to the two languages present: -1 becomes 0 and 5 becomes 1.
    TTxtRscAbstract::SetLanguage(Value > 1 ? 1 : Value < 0 ? 0 : Value);
}

QString TFixedTxtRsc::GetKey(int Index) const
{
    if (Index < 0 || Index >= FCount)
        return QString();
    return QString::fromUtf8(FRows[Index].Key);
}

QString TFixedTxtRsc::GetText(int Index) const
{
    if (Index < 0 || Index >= FCount)
        return QString();
    return QString::fromUtf8(m_language == 0 ? FRows[Index].German : FRows[Index].English);
}

QString TFixedTxtRsc::GetText(const QString &Key) const
{
    // The rows store their key with "#", callers pass it without: "Driver" looks for "#Driver".
    // The first matching row wins.
    const QString wanted = QLatin1Char('#') + Key;
    for (int i = 0; i < FCount; ++i)
        if (wanted.compare(QString::fromUtf8(FRows[i].Key), Qt::CaseInsensitive) == 0)
            return GetText(i);
    return QStringLiteral("?(") + Key + QLatin1Char(')');
}
