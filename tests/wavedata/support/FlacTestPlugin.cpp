/*
 * Sets up a program folder in three steps: the codec folder is made, the built files are linked
 * in, then the codec libraries are copied and described by a plug-in text file.
 */
#include "FlacTestPlugin.h"

#include "support/TestPaths.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace klstest {

bool MakeProgramFolderWithFlacPlugin(const QString &Folder)
{
    const QString codecs = Folder + "plugins/codecs/flac/";
    if (!QDir().mkpath(codecs))
        return false;
    for (const QFileInfo &entry : QDir(QString::fromUtf8(klstest::paths::BinDir)).entryInfoList(QDir::Files))
        QFile::link(entry.absoluteFilePath(), Folder + entry.fileName());
    // QFile::copy does not overwrite, so a second call on the same folder returns false here.
    for (const char *lib : {"libklsflacdec.so", "libklsflacenc.so"})
        if (!QFile::copy(QString::fromUtf8(klstest::paths::CodecPluginDir) + lib, codecs + lib))
            return false;
    return writeAll(codecs + "flac.plu", "[Info]\nDescription=FLAC plug-in\nFileDescription=FLAC audio\n"
                                         "FileExtension=FLAC\n[DLL]\nDecoder=libklsflacdec.so\n"
                                         "Encoder=libklsflacenc.so\n");
}

} // namespace klstest
