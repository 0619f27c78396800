/*
 * Reads and edits the context map, opening the ini file anew in every call, so no state is kept
 * between calls. Both writing functions end with UpdateFile to bring the change to the file.
 */
#include "foundation/core/help/HtmlHelpContext.h"

#include "platform/core/IniFile.h"

namespace HtmlHelpKit {

namespace {
const QString Section = QStringLiteral("helpcontext");
}

QString ReadContext(const QString &MapFile, const QString &Key)
{
    if (MapFile.isEmpty() || Key.isEmpty())
        return {};
    TIniFile ini(MapFile);
    // Trimming turns a value of blanks into an empty one, so HasContext reports no page for it.
    return ini.ReadString(Section, Key, QString()).trimmed();
}

bool HasContext(const QString &MapFile, const QString &Key)
{
    return !ReadContext(MapFile, Key).isEmpty();
}

QStringList ContextKeys(const QString &MapFile)
{
    QStringList keys;
    TIniFile ini(MapFile);
    ini.ReadSection(Section, keys);
    return keys;
}

void WriteContext(const QString &MapFile, const QString &Key, const QString &Page)
{
    TIniFile ini(MapFile);
    ini.WriteString(Section, Key, Page);
    ini.UpdateFile();
}

void DeleteContext(const QString &MapFile, const QString &Key)
{
    TIniFile ini(MapFile);
    ini.DeleteKey(Section, Key);
    ini.UpdateFile();
}

} // namespace HtmlHelpKit
