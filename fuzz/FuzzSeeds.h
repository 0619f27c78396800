#pragma once
// The seed writers of fuzz_seeds: each writes the seeds of a group of
// harnesses below the root folder.

#include "FuzzSupport.h"

#include <QByteArray>
#include <QString>

namespace klsfuzz {

// <Root>/<Harness>/, created on construction.
class SeedFolder {
public:
    SeedFolder(const QString &Root, const char *Harness);
    QString path(const QString &Name) const;
    void add(const QString &Name, const QByteArray &Bytes) const;

private:
    QString m_path;
};

// ini, cache_ini, txr, cmdline, remote, ipc_frame, http
void writeTextSeeds(const QString &Root);
// riff, kls, uac_frame, id3, peaks
void writeWaveSeeds(const QString &Root);
// avi, mp3, cd_reply
void writeMediaSeeds(const QString &Root);

} // namespace klsfuzz
