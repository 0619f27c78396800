/*
 * Presents a loader shared with other threads as a separate one with its own read position. The
 * format is copied once at construction, while reads and the file size go through the shared data
 * each time.
 */
#include "trackproc/batch/core/KlsTrackProcessorBatchSharedLoad.h"

#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormData.h"

TTrackProcessorBatchSharedLoad::TTrackProcessorBatchSharedLoad(QObject *Owner, TTrackProcessorBatchWaveFormData *Data)
    : TWavLoad(Owner), Data(Data)
{
    // Held for the whole copy, so the fields describe one loader. With no loader they keep the
    // base class's values.
    std::lock_guard<std::mutex> lock(Data->LoaderMutex());
    if (TWavLoad *l = Data->Loader) {
        FStereo = l->Stereo();
        FBitsPerSample = l->BitsPerSample();
        FFrequency = l->Frequency();
        FFileName = l->FileName();
        FFloat = l->Float();
        FFormatType = l->FormatType();
        FBlockAlign = l->BlockAlign();
        FSamplesPerBlock = l->SamplesPerBlock();
        FNumSamples = l->NumSamples();
    }
}

TTrackProcessorBatchSharedLoad::~TTrackProcessorBatchSharedLoad()
{
    TWavLoad::Close();
}

int64_t TTrackProcessorBatchSharedLoad::GetFileSize()
{
    std::lock_guard<std::mutex> lock(Data->LoaderMutex());
    return Data->Loader ? Data->Loader->FileSize() : 0;
}

TWavLoad *TTrackProcessorBatchSharedLoad::Clone(QObject *)
{
    return nullptr;
}

int TTrackProcessorBatchSharedLoad::ReadSamples(TStereoFrame *Frames, int Count)
{
    const int n = Data->ReadAt(FPos, Frames, Count);
    // Advances by the returned count, so after a short read the next one continues where the data
    // stopped.
    FPos += n;
    return n;
}

void TTrackProcessorBatchSharedLoad::ReadSample(TStereoFrame &Frame)
{
    // A failed read yields a zeroed frame, not leftover data.
    if (ReadSamples(&Frame, 1) != 1)
        Frame = TStereoFrame{};
}
