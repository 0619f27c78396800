/*
 * Names a failed request from the status and sense fields of its context. ScsiSenseKey finds the
 * text key, and ScsiFailureText adds the raw codes around the translated key.
 */
#include "cdengine/core/CdBurnSense.h"

#include "cdengine/core/SCSITypes.h"
#include "cdengine/core/MqScsi.h"

QString ScsiSenseKey(const TScsiRequestContext &Context)
{
    // Tested before the sense data, because a request without an answer or a device has no sense
    // codes to look up.
    if (Context.HostStatus == HASTAT_TIMEOUT)
        return QStringLiteral("btSenseNoAnswer");
    if (Context.SrbStatus == SS_NO_DEVICE)
        return QStringLiteral("btSenseNoDevice");
    // Status 2 is CHECK CONDITION. ASC and ASCQ are bytes 12 and 13 of fixed-format sense data, so
    // fewer than 14 bytes do not hold both.
    if (Context.TargetStatus != 2 || Context.SenseLength < 14)
        return QString();
    const int key = Context.SenseKey(), asc = Context.Asc(), ascq = Context.Ascq();
    struct Row {
        int Key, Asc, Ascq; // -1: any
        const char *Name;
    };
    // The first match wins, so a row with an exact ASCQ must stand before the -1 row of the same
    // key and ASC. 02/04/08 gives "btSenseLongWrite" and 02/04/01 "btSenseNotReady"; in the
    // opposite order the first would never be found.
    static const Row rows[] = {
        {0x02, 0x3A, -1, "btSenseNoMedium"},       {0x02, 0x04, 0x08, "btSenseLongWrite"},
        {0x02, 0x04, -1, "btSenseNotReady"},       {0x03, 0x0C, 0x09, "btSenseUnderrun"},
        {0x03, 0x0C, -1, "btSenseWriteError"},     {0x05, 0x21, 0x02, "btSenseWriteAddress"},
        {0x05, 0x21, -1, "btSenseBeyondDisc"},     {0x05, 0x2C, -1, "btSenseSequence"},
        {0x05, 0x24, -1, "btSenseInvalidField"},   {0x05, 0x26, -1, "btSenseInvalidField"},
        {0x05, 0x20, -1, "btSenseUnknownCommand"}, {0x05, 0x30, -1, "btSenseIncompatible"},
        {0x06, -1, -1, "btSenseMediumChanged"},    {0x07, -1, -1, "btSenseWriteProtected"},
    };
    for (const Row &r : rows)
        if (r.Key == key && (r.Asc < 0 || r.Asc == asc) && (r.Ascq < 0 || r.Ascq == ascq))
            return QString::fromLatin1(r.Name);
    return QString();
}

QString ScsiFailureText(const TScsiRequestContext &Context,
                        const std::function<QString(const QString &Key)> &Translate)
{
    const QString key = ScsiSenseKey(Context);
    if (Context.HostStatus == HASTAT_TIMEOUT || Context.SrbStatus == SS_NO_DEVICE)
        return Translate(key);
    QString text = Context.TargetStatus == 2 && Context.SenseLength >= 14
                       ? QString::asprintf("sense %02X/%02X/%02X", Context.SenseKey(), Context.Asc(), Context.Ascq())
                       : QString::asprintf("status %02X", Context.TargetStatus);
    // Unknown codes stay as bare numbers, without empty brackets behind them.
    if (!key.isEmpty())
        text += QStringLiteral(" (") + Translate(key) + QLatin1Char(')');
    return text;
}
