#pragma once
// Where files live on Linux, in place of the Windows special folders. Every
// folder text ends in "/"; an empty text means the folder is not known.

#include <QString>

namespace kls {

// Per-user data folder: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share (stands for the local application-data folder).
QString userDataFolder();

// The user's home folder (stands for the documents folder).
QString documentsFolder();

// Temporary folder: $TMPDIR when set, else /tmp.
QString tempFolder();

// Folder of the running executable, its case kept.
QString programFolder();

// Full path of the running executable.
QString programFilePath();

// The process's current folder.
QString currentFolder();

// Path with "/" appended unless it is empty or already ends in "/".
QString withTrailingSlash(const QString &path);

// Creates the folder with all missing parents; true when it exists afterwards.
bool createFolders(const QString &path);

} // namespace kls
