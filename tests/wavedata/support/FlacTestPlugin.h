#pragma once
// A program folder of a test's own: the built program's files linked in and
// the FLAC test codec plug-in (decoder and encoder, file type "FLAC audio",
// extension "flac") installed below its "plugins/codecs/flac/".

#include <QString>

namespace klstest {

// Folder must end in "/"; false when a file could not be put there.
bool MakeProgramFolderWithFlacPlugin(const QString &Folder);

} // namespace klstest
