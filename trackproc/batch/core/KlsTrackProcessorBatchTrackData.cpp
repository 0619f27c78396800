/*
 * Creates a track record with its two tag objects and copies one record onto another.
 */
#include "trackproc/batch/core/KlsTrackProcessorBatchTrackData.h"

#include "wavedata/core/formats/Mp3Id3.h"

TTrackProcessorTrackData::TTrackProcessorTrackData(QObject *Owner)
    : QObject(Owner), ID3v1(new TMP3ID3v1(this)), ID3v2(new TMP3ID3v2(this))
{
}

TTrackProcessorTrackData::~TTrackProcessorTrackData() = default;

void TTrackProcessorTrackData::Assign(const QObject *Source)
{
    const auto *other = dynamic_cast<const TTrackProcessorTrackData *>(Source);
    if (!other || other == this)
        return;
    FileName = other->FileName;
    // Tags are copied into this track's own objects; the pointers stay, so two tracks do not share
    // tags.
    ID3v1->Assign(other->ID3v1);
    ID3v2->Assign(other->ID3v2);
    Start = other->Start;
    Stop = other->Stop;
}
