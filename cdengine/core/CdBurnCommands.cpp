/*
 * Steps the burner programs share, kept apart from their windows: whatever must be asked of a
 * drive, stored or emptied comes in as a callback, and runs only once the checks before it have
 * passed.
 */
#include "cdengine/core/CdBurnCommands.h"

#include "cdengine/core/CdBurnCmdLine.h"
#include "platform/core/DialogService.h"

bool WriteCDBurnSwitchAnswer(const TCDBurnCommandLine &CommandLine, const QString &Switch,
                             const std::function<std::optional<QStringList>()> &Answer)
{
    const QString file = CommandLine.GetSwitchValue(Switch);
    // A missing switch and one given without a value both read as empty, so neither costs a call
    // of Answer.
    if (file.isEmpty())
        return false;
    const std::optional<QStringList> lines = Answer();
    return lines && TCDBurnCommandLine::WriteAnswer(file, *lines);
}

QStringList CDBurnFlagAnswer(bool Value) { return {Value ? QStringLiteral("1") : QStringLiteral("0")}; }

bool CDBurnQuerySaveChanges(bool Modified, const QString &Question, const QString &Caption, QObject *Owner,
                            const std::function<bool()> &Save)
{
    if (!Modified)
        return true;
    switch (kls::messageBox(Question, Caption, kls::MsgButtons::YesNoCancel, kls::MsgIcon::Question, 0, Owner)) {
    case kls::MsgResult::Yes: return Save();
    case kls::MsgResult::No: return true;
    // Cancel and any other result count as a refusal.
    default: return false;
    }
}

bool CDBurnNewProject(const std::function<bool()> &QuerySaveChanges, const std::function<void()> &Clear)
{
    if (!QuerySaveChanges())
        return false;
    Clear();
    return true;
}
