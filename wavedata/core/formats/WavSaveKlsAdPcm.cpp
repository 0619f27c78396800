/*
 * Encodes frames into fixed-size ADPCM blocks as the payload of a Kls file. WriteSample collects
 * frames until a block is full and Flush encodes and writes it, carrying the encoder's index for
 * each channel into the next block. The block fields are set before the base Open because it
 * writes them into the header.
 */
#include "wavedata/core/formats/WavSaveKlsAdPcm.h"

#include "wavedata/core/formats/KlsAdPcm.h"

TWavSaveKlsAdPcm::TWavSaveKlsAdPcm(QObject *AOwner) : TWavSaveKls(AOwner)
{
    FFormatType = TWavFileFormat::ADPCM;
}

bool TWavSaveKlsAdPcm::Open(const QString &FileName)
{
    Close();
    FFormatType = TWavFileFormat::ADPCM;
    FFramesPerBlock = FStereo ? AdPcmStereoBlockFrames : AdPcmMonoBlockFrames;
    FBitsPerSample = 4;
    FBlockAlign = AdPcmBlockBytes;
    FSamplesPerBlock = FFramesPerBlock;
    if (!TWavSaveKls::Open(FileName))
        return false;
    FFrames.clear();
    FFrames.reserve(FFramesPerBlock);
    FMonoIndex = FLeftIndex = FRightIndex = 0;
    return true;
}

bool TWavSaveKlsAdPcm::Flush()
{
    if (FFrames.empty())
        return true;
    const int channels = FStereo ? 2 : 1;
    // The zero fill pads a short block with silence, so each Flush with frames waiting writes a
    // full block, and one in mid-stream ends the block early.
    int16_t samples[2 * AdPcmMonoBlockFrames] = {};
    StereoToPcm(FFrames.data(), static_cast<int>(FFrames.size()), static_cast<int>(sizeof samples), samples,
                channels, 16);
    FFrames.clear();
    uint8_t block[AdPcmBlockBytes] = {};
    if (FStereo) {
        // The block opens with the indices it starts from, so they are stored before encoding
        // replaces them.
        block[0] = static_cast<uint8_t>(FLeftIndex);
        block[1] = static_cast<uint8_t>(FRightIndex);
        const TAdPcmIndices next = AdPcmEncodeStereoBlock(samples, block);
        FLeftIndex = next.Left;
        FRightIndex = next.Right;
    } else {
        block[0] = static_cast<uint8_t>(FMonoIndex);
        FMonoIndex = AdPcmEncodeMonoBlock(samples, block);
    }
    if (WriteBuffer(block, AdPcmBlockBytes) != AdPcmBlockBytes) {
        FLastError = TWavError::Write;
        return false;
    }
    return true;
}

bool TWavSaveKlsAdPcm::WriteSample(const TStereoFrame &Frame)
{
    if (!IsOpen())
        return false;
    FFrames.push_back(Frame);
    ++FNumSamples;
    return static_cast<int>(FFrames.size()) < FFramesPerBlock || Flush();
}

bool TWavSaveKlsAdPcm::WriteSamples(const TStereoFrame *Frames, int Count)
{
    for (int i = 0; i < Count; ++i) {
        if (!WriteSample(Frames[i]))
            return false;
    }
    // With no frames to write, the result still tells whether the file is open.
    return IsOpen();
}
