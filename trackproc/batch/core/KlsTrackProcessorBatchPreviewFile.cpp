/*
 * Opens and closes the loader of a file given by name. Release and Reopen swap the pointer in
 * FData under its LoaderMutex, so a reader holding that lock sees either an opened loader or null.
 */
#include "trackproc/batch/core/KlsTrackProcessorBatchPreviewFile.h"

#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormData.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/store/WavTmp.h"

TTrackProcessorBatchPreviewFileEntry::TTrackProcessorBatchPreviewFileEntry(const QString &FileName,
                                                                           std::vector<TTrack> Tracks,
                                                                           double SpeedRatio)
    : Tracks(std::move(Tracks)), FFileName(FileName), FSpeedRatio(SpeedRatio),
      FData(std::make_unique<TTrackProcessorBatchWaveFormData>())
{
}

TTrackProcessorBatchPreviewFileEntry::~TTrackProcessorBatchPreviewFileEntry()
{
    Release();
}

void TTrackProcessorBatchPreviewFileEntry::Release()
{
    TWavLoad *loader;
    {
        std::lock_guard<std::mutex> lock(FData->LoaderMutex());
        loader = FData->Loader;
        FData->Loader = nullptr;
    }
    // Deleted after the lock is given up, so closing the file does not hold up readers; a second
    // Release deletes null, which does nothing.
    delete loader;
}

bool TTrackProcessorBatchPreviewFileEntry::Reopen()
{
    Release();
    TWav wav;
    TWavLoad *loader = nullptr;
    if (OpenAudioFileByExtension(&FOwner, FFileName, wav, loader) != oaOpened || !loader)
        return false;
    std::lock_guard<std::mutex> lock(FData->LoaderMutex());
    FData->Loader = loader;
    return true;
}
