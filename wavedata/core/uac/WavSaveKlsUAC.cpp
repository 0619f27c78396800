/*
 * Collects stereo frames in FFrames and has each full buffer encoded as one UAC frame of the
 * payload. Open fixes the format, band count and buffer size; WriteSample fills the buffer, and
 * Flush encodes what is held. Close extends the stream to cover the decoder's lag before the base
 * class closes the file. CompleteHeader works from the recorded frame ends, so its counts follow
 * the payload size it is given.
 */
#include "wavedata/core/uac/WavSaveKlsUAC.h"

#include "wavedata/core/uac/UacEncoder.h"

#include <algorithm>
#include <cmath>

TWavSaveKlsUAC::TWavSaveKlsUAC(QObject *AOwner)
    : TWavSaveKls(AOwner), FEncoder(std::make_unique<TUacFrameEncoder>(true)), FEncoded(UacMaxFrameBytes)
{
    FFormatType = TWavFileFormat::UAC;
    FFrequency = 44100;
    SetkBitrate(192);
    FLowpassFilter = 18000;
}

TWavSaveKlsUAC::~TWavSaveKlsUAC()
{
    // Must happen while FEncoder and FFrames still exist, since closing may encode the last
    // frames; the base destructor would be too late.
    TWavSaveKlsUAC::Close();
}

void TWavSaveKlsUAC::SetkBitrate(int Value)
{
    FkBitrate = Value;
    FEncoder->SetKbps(Value);
    // 192 kbps gives 192 / 16 + 14 = 26 bands, and 288 kbps gives 32.
    FEncoder->SetNumSubBands(Value > 288 ? 32 : Value / 16 + 14);
}

void TWavSaveKlsUAC::SetVBR(bool Value)
{
    FVBR = Value;
    FEncoder->SetVBR(Value);
}

void TWavSaveKlsUAC::SetFullRate(bool Value)
{
    FFullRate = Value;
    FEncoder->SetFullRate(Value);
}

bool TWavSaveKlsUAC::HeaderHoldsFormat() const
{
    return TWavSaveKls::HeaderHoldsFormat() || (FFrequency > 0 && UacCodeOfRate(FFrequency) != 0);
}

bool TWavSaveKlsUAC::Open(const QString &FileName)
{
    Close();
    FFormatType = TWavFileFormat::UAC;
    FBlockAlign = 1;
    FSamplesPerBlock = 1;
    FBitsPerSample = 16;
    FUacFrames = 0;
    FEncodedFrames = 0;
    FFrameEnds.clear();
    FCount = 0;
    if (!TWavSaveKls::Open(FileName))
        return false;
    FEncoder->SetStereo(FStereo);
    FEncoder->SetFrequency(FFrequency);
    FEncoder->SetStepsPerFrame(16);
    const double half = FFrequency / 2.0;
    // 18000 Hz at a rate of 44100 gives 18000 / 22050 · 32 = 26.1, so 26 bands.
    FEncoder->SetNumSubBands(std::clamp(static_cast<int>(std::nearbyint(FLowpassFilter / half * 32.0)), 1, 32));
    FEncoder->Reset();
    // Sized only after channels and steps are set, because the encoder's frame length depends on
    // them.
    FFrames.assign(FEncoder->FramesPerFrame(), TStereoFrame{0.0f, 0.0f});
    return true;
}

// One UAC frame from the buffer, the rest of it silence.
bool TWavSaveKlsUAC::EncodeBuffer()
{
    const int capacity = static_cast<int>(FFrames.size());
    std::fill(FFrames.begin() + FCount, FFrames.end(), TStereoFrame{0.0f, 0.0f});
    FCount = 0;
    float *samples = reinterpret_cast<float *>(FFrames.data());
    if (!FStereo)
        StereoToMono(FFrames.data(), capacity);
    const int bytes = FEncoder->EncodeFrame(samples, FEncoded.data());
    FEncodedFrames += capacity;
    // Recorded before the write, so a frame cut short ends beyond the payload and CompleteHeader
    // leaves it out.
    FFrameEnds.push_back((FFrameEnds.empty() ? 0 : FFrameEnds.back()) + bytes);
    if (WriteBuffer(FEncoded.data(), bytes) != bytes) {
        FLastError = TWavError::Write;
        return false;
    }
    ++FUacFrames;
    return true;
}

bool TWavSaveKlsUAC::Flush()
{
    if (FCount == 0)
        return true;
    return EncodeBuffer();
}

bool TWavSaveKlsUAC::WriteSample(const TStereoFrame &Frame)
{
    if (!IsOpen())
        return false;
    FFrames[FCount++] = Frame;
    ++FNumSamples;
    return FCount < static_cast<int>(FFrames.size()) || Flush();
}

bool TWavSaveKlsUAC::WriteSamples(const TStereoFrame *Frames, int Count)
{
    for (int i = 0; i < Count; ++i) {
        if (!WriteSample(Frames[i]))
            return false;
    }
    return IsOpen();
}

int64_t TWavSaveKlsUAC::CompleteHeader(int64_t PayloadBytes)
{
    // The reader decodes whole frames only, each one lagging the input by
    // UacDecoderLag frames.
    FUacFrames = std::upper_bound(FFrameEnds.begin(), FFrameEnds.end(), PayloadBytes) - FFrameEnds.begin();
    const uint32_t frames = static_cast<uint32_t>(std::min<int64_t>(FUacFrames, UINT32_MAX));
    for (int i = 0; i < 4; ++i)
        FHeader[KlsHeader::UacFrames + i] = static_cast<uint8_t>(frames >> (8 * i));
    // Two whole stereo UAC frames decode to 2 · 15616 - 64 = 31168 frames. With no whole frame the
    // value is negative and becomes 0; the limit FNumSamples drops the silence added at the end.
    const int64_t decoded = FUacFrames * static_cast<int64_t>(FFrames.size()) - UacDecoderLag;
    return std::clamp<int64_t>(decoded, 0, FNumSamples);
}

void TWavSaveKlsUAC::Close()
{
    if (IsOpen()) {
        // Exactly 15616 stereo frames need 15680 decoded ones, so a second, wholly silent UAC
        // frame follows.
        bool ok = Flush();
        // The decoder gives frame t of the file as its frame t + 64: the
        // frames must reach that far.
        while (ok && FEncodedFrames < FNumSamples + UacDecoderLag)
            ok = EncodeBuffer();
        if (!ok)
            FLastError = TWavError::Write;
    }
    TWavSaveKls::Close();
}
