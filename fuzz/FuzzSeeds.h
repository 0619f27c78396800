#pragma once
// The seed writers of fuzz_seeds: each writes the seeds of a group of
// harnesses below the root folder.

#include "FuzzSupport.h"

#include <QByteArray>
#include <QString>

namespace klsfuzz {

// The source tree, whose own files are seeds too.
extern const char *const SourceDir;

// A literal with the NUL bytes inside it, without its final one.
template <int N>
QByteArray bytes(const char (&Text)[N])
{
    return QByteArray(Text, N - 1);
}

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
// avi, mp3, mp3_stream, cd_reply, mmc_reply, asf_stream
void writeMediaSeeds(const QString &Root);
// ktp, ktb, kcd, cddb_ini, lookup_result, station_list, burn_cmdline,
// burn_answer
void writeFileSeeds(const QString &Root);
// plu, timer_list, song_list, eq_preset, vst_state, help
void writeListSeeds(const QString &Root);

} // namespace klsfuzz
