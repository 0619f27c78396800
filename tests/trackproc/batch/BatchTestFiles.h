#pragma once
// Test files of the batch suites: hand-built 16-bit RIFF files of known
// sample values, sox-made recordings, and a file opened through the real
// loader as a batch page would hold it.

#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormData.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace batchtest {

// A 16-bit PCM RIFF file of Samples (interleaved, -1..1) at Rate.
bool WriteWav(const QString &File, int Rate, int Channels, const std::vector<float> &Samples);

// Runs sox with Arguments (the output file among them); false when it failed.
bool Sox(const QStringList &Arguments);

// A file opened by the loader of its type, in a shared data object.
struct OpenFile {
    explicit OpenFile(const QString &File);
    ~OpenFile();
    bool Ok() const { return Data.Loader != nullptr; }
    QObject Owner;
    TTrackProcessorBatchWaveFormData Data;
};

} // namespace batchtest
