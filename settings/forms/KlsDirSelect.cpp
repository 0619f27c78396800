/*
 * Asks the dialog service for a folder and passes the answer through AddTrailingBackslash.
 */
#include "settings/forms/KlsDirSelect.h"

#include "foundation/core/config/KlsCfg.h"
#include "platform/core/DialogService.h"

QString BrowseForFolder(const QString &Title, const QString &RootFolder, QObject *Owner)
{
    return AddTrailingBackslash(kls::dialogs().folder(Title, RootFolder, Owner));
}
