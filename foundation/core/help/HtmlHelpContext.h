#pragma once
// The context map: an ini file whose section "helpcontext" maps a form name,
// or a form name, "." and a control name, to a help page (optionally with
// "#anchor"). The help kit reads it; the context development kit writes it.

#include <QString>
#include <QStringList>

namespace HtmlHelpKit {

// The page mapped to Key, empty when the file or the key is missing.
QString ReadContext(const QString &MapFile, const QString &Key);
// Whether Key has a non-empty page.
bool HasContext(const QString &MapFile, const QString &Key);
// Every key of the map, empty for a missing file.
QStringList ContextKeys(const QString &MapFile);
// Writes (creating the file when needed) or deletes one mapping.
void WriteContext(const QString &MapFile, const QString &Key, const QString &Page);
void DeleteContext(const QString &MapFile, const QString &Key);

} // namespace HtmlHelpKit
