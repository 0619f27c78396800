/*
 * Passes reads, seeks and opening on to FLoader and keeps a snapshot of its format fields. The
 * snapshot is taken on construction and again after Open, so later changes in the wrapped loader
 * do not show until CopyFormat runs. With a null loader the sizes are 0, Open fails and ReadSample
 * gives a zeroed frame.
 */
#include "trackproc/core/KlsTrackProcessorWavLoadWrapper.h"

TTrackProcessorWavLoadWrapper::TTrackProcessorWavLoadWrapper(QObject *Owner, TWavLoad *Loader)
    : TWavLoad(Owner), FLoader(Loader)
{
    CopyFormat();
}

// The qualified call closes the base part alone; this class's own Close would also close FLoader,
// which belongs to someone else.
TTrackProcessorWavLoadWrapper::~TTrackProcessorWavLoadWrapper() { TWavLoad::Close(); }

void TTrackProcessorWavLoadWrapper::CopyFormat()
{
    FStereo = FLoader ? FLoader->Stereo() : false;
    FBitsPerSample = FLoader ? FLoader->BitsPerSample() : 0;
    FFrequency = FLoader ? FLoader->Frequency() : 0;
    FFileName = FLoader ? FLoader->FileName() : QString();
    FExtensible = FLoader ? FLoader->Extensible() : false;
    FFloat = FLoader ? FLoader->Float() : false;
    FFormatType = FLoader ? FLoader->FormatType() : TWavFileFormat::None;
    FBlockAlign = FLoader ? FLoader->BlockAlign() : 0;
    FSamplesPerBlock = FLoader ? FLoader->SamplesPerBlock() : 0;
    FNumSamples = FLoader ? FLoader->NumSamples() : 0;
}

int64_t TTrackProcessorWavLoadWrapper::GetFileSize() { return FLoader ? FLoader->GetFileSize() : 0; }

int64_t TTrackProcessorWavLoadWrapper::GetPosition() { return FLoader ? FLoader->GetPosition() : 0; }

void TTrackProcessorWavLoadWrapper::SetPosition(int64_t Value)
{
    if (FLoader)
        FLoader->SetPosition(Value);
}

bool TTrackProcessorWavLoadWrapper::Open(const QString &FileName)
{
    if (!FLoader)
        return false;
    const bool ok = FLoader->Open(FileName);
    // Copied even when opening failed. This replaces FFormatType, so OverrideFormatType has to be
    // called after Open.
    CopyFormat();
    return ok;
}

void TTrackProcessorWavLoadWrapper::Close()
{
    TWavLoad::Close();
    if (FLoader)
        FLoader->Close();
}

TWavLoad *TTrackProcessorWavLoadWrapper::Clone(QObject *) { return nullptr; }

int TTrackProcessorWavLoadWrapper::ReadSamples(TStereoFrame *Frames, int Count)
{
    return FLoader ? FLoader->ReadSamples(Frames, Count) : 0;
}

void TTrackProcessorWavLoadWrapper::ReadSample(TStereoFrame &Frame)
{
    if (FLoader)
        FLoader->ReadSample(Frame);
    else
        Frame = TStereoFrame{};
}
