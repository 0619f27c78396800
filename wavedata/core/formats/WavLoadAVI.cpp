#include "wavedata/core/formats/WavLoadAVI.h"

#include "platform/avi/AviFile.h"
#include "wavedata/core/formats/WavLoadRiff.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

// ---------------------------------------------------------------- TMyAVILoad

TMyAVILoad::TMyAVILoad(QObject *AOwner) : QObject(AOwner) {}

TMyAVILoad::~TMyAVILoad()
{
    Close();
}

void TMyAVILoad::Close()
{
    FPcm.Release();
    delete FCodec;
    FCodec = nullptr;
    FDevice.reset();
    FAvi.reset();
    FFormat.Clear();
    FRate = FBits = 0;
    FStereo = false;
    FBlockAlign = 1;
    FLength = 0;
    FFileSize = 0;
}

bool TMyAVILoad::Open(const QString &FileName)
{
    Close();
    FFileSize = QFileInfo(FileName).size();
    FAvi = std::make_unique<TAviFile>();
    if (!FAvi->Open(FileName)) {
        Close();
        return false;
    }
    const int stream = FAvi->FindStream(streamtypeAUDIO, 0);
    // Without the fields up to wBitsPerSample the stream cannot be read.
    if (stream < 0 || FAvi->StreamFormat(stream).size() < 16) {
        Close();
        return false;
    }
    // The record as the file holds it, its extra data no longer than the chunk.
    const QByteArray &format = FAvi->StreamFormat(stream);
    std::copy_n(format.constData(), std::min<qsizetype>(format.size(), sizeof FFormat.Bytes), FFormat.Bytes);
    FFormat.Ex.cbSize = format.size() < 18 ? 0 : uint16_t(std::min<int>(FFormat.Ex.cbSize, format.size() - 18));

    const TAviStreamHeader &info = FAvi->StreamHeader(stream);
    FDevice = std::make_unique<TAviStreamDevice>(FAvi.get(), stream);
    // The stream's duration as its header gives it, in the stream's units:
    // chunks when its sample size is 0, else samples of that many bytes. A
    // header that counts more units than the chunks hold (a file cut short,
    // a damaged count) is held to what they hold.
    const int64_t bytes = FAvi->StreamBytes(stream);
    const int64_t held = info.dwSampleSize ? bytes / info.dwSampleSize : FAvi->StreamChunks(stream);
    const int64_t units = std::min<int64_t>(info.dwLength, held);
    const double seconds = info.dwRate && info.dwScale ? double(units) * info.dwScale / info.dwRate : 0.0;
    // Integer PCM, plain or under the extensible header that writers use
    // above 16 bits or 48 kHz, is read as it stands.
    const bool pcm = FFormat.Ex.wFormatTag == WAVE_FORMAT_PCM
                     || (FFormat.Ex.wFormatTag == WAVE_FORMAT_EXTENSIBLE && FFormat.Ex.cbSize >= 22
                         && FFormat.Extensible.SubFormat == KSDATAFORMAT_SUBTYPE_PCM);
    const bool ok = bytes > 0 && (pcm ? OpenPcm(bytes) : OpenCompressed(seconds));
    // PCM: the frames the chunks hold, no more than the header counts.
    if (ok && pcm && seconds > 0)
        FLength = std::min<int64_t>(FLength, std::llrint(seconds * FRate));
    if (!ok || FLength <= 0) {
        Close();
        return false;
    }
    return true;
}

bool TMyAVILoad::OpenPcm(int64_t StreamBytes)
{
    const WAVEFORMATEX &f = FFormat.Ex;
    const int channels = f.nChannels;
    if (channels < 1 || f.nSamplesPerSec < 1 || f.wBitsPerSample < 1 || f.wBitsPerSample > 32
        || f.nBlockAlign != channels * PcmSampleBytes(f.wBitsPerSample))
        return false;
    FRate = int32_t(std::min<uint32_t>(f.nSamplesPerSec, INT32_MAX));
    FBits = f.wBitsPerSample;
    FStereo = channels > 1;
    FBlockAlign = f.nBlockAlign;
    // Only frames the chunks hold, whatever the header claims.
    FLength = StreamBytes / f.nBlockAlign;
    FPcm.Setup(FDevice.get(), 0, TWavBlockCache::PcmCoding(f.wBitsPerSample), channels);
    return true;
}

bool TMyAVILoad::OpenCompressed(double Seconds)
{
    FCodec = new TMyCodecLoad(this);
    if (!FCodec->Init(FDevice.get(), 0, &FFormat.Ex))
        return false;
    const WAVEFORMATEX &t = FCodec->TargetFormat();
    FRate = int32_t(t.nSamplesPerSec);
    FBits = 16;
    FStereo = t.nChannels > 1;
    FBlockAlign = t.nBlockAlign;
    FLength = std::llrint(Seconds * FRate);
    return true;
}

void TMyAVILoad::Seek(int64_t Frame)
{
    if (FCodec)
        FCodec->Seek(Frame);
    else if (FPcm.Active())
        FPcm.SetPosition(Frame);
}

void TMyAVILoad::ReadFrames(TStereoFrame *Frames, int Count)
{
    if (FCodec)
        FCodec->ReadFrames(Frames, Count);
    else if (FPcm.Active())
        FPcm.Read(Frames, Count);
    else
        std::fill(Frames, Frames + Count, MakeStereo(0.0f, 0.0f));
}

// ---------------------------------------------------------------- TWavLoadAVI

bool TWavLoadAVI::Open(const QString &FileName)
{
    Close();
    FLastError = TWavError::None;
    FReader = new TMyAVILoad(this);
    if (!FReader->Open(FileName)) {
        delete FReader;
        FReader = nullptr;
        FLastError = QFileInfo(FileName).isReadable() ? TWavError::Format : TWavError::FileOpen;
        return false;
    }
    FFileName = FileName;
    FDataOffset = 0;
    FFormatType = FileFormatFromNumber(FReader->StreamFormat().wFormatTag);
    FFrequency = FReader->Rate();
    FStereo = FReader->Stereo();
    FBitsPerSample = FReader->Bits();
    FBlockAlign = FReader->BlockAlign();
    FNumSamples = FReader->Length();
    FPosition = 0;
    return true;
}

void TWavLoadAVI::Close()
{
    delete FReader;
    FReader = nullptr;
    FPosition = 0;
    FNumSamples = 0;
    TWavLoad::Close();
}

bool TWavLoadAVI::GetDriverDetails(COMPRESSIONDRIVERDETAILS &Details) const
{
    const TMyCodecLoad *acm = FReader ? FReader->Decoder() : nullptr;
    if (acm)
        Details = acm->DriverDetails();
    return acm != nullptr;
}

bool TWavLoadAVI::GetFormatDetails(COMPRESSIONFORMATDETAILS &Details) const
{
    const TMyCodecLoad *acm = FReader ? FReader->Decoder() : nullptr;
    if (acm)
        Details = acm->FormatDetails();
    return acm != nullptr;
}
