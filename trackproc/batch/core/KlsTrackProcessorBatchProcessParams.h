#pragma once
// What the batch run hands the track processor for one input file: the
// audio, the tracks with their names and tags, the filter chain and the
// output format. Built for one call and freed after it.

#include "trackproc/batch/core/KlsTrackProcessorBatchTemplate.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QObject;
class TWavTmp;
class TTrackProcessorTrackData;

struct TTrackProcessorBatchCfgProcessParams {
    TTrackProcessorBatchTemplate Template;
    QString FileName;
    // Owned by the caller; already speed-corrected when the file asks for it.
    TWavTmp *Wave = nullptr;
    int32_t Length = 0;
    int32_t SourceRate = 0;
    // The source's channels: a run converts only what differs from it.
    bool SourceStereo = true;
    // Equal to SourceRate when nothing is resampled.
    int32_t TargetRate = 0;
    int32_t TargetBits = 16;
    bool TargetStereo = true;
    // In order; owned by the caller.
    std::vector<TTrackProcessorTrackData *> Tracks;
    QString TargetPath;
    // Index in the output format list (0 WAV, 1 MP3 in the built-in list).
    int32_t AudioFormat = 0;

    // Set by the track processor: a track could not be made (not set for a
    // run the user cancelled).
    bool Failed = false;

    std::function<void(QObject *Sender, int Percent)> OnProgress;
    std::function<void(QObject *Sender, int Kind, int Track)> OnAction;
    std::function<void(QObject *Sender, const QString &Text)> OnLog;
};
