/*
 * Writes the Kls container around a payload whose length is known only at the end. Open reserves
 * the header with a frame count of 0, the payload goes through WriteBuffer, and Close flushes the
 * rest, works out the frame count and rewrites the header in place. The size of the head tag is
 * the header's file position, so it is needed again at Close. The PCM writer gathers single frames
 * in a buffer and sends blocks of frames straight through.
 */
#include "wavedata/core/formats/WavSaveKls.h"

#include "wavedata/core/formats/Mp3Id3.h"

#include <algorithm>
#include <cstring>

namespace {

// Stores the low byte first whatever the machine's byte order: 44100 (0xAC44) becomes 44 AC. The
// caller keeps at + 1 inside the header.
void put16(uint8_t *h, int at, uint32_t v)
{
    h[at] = uint8_t(v);
    h[at + 1] = uint8_t(v >> 8);
}

void put32(uint8_t *h, int at, uint32_t v)
{
    put16(h, at, v & 0xFFFF);
    put16(h, at + 2, v >> 16);
}

} // namespace

// ---------------------------------------------------------------- TWavSaveKls

TWavSaveKls::TWavSaveKls(QObject *AOwner)
    : TWavSave(AOwner), FID3v1(new TMP3ID3v1(this)), FID3v2(new TMP3ID3v2(this))
{
}

bool TWavSaveKls::HeaderHoldsFormat() const
{
    return FFrequency >= 0 && FFrequency <= 0xFFFF;
}

// The tag is made in memory, then goes through the write buffer like the audio.
template <class TTag> bool TWavSaveKls::WriteTag(TTag &Tag, int64_t *Size)
{
    if (!Tag.Enabled())
        return true;
    const QByteArray bytes = RenderTagBytes(Tag);
    // An enabled tag that renders to nothing is a failure, not an empty tag.
    if (bytes.isEmpty())
        return false;
    if (Size)
        *Size = bytes.size();
    return WriteBuffer(bytes.constData(), bytes.size()) == bytes.size();
}

bool TWavSaveKls::WriteHeadTag()
{
    return WriteTag(*FID3v2, &FID3v2Size);
}

bool TWavSaveKls::WriteTailTag()
{
    return WriteTag(*FID3v1, nullptr);
}

int64_t TWavSaveKls::CompleteHeader(int64_t PayloadBytes)
{
    if (FBlockAlign < 1)
        return FNumSamples;
    // Dividing first drops an incomplete last block: 4002 bytes in blocks of 4 with one frame each
    // give 1000 frames. The minimum keeps padding in a last block from being counted as audio.
    return std::min<int64_t>(FNumSamples, PayloadBytes / FBlockAlign * FSamplesPerBlock);
}

bool TWavSaveKls::Open(const QString &FileName)
{
    Close();
    FID3v2Size = 0;
    FLastError = TWavError::None;
    // Checked before the output file is created, so a refused rate such as 96000 leaves no new
    // file behind.
    if (!HeaderHoldsFormat()) {
        FLastError = TWavError::RateTooHigh;
        return false;
    }
    if (!CreateOutputFile(FileName))
        return false;
    std::memset(FHeader, 0, sizeof(FHeader));
    std::memcpy(FHeader, KlsHeader::Magic, sizeof(KlsHeader::Magic));
    put16(FHeader, KlsHeader::Format, uint32_t(FileFormatNumber(FFormatType)) & 0xFFFF);
    put16(FHeader, KlsHeader::Channels, FStereo ? 2 : 1);
    put16(FHeader, KlsHeader::Rate, uint32_t(FFrequency) & 0xFFFF);
    put16(FHeader, KlsHeader::Bits, uint32_t(FBitsPerSample) & 0xFFFF);
    put16(FHeader, KlsHeader::BlockAlign, uint32_t(FBlockAlign) & 0xFFFF);
    put16(FHeader, KlsHeader::BlockFrames, uint32_t(FSamplesPerBlock) & 0xFFFF);
    if (WriteBuffer(FHeader, sizeof(FHeader)) != KlsHeader::Size) {
        Close();
        FLastError = TWavError::Write;
        return false;
    }
    FNumSamples = 0;
    return true;
}

void TWavSaveKls::Close()
{
    if (IsOpen()) {
        // Calls the payload writer's own Flush, so a derived class has to close in its own
        // destructor, while that override still exists. FlushBuffer stands first in its expression
        // so that it runs even after a failure.
        bool ok = Flush();
        ok = FlushBuffer() && ok;
        // Measured only after both flushes, or buffered bytes would be missing from the payload
        // size.
        const int64_t end = GetBytePosition();
        const int64_t frames = CompleteHeader(std::max<int64_t>(0, end - FID3v2Size - KlsHeader::Size));
        put32(FHeader, KlsHeader::Frames, uint32_t(std::min<int64_t>(frames, INT32_MAX)));
        put32(FHeader, KlsHeader::Version, FVersion);
        ok = SeekTo(FID3v2Size) && ok;
        ok = WriteBuffer(FHeader, sizeof(FHeader)) == KlsHeader::Size && ok;
        // Back to the end, so that the tail tag is appended and does not overwrite the payload.
        ok = SeekTo(end) && ok;
        if (!ok)
            FLastError = TWavError::Write;
        CloseOutputFile();
    }
    TWavSave::Close();
}

// ---------------------------------------------------------------- TWavSaveKlsPcm

bool TWavSaveKlsPcm::Open(const QString &FileName)
{
    // Comes before the block fields change, because closing an earlier file still computes its
    // frame count from them.
    Close();
    if (FBitsPerSample < 1 || FBitsPerSample > 32) {
        FLastError = TWavError::Unsupported;
        return false;
    }
    FBlockAlign = PcmSampleBytes(FBitsPerSample) * (FStereo ? 2 : 1);
    FSamplesPerBlock = 1;
    FFrames.clear();
    FFrames.reserve(BufferFrames);
    return TWavSaveKls::Open(FileName);
}

bool TWavSaveKlsPcm::WritePcm(const TStereoFrame *Frames, int Count)
{
    if (Count < 1)
        return true;
    // Eight bytes is the most a frame can take: two channels of 32 bits.
    FBytes.resize(size_t(Count) * 8);
    const int n = FramesToPcm(Frames, Count, FBitsPerSample, FStereo, FBytes.data());
    return WriteBuffer(FBytes.data(), n) == n;
}

bool TWavSaveKlsPcm::Flush()
{
    const bool ok = WritePcm(FFrames.data(), int(FFrames.size()));
    // Cleared even when the write failed, so those frames are dropped and not tried again.
    FFrames.clear();
    return ok;
}

bool TWavSaveKlsPcm::WriteSample(const TStereoFrame &Frame)
{
    if (!IsOpen())
        return false;
    FFrames.push_back(Frame);
    ++FNumSamples;
    return FFrames.size() < size_t(BufferFrames) || Flush();
}

bool TWavSaveKlsPcm::WriteSamples(const TStereoFrame *Frames, int Count)
{
    if (!IsOpen())
        return false;
    // Frames held from WriteSample go out first to keep the order; the new ones then skip the
    // buffer.
    const bool flushed = Flush();
    if (Count < 1)
        return flushed;
    const bool written = WritePcm(Frames, Count);
    FNumSamples += Count;
    return flushed && written;
}
