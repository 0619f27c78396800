#include "editor/core/RiaaVersion.h"

#include <QRegularExpression>

QString RiaaVersionText(const QString &VersionText, const QString &ShortName)
{
    if (VersionText.isEmpty() || VersionText.at(0) > QLatin1Char('1'))
        return VersionText;
    // The short name from its first digit on.
    qsizetype first = 0;
    while (first < ShortName.size() && !ShortName.at(first).isDigit())
        ++first;
    return ShortName.mid(first);
}

bool RiaaVersionUsable(const QString &Text)
{
    static const QRegularExpression Number(QStringLiteral("^(\\d{1,6})(?:\\.(\\d{1,6}))?"));
    const QRegularExpressionMatch m = Number.match(Text.trimmed());
    if (!m.hasMatch())
        return false;
    const int major = m.captured(1).toInt();
    // The minor part as a decimal fraction: "4" and "40" are both 0.40.
    const QString minorText = (m.captured(2) + QStringLiteral("000000")).left(6);
    const int minor = minorText.toInt();
    return major > 6 || (major == 6 && minor >= 400000);
}
