#pragma once
// Paths, file URLs and the message page shared by the whole help kit.

#include <QString>

namespace HtmlHelpKit {

// Folder (given a trailing "/") joined with a relative File and made absolute;
// an absolute File stands alone, an empty one yields the folder. Shipped help
// files are found without regard to case: a name that does not exist as
// written takes the spelling the folder really has.
QString ResolveHelpPath(const QString &Folder, const QString &File);

// The file URL of a local path ("#anchor" parts kept as fragment).
QString PathToFileURL(const QString &Path);
// The local path of a file URL (its fragment dropped); other text unchanged.
QString FileURLToPath(const QString &Text);

// Writes the page the kit shows for a missing topic or another message.
// Returns false when the file cannot be written (it then stays as it was).
bool WriteMessagePage(const QString &FileName, const QString &Text, const QString &Title,
                      const QString &BackgroundURL, const QString &Message);

// Writes the lines to FileName in UTF-8; false when that fails.
bool WriteTextLines(const QString &FileName, const QStringList &Lines);

} // namespace HtmlHelpKit
