#include "platform/core/UnattendedDialogService.h"

#include <QTextStream>

namespace kls {

MessageBoxAnswer UnattendedDialogService::messageBox(const MessageBoxRequest &request)
{
    // A failing disk's Abort/Retry/Ignore: nobody can free room or put the
    // disk back, Retry would ask for ever and Ignore would go on with
    // silence as if nothing happened, so the work stops as after Abort and
    // its caller reports the failure.
    const bool abort = request.Buttons == MsgButtons::AbortRetryIgnore;
    if (request.Buttons != MsgButtons::Ok && !abort)
        return m_wrapped.messageBox(request);
    const QString line = request.Caption + QStringLiteral(": ") + request.Text;
    m_skipped.append(line);
    QTextStream(stderr) << "klarisonic (no user present" << (abort ? ", answered Abort" : "") << "): "
                        << QString(line).replace(QLatin1Char('\n'), QLatin1Char(' ')) << '\n';
    return {abort ? MsgResult::Abort : MsgResult::Ok, request.CheckBoxChecked};
}

} // namespace kls
