/*
 * Decodes one UAC frame into float samples: the header flags set the step count and channel
 * layout, then every channel step is read as sub-band coefficients and synthesised. One step
 * decoder serves both channels, so it must be pointed at the channel's work block before a step is
 * read. The per-channel transforms persist between frames, which is why Reset is a separate call.
 */
#include "wavedata/core/uac/UacDecoder.h"

#include <algorithm>
#include <cstring>

namespace {
const int RateCodes[8] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000};
}

int UacRateOfCode(int Code)
{
    return RateCodes[Code & 7];
}

int UacCodeOfRate(int Rate)
{
    // The search skips code 0 because 0 is also the fallback: 8000 and an unlisted rate both give
    // 0.
    for (int code = 1; code < 8; ++code) {
        if (RateCodes[code] == Rate)
            return code;
    }
    return 0;
}

TUacDecoder::TUacDecoder() = default;

TUacDecoder::~TUacDecoder() = default;

void TUacDecoder::SetNumSubBands(int N)
{
    FNumSubBands = std::clamp(N, 1, UacSubBandCountMax);
}

void TUacDecoder::SetSpectrum(float *Block)
{
    FSpectrum = Block;
    for (int i = 0; i < UacSubBandCountMax; ++i)
        FSubBands[i].SetValues(Block + UacBandWidth * i);
}

void TUacDecoder::CodeStep(TUacBitStream &Stream)
{
    // Bands from n up are not read, and a band of resolution 0 leaves its values untouched, so
    // this fill is what makes them silent.
    std::fill(FSpectrum, FSpectrum + UacBlockSize, 0.0f);
    const int n = static_cast<int>(Stream.ReadBits(5)) + 1;
    FStepSubBands = n;
    for (int i = 0; i < n; ++i)
        FSubBands[i].Read(Stream);
}

TUacFrameDecoder::TUacFrameDecoder() : FWords((UacMaxFrameBytes + 3) / 4, 0)
{
    FTransforms[1].Channel = 1;
}

void TUacFrameDecoder::Reset()
{
    FTransforms[0].Reset();
    FTransforms[1].Reset();
}

int TUacFrameDecoder::DecodeFrame(const uint8_t *Frame, size_t Bytes, float *Output, size_t Capacity)
{
    // Held to the size FWords was built for, so the copy cannot run over it.
    Bytes = std::min<size_t>(Bytes, UacMaxFrameBytes);
    std::fill(FWords.begin(), FWords.end(), 0u);
    std::memcpy(FWords.data(), Frame, Bytes); // words are little-endian, as the stream
    FStream.SetBuffer(FWords.data(), (Bytes + 3) / 4);
    // Bits past the frame's last byte inside its last word are zero, so a
    // stream running into them is caught by the byte count below.
    const uint32_t endBit = static_cast<uint32_t>(Bytes * 8);

    char magic[4];
    for (char &c : magic)
        c = static_cast<char>(FStream.ReadBits(8));
    if (std::memcmp(magic, "UAC1", 4) != 0)
        return 0;
    FStream.ReadBits(16); // the length: the caller has cut the frame already
    const uint32_t flags = FStream.ReadBits(16);
    FStepsPerFrame = 2 * static_cast<int>(flags & 7) + 2;
    FKbps = 16 * (static_cast<int>((flags >> 3) & 31) + 1);
    FVBR = (flags >> 8) & 1;
    FFullRate = (flags >> 9) & 1;
    FStereo = (flags >> 10) & 1;
    FFrequency = UacRateOfCode(static_cast<int>((flags >> 11) & 7));
    // Steps times UacStepSamples counts floats in both layouts: stereo has half as many frames but
    // two floats in each.
    if (static_cast<size_t>(FStepsPerFrame) * UacStepSamples > Capacity || FStream.Position() > endBit)
        return 0;

    const int channels = FStereo ? 2 : 1;
    for (int c = 0; c < channels; ++c)
        FTransforms[c].Stereo = FStereo;
    int frames = 0;
    for (int step = 0; step < FStepsPerFrame; ++step) {
        const int channel = FStereo && (step & 1) ? 1 : 0;
        TUacTransform &transform = FTransforms[channel];
        FDecoder.SetSpectrum(transform.Work());
        FDecoder.CodeStep(FStream);
        // Earlier steps may already have been written to Output when this returns 0.
        if (FStream.Position() > endBit)
            return 0;
        if (OnStepSpectrum[channel])
            OnStepSpectrum[channel](this, transform.Work());
        // Both steps of a stereo pair get the same output address; the frame count moves on after
        // the last channel.
        transform.Synthesise(Output + static_cast<size_t>(frames) * channels);
        if (channel == channels - 1)
            frames += UacStepSamples;
    }
    return frames;
}
