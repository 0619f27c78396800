#pragma once
// What the filter benchmarks share: sox started as the reference, and a
// store opened on the input WAV file the way a document is.

#include "foundation/core/config/KlsCfg.h"
#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/store/WavTmp.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace filterbench {

inline bool RunSox(const QStringList &Args)
{
    QProcess sox;
    sox.start(QStringLiteral("sox"), Args);
    return sox.waitForFinished(-1) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
}

// Opens Store in memory over the 16-bit WAV File (unedited blocks are read
// from the file); the file's frames, or -1 when it cannot be read.
inline int32_t OpenOnWav(TWavTmp &Store, const QString &File)
{
    auto *loader = new TWavLoadRiffPCM;
    if (!loader->Open(File)) {
        delete loader;
        return -1;
    }
    const int32_t frames = int32_t(loader->NumSamples());
    return Store.Open(QString(), loader, true) ? frames : -1;
}

// Settings of our own below Folder, so the run is the same everywhere and
// the user's folder is not touched: the store and the copy for a cancel in
// memory. False when the program ini cannot be written.
inline bool UseMemorySettings(const QString &Folder)
{
    qputenv("XDG_DATA_HOME", (Folder + QStringLiteral("/data")).toLocal8Bit());
    InitKlsCfg();
    QDir().mkpath(CfgFolder());
    QFile ini(CfgIniFileName());
    return ini.open(QIODevice::WriteOnly) && ini.write("[Flags]\nTempFiles=0\n") >= 0;
}

} // namespace filterbench
