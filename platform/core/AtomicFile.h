#pragma once
// Replacing a file's whole content so that a crash never leaves it half
// written: the new content goes to a temporary file in the same folder, is
// synced to disk and then renamed over the old file.

#include <QByteArray>
#include <QString>

namespace kls {

// Writes bytes as the new content of path. A symbolic link is followed, so the
// file it points to is replaced. An existing file keeps its permissions; a new
// one gets the usual ones (0666 less the umask). The folder must exist.
// On failure the old file is untouched, the temporary file is removed and
// *error (when given) says why.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Replaces path by completeFile, a file written whole beforehand: by a rename
// when both lie on one file system, else through a copy into path's folder
// that is synced and then renamed. The old file is never removed before the
// new one stands in its place. On success completeFile is gone. On failure
// path is untouched, completeFile is kept, no partial copy is left and
// *error (when given) says why.
bool replaceFileWith(const QString &completeFile, const QString &path, QString *error = nullptr);

// The file that writeFileAtomically(path) replaces: path itself, or the file
// a symbolic link at path points to.
QString fileReplacedBy(const QString &path);

} // namespace kls
