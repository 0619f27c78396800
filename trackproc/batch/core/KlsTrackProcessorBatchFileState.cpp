#include "trackproc/batch/core/KlsTrackProcessorBatchFileState.h"

#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/store/WavTmp.h"

#include <algorithm>

int TTrackProcessorBatchFileState::Open(QObject *Owner, TWavLoad *&Loader)
{
    LoadOk = false;
    SampleRate = 44100;
    FrameCount = 0;
    Loader = nullptr;
    if (FileName.isEmpty())
        return oaNotFound;
    TWav wav;
    const int result = OpenAudioFileByExtension(Owner, FileName, wav, Loader);
    if (result != oaOpened || !Loader) {
        delete Loader;
        Loader = nullptr;
        return result == oaOpened ? oaCannotRead : result;
    }
    LoadOk = true;
    FrameCount = int32_t(std::min<int64_t>(Loader->NumSamples(), INT32_MAX));
    SampleRate = Loader->Frequency();
    Bits = Loader->BitsPerSample();
    Channels = Loader->Stereo() ? 2 : 1;
    return result;
}
