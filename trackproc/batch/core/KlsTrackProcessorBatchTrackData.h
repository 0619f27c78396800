#pragma once
// One track of one input file of a batch: its output name, its range in the
// source and its tags.

#include <QObject>
#include <QString>

#include <cstdint>

class TMP3ID3v1;
class TMP3ID3v2;

class TTrackProcessorTrackData : public QObject {
public:
    explicit TTrackProcessorTrackData(QObject *Owner = nullptr);
    ~TTrackProcessorTrackData() override;

    // Copies name, tags and range from another track; any other source is ignored.
    void Assign(const QObject *Source);

    // Output file name without folder and extension.
    QString FileName;
    // First and last (inclusive) frame in the source; -1 = not set.
    int32_t Start = -1;
    int32_t Stop = -1;
    TMP3ID3v1 *ID3v1;
    TMP3ID3v2 *ID3v2;
};
