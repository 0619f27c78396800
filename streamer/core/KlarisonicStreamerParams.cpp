/*
 * Turns an argument list into a TStreamerParams in one left-to-right pass, remembering which
 * switch still waits for a value and keeping the struct's defaults wherever nothing usable was
 * given.
 */
#include "streamer/core/KlarisonicStreamerParams.h"

TStreamerParams ParseStreamerCommandLine(const QStringList &Arguments)
{
    enum { None, Id, Left, Top } pending = None;
    TStreamerParams p;
    for (QString arg : Arguments) {
        if (arg.startsWith('/'))
            arg = QStringLiteral("-");
        // Anything starting with a minus ends the wait, so in "-left -5" the "-5" is not taken as
        // a value and StartLeft stays -1.
        if (arg.startsWith('-'))
            pending = None;
        const QString lower = arg.toLower();
        if (lower == QLatin1String("-id"))
            pending = Id;
        else if (lower == QLatin1String("-left"))
            pending = Left;
        else if (lower == QLatin1String("-top"))
            pending = Top;
        else if (lower == QLatin1String("-hide"))
            p.StartHidden = true;
        else if (lower == QLatin1String("-topmost"))
            p.StartTopMost = true;
        else if (lower == QLatin1String("-remote"))
            p.RemoteMode = true;
        else if (pending != None) {
            bool ok = false;
            if (pending == Id) {
                const qlonglong id = arg.toLongLong(&ok);
                // An unreadable id sets 0, while an unreadable position keeps the earlier one.
                p.StreamerId = ok ? id : 0;
            } else {
                const int value = arg.toInt(&ok);
                if (ok && value >= 0)
                    (pending == Left ? p.StartLeft : p.StartTop) = value;
            }
        }
    }
    return p;
}
