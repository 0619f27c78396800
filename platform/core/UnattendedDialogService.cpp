#include "platform/core/UnattendedDialogService.h"

#include <QTextStream>

namespace kls {

MessageBoxAnswer UnattendedDialogService::messageBox(const MessageBoxRequest &request)
{
    if (request.Buttons != MsgButtons::Ok)
        return m_wrapped.messageBox(request);
    const QString line = request.Caption + QStringLiteral(": ") + request.Text;
    m_skipped.append(line);
    QTextStream(stderr) << "klarisonic (no user present): " << QString(line).replace(QLatin1Char('\n'), QLatin1Char(' '))
                        << '\n';
    return {MsgResult::Ok, request.CheckBoxChecked};
}

} // namespace kls
