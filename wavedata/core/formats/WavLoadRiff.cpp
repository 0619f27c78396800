/*
 * Parses RIFF/WAVE files and delivers their samples. TWavLoadRiff::Open walks the chunks and sets
 * format, data range and length; the PCM and float loaders then point a block cache at the data,
 * while TWavLoadRiffCodec gives the stream to TMyCodecLoad, which converts it to 16-bit PCM
 * through the audio compression calls. That converter works in chunks: Seek only notes a target
 * outside its buffer, ReadFrames carries it out, and an index of chunk starts shortens later
 * seeks. The derived loaders need the base Open first, as it supplies the stream and FDataOffset.
 */
#include "wavedata/core/formats/WavLoadRiff.h"

#include "platform/mpg123/Mp3Header.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace {

// Builds the value byte by byte, so it depends on neither the host's byte order nor the alignment
// of p.
uint32_t le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A short read counts as failure, so callers never work on a partly filled record.
bool readExact(QIODevice &Stream, void *Dest, int64_t Len)
{
    return Stream.read(static_cast<char *>(Dest), Len) == Len;
}

} // namespace

bool TWavLoadRiff::IsFormat(uint16_t Tag, const TGuid &Guid) const
{
    // An extensible file carries its real coding in the SubFormat GUID, so either the plain tag or
    // the GUID may match.
    if (FileFormatNumber(FFormatType) == Tag)
        return true;
    return FFormatType == TWavFileFormat::Extensible && FFormat.Extensible.SubFormat == Guid;
}

void TWavLoadRiff::Close()
{
    FValidBitsMask = 0;
    FDataSize = 0;
    TWavLoad::Close();
}

bool TWavLoadRiff::Open(const QString &FileName)
{
    Close();
    FFormat.Clear();
    // All ones keeps every bit of a sample; the mask is narrowed further down only for extensible
    // files with spare bits.
    FValidBitsMask = 0xFFFFFFFFu;
    if (!OpenInputFile(FileName)) {
        Close();
        return false;
    }
    // The error is set after Close so that closing cannot overwrite it.
    auto fail = [this] {
        Close();
        FLastError = TWavError::Format;
        return false;
    };
    QIODevice &in = *FStream;

    uint8_t head[12];
    if (!readExact(in, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return fail();

    const int64_t fileSize = GetFileSize();
    int64_t pos = 12;
    bool haveFmt = false, haveData = false;
    uint32_t factCount = 0;
    int64_t dataStart = 0;
    uint32_t dataSize = 0;
    // Stops as soon as both chunks are found, in whichever order they come. A "fact" chunk behind
    // both is therefore not read, and factCount stays 0, which below means "no count".
    while (!(haveFmt && haveData)) {
        uint8_t chunk[8];
        // Each chunk is reached by its own seek, so it does not matter how much of the previous
        // one was read. Running out of file before both chunks are found is a failure.
        if (pos >= fileSize || !in.seek(pos) || !readExact(in, chunk, 8))
            return fail();
        const uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // A plain 16-byte record has no cbSize; anything shorter describes no samples.
            if (size < 16)
                return fail();
            // Clearing first leaves cbSize at 0 when only the 16-byte record is read.
            FFormat.Clear();
            if (!readExact(in, FFormat.Bytes, size >= 18 ? 18 : 16))
                return fail();
            const uint16_t tag = FFormat.Ex.wFormatTag;
            if (tag == WAVE_FORMAT_PCM || tag == WAVE_FORMAT_IEEE_FLOAT)
                FFormat.Ex.cbSize = 0;
            else if (FFormat.Ex.cbSize > 0) {
                // The extra bytes follow the 18 just read, so no seek is needed. The limit keeps
                // them inside FFormat.
                if (FFormat.Ex.cbSize > WAVEFORMAT_MAX_EXTRA || !readExact(in, FFormat.Bytes + 18, FFormat.Ex.cbSize))
                    return fail();
            }
            haveFmt = true;
        } else if (std::memcmp(chunk, "fact", 4) == 0) {
            uint8_t count[4];
            if (!readExact(in, count, 4))
                return fail();
            factCount = le32(count);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            dataStart = pos + 8;
            dataSize = size;
            haveData = true;
        }
        // Chunks of odd size are followed by a pad byte.
        pos += 8 + int64_t(size) + (size & 1);
    }

    const WAVEFORMATEX &fmt = FFormat.Ex;
    // The channel count is a divisor below.
    if (fmt.nChannels == 0)
        return fail();
    FDataOffset = dataStart;
    // A data chunk that claims more than the file holds (a recording cut off)
    // counts only what is there.
    FDataSize = std::max<int64_t>(0, std::min<int64_t>(dataSize, fileSize - dataStart));
    FFormatType = FileFormatFromNumber(fmt.wFormatTag);
    FExtensible = fmt.wFormatTag == WAVE_FORMAT_EXTENSIBLE;
    FFrequency = static_cast<int32_t>(fmt.nSamplesPerSec);
    FStereo = fmt.nChannels > 1;
    FBitsPerSample = fmt.wBitsPerSample;
    FBlockAlign = fmt.nBlockAlign;

    if (FFormatType == TWavFileFormat::PCM || FFormatType == TWavFileFormat::Float
        || FFormatType == TWavFileFormat::Extensible) {
        FSamplesPerBlock = 1;
        // 1000 bytes of 16-bit stereo make 1000 / (2 * 2) = 250 frames. A fact count can lower
        // that number but not raise it.
        const int64_t frames = FDataSize / (int64_t(fmt.nChannels) * PcmSampleBytes(FBitsPerSample));
        FNumSamples = factCount != 0 ? std::min<int64_t>(factCount, frames) : frames;
    } else if (FFormatType == TWavFileFormat::MP3) {
        // The frames decode into more samples than the encoder was given (its
        // delay and the padding of the last frame): all of them are read, so
        // that nothing of the end is cut off.
        FSamplesPerBlock = 1;
        // Positions passed to the callback count from the start of the data chunk, and a failed
        // seek reads as no bytes. The fact count is not consulted for MP3.
        FNumSamples = Mp3StreamSamples(FDataSize, [&in, dataStart](int64_t Pos, uint8_t *Buffer, int64_t Count) {
            return in.seek(dataStart + Pos) ? in.read(reinterpret_cast<char *>(Buffer), Count) : int64_t(0);
        });
    } else {
        FSamplesPerBlock = FFormat.ExtraWord();
        // For other codecs the fact chunk is the only source of the length, so a file without one
        // is refused by the test at the end.
        FNumSamples = factCount;
    }

    const int valid = FFormat.Extensible.wValidBitsPerSample;
    if (FExtensible && valid > 0 && valid < FBitsPerSample && FBitsPerSample <= 32) {
        // The spare low bits of each sample, as they lie in a top-aligned 32-bit word.
        const uint32_t spare = (1u << (FBitsPerSample - valid)) - 1;
        FValidBitsMask = ~(spare << (32 - 8 * PcmSampleBytes(FBitsPerSample)));
    }

    if (FNumSamples <= 0)
        return fail();
    return true;
}

bool TWavLoadRiffPCM::Open(const QString &FileName)
{
    if (!TWavLoadRiff::Open(FileName))
        return false;
    // Wider integer samples than 32 bits would be read as garbage.
    if (!IsFormat(WAVE_FORMAT_PCM, KSDATAFORMAT_SUBTYPE_PCM) || FBitsPerSample < 1 || FBitsPerSample > 32) {
        Close();
        FLastError = TWavError::Format;
        return false;
    }
    // The cache reads through a stream this loader owns, so it can be set up only after the base
    // Open and is of use only while the file stays open.
    FCache.Setup(FStream.get(), FDataOffset, TWavBlockCache::PcmCoding(FBitsPerSample), Channels(), FValidBitsMask);
    return true;
}

bool TWavLoadRiffFloat::Open(const QString &FileName)
{
    if (!TWavLoadRiff::Open(FileName))
        return false;
    FFloat = true;
    // 64-bit float data is not read.
    if (!IsFormat(WAVE_FORMAT_IEEE_FLOAT, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT) || FBitsPerSample != 32) {
        Close();
        FLastError = TWavError::Format;
        return false;
    }
    FCache.Setup(FStream.get(), FDataOffset, TSampleCoding::Float32, Channels());
    return true;
}

// ---------------------------------------------------------------- TMyCodecLoad

TMyCodecLoad::TMyCodecLoad(QObject *AOwner) : QObject(AOwner) {}

TMyCodecLoad::~TMyCodecLoad()
{
    Close();
}

void TMyCodecLoad::Close()
{
    if (FCodec) {
        if (FHeader.fdwStatus & COMPRESSIONSTREAMHEADER_STATUSF_PREPARED) {
            // DecodeChunk changes these lengths, but a header has to be unprepared with the
            // lengths it was prepared with. The buffers are released only after that.
            FHeader.cbSrcLength = uint32_t(FSourceBuffer.size());
            FHeader.cbDstLength = uint32_t(FDestBuffer.size());
            CompressionStreamUnprepareHeader(FCodec, &FHeader, 0);
        }
        CompressionStreamClose(FCodec, 0);
        FCodec = nullptr;
    }
    FHeader = COMPRESSIONSTREAMHEADER{};
    FSourceBuffer = {};
    FDestBuffer = {};
    FBuffer = {};
    FBufferCount = 0;
    FIndex.clear();
    FIndexValid = FIndexNext = 0;
}

bool TMyCodecLoad::Init(QIODevice *Stream, int64_t DataStart, const WAVEFORMATEX *Format)
{
    Close();
    FStream = Stream;
    FDataStart = DataStart;
    FSource.Assign(Format);
    const WAVEFORMATEX &src = FSource.Ex;
    // The target keeps the source's rate and channels and changes only the coding: 44100 Hz stereo
    // gives 4 bytes per frame and 176400 bytes per second.
    FTarget = WAVEFORMATEX{WAVE_FORMAT_PCM, src.nChannels, src.nSamplesPerSec,
                           src.nSamplesPerSec * uint32_t(src.nChannels) * 2, uint16_t(src.nChannels * 2), 16, 0};
    if (CompressionStreamOpen(&FCodec, nullptr, &src, &FTarget, 0) != COMPRESSION_OK) {
        FCodec = nullptr;
        return false;
    }
    HCOMPRESSIONDRIVERID driver = nullptr;
    if (acmDriverID(FCodec, &driver, 0) != COMPRESSION_OK) {
        Close();
        return false;
    }
    FDriverDetails = COMPRESSIONDRIVERDETAILS{};
    FDriverDetails.cbStruct = sizeof(FDriverDetails);
    // The driver and format details are only information for callers, so a failed query leaves an
    // empty record and does not stop Init.
    if (CompressionDriverDetails(driver, &FDriverDetails, 0) != COMPRESSION_OK)
        FDriverDetails = COMPRESSIONDRIVERDETAILS{};
    FFormatDetails = COMPRESSIONFORMATDETAILS{};
    FFormatDetails.cbStruct = sizeof(FFormatDetails);
    FFormatDetails.dwFormatTag = src.wFormatTag;
    FFormatDetails.pwfx = &FSource.Ex;
    FFormatDetails.cbwfx = uint32_t(FSource.Length());
    if (CompressionFormatDetails(nullptr, &FFormatDetails, COMPRESSION_FORMATDETAILSF_FORMAT) != COMPRESSION_OK)
        FFormatDetails = COMPRESSIONFORMATDETAILS{};

    // Source bytes for about 64 KiB of output.
    uint32_t srcBytes = 1, dstBytes = 0;
    for (;;) {
        const bool ok = CompressionStreamSize(FCodec, srcBytes, &dstBytes, COMPRESSION_STREAMSIZEF_SOURCE) == COMPRESSION_OK;
        if (ok && dstBytes >= 65536)
            break;
        // Doubles up to 1024, then grows in steps of 1024. The limit of 1000000 ends the search
        // for a codec that never reports enough output.
        srcBytes = srcBytes <= 1023 ? srcBytes * 2 : srcBytes + 1024;
        if (srcBytes > 1000000) {
            Close();
            return false;
        }
    }
    // Asks the reverse question, so that the source buffer fits the output buffer just chosen.
    if (CompressionStreamSize(FCodec, dstBytes, &srcBytes, COMPRESSION_STREAMSIZEF_DESTINATION) != COMPRESSION_OK) {
        Close();
        return false;
    }
    FSourceBuffer.assign(srcBytes, 0);
    FDestBuffer.assign(dstBytes, 0);
    FHeader = COMPRESSIONSTREAMHEADER{};
    FHeader.cbStruct = sizeof(FHeader);
    FHeader.pbSrc = FSourceBuffer.data();
    FHeader.cbSrcLength = srcBytes;
    FHeader.pbDst = FDestBuffer.data();
    FHeader.cbDstLength = dstBytes;
    if (CompressionStreamPrepareHeader(FCodec, &FHeader, 0) != COMPRESSION_OK) {
        Close();
        return false;
    }
    // The first conversion has to carry the start flag. An empty buffer makes the first ReadFrames
    // decode, and -1 stands for no pending seek.
    FStart = true;
    FSourcePos = FNextFrame = FChunkFirst = 0;
    FReadPtr = FBufferCount = 0;
    FSilent = false;
    FPendingSeek = -1;
    return true;
}

int64_t TMyCodecLoad::FramesIn(int64_t Bytes) const
{
    // The stream's block sizes: one source byte asks room for a whole block
    // of output, and that room takes one whole block of source.
    uint32_t outBlock = 0, inBlock = 0;
    if (!FCodec || Bytes <= 0 || CompressionStreamSize(FCodec, 1, &outBlock, COMPRESSION_STREAMSIZEF_SOURCE) != COMPRESSION_OK
        || CompressionStreamSize(FCodec, outBlock, &inBlock, COMPRESSION_STREAMSIZEF_DESTINATION) != COMPRESSION_OK || inBlock == 0)
        return 0;
    // Only whole blocks count. With 256-byte mono blocks that decode to 1010 bytes, or 505 frames,
    // 1000 source bytes give 3 * 505 = 1515.
    return Bytes / inBlock * (outBlock / (2 * std::max<int64_t>(1, FTarget.nChannels)));
}

int64_t TMyCodecLoad::ReadSource(int64_t Pos, uint8_t *Buffer, int64_t Len)
{
    // Pos counts from the start of the data. A failed seek or read comes back as 0, which
    // DecodeChunk takes as the end.
    if (!FStream || !FStream->seek(FDataStart + Pos))
        return 0;
    const int64_t n = FStream->read(reinterpret_cast<char *>(Buffer), Len);
    return n > 0 ? n : 0;
}

bool TMyCodecLoad::DecodeChunk(bool WithOutput, bool Record)
{
    if (!FCodec)
        return false;
    // Kept from before the loop, because the index has to name the place where this chunk's
    // reading began even if several reads are needed.
    const int64_t chunkPos = FSourcePos;
    uint32_t produced = 0;
    for (;;) {
        const int64_t n = ReadSource(FSourcePos, FSourceBuffer.data(), int64_t(FSourceBuffer.size()));
        if (n <= 0)
            break;
        FHeader.cbSrcLength = uint32_t(n);
        FHeader.cbDstLength = uint32_t(FDestBuffer.size());
        FHeader.cbSrcLengthUsed = FHeader.cbDstLengthUsed = 0;
        // Block alignment makes the codec convert whole blocks only; a remainder is read again
        // next time, as FSourcePos moves by the bytes used. The start flag goes with the first
        // conversion after a reset only.
        const uint32_t flags = COMPRESSION_STREAMCONVERTF_BLOCKALIGN | (FStart ? COMPRESSION_STREAMCONVERTF_START : 0);
        FStart = false;
        const bool ok = CompressionStreamConvert(FCodec, &FHeader, flags) == COMPRESSION_OK;
        if (ok) {
            produced = FHeader.cbDstLengthUsed;
            // If the codec reports no bytes used, the whole input is skipped, as the loop would
            // otherwise read the same bytes again.
            FSourcePos += FHeader.cbSrcLengthUsed ? FHeader.cbSrcLengthUsed : FHeader.cbSrcLength;
        } else {
            FSourcePos += n;
        }
        // A full read that converted without giving output is no end: the codec may need more
        // input first, so the loop goes on.
        if (produced > 0 || !ok || n < int64_t(FSourceBuffer.size()))
            break;
    }
    if (produced == 0) {
        // Nothing decodable here: a stretch of silence keeps the reader going.
        FBuffer.assign(1024, MakeStereo(0.0f, 0.0f));
        FBufferCount = 1024;
        FReadPtr = 0;
        // Silence moves neither FNextFrame nor the index, so chunk positions count decoded frames
        // only.
        FSilent = true;
        return false;
    }
    if (Record) {
        if (FIndexNext >= int(FIndex.size()))
            FIndex.resize(FIndex.size() + 256);
        // Decoding a known chunk again rewrites its own slot, while FIndexValid only grows.
        FIndex[FIndexNext++] = TChunk{chunkPos, FNextFrame};
        FIndexValid = std::max(FIndexValid, FIndexNext);
    }
    const int channels = FTarget.nChannels;
    // 65536 bytes of 16-bit stereo are 16384 frames.
    const int frames = int(produced / 2 / channels);
    if (WithOutput) {
        if (int(FBuffer.size()) < frames)
            FBuffer.resize(frames);
        PcmToStereo(FDestBuffer.data(), int(produced), 16, FBuffer.data(), channels);
        FBufferCount = frames;
    } else {
        // Without output the chunk is only measured; the codec's state, FNextFrame and the index
        // still advance.
        FBufferCount = 0;
    }
    FSilent = false;
    FChunkFirst = FNextFrame;
    FNextFrame += frames;
    FReadPtr = 0;
    return true;
}

void TMyCodecLoad::DecodeIndexed(int Index, bool WithOutput)
{
    // Source position, frame number and index slot have to be set together, because DecodeChunk
    // carries on from all three.
    FSourcePos = FIndex[Index].SourcePos;
    FNextFrame = FIndex[Index].FirstFrame;
    FIndexNext = Index;
    DecodeChunk(WithOutput, WithOutput);
}

void TMyCodecLoad::Seek(int64_t Frame)
{
    // With a seek already pending the buffer no longer stands for the current position, so it is
    // not searched.
    if (FPendingSeek < 0 && BufferReady()) {
        if (Frame == FChunkFirst + FReadPtr)
            return;
        if (Frame >= FChunkFirst && Frame < FChunkFirst + FBufferCount) {
            // In a chunk that starts at frame 16384, a seek to 20000 just sets the pointer to
            // 3616.
            FReadPtr = int(Frame - FChunkFirst);
            return;
        }
    }
    FPendingSeek = Frame;
}

void TMyCodecLoad::DoPendingSeek()
{
    const int64_t a = std::max<int64_t>(0, FPendingSeek);
    FPendingSeek = -1;
    // The start needs no index: everything is rewound, and ReadFrames decodes when it finds the
    // buffer empty.
    if (a == 0) {
        FSourcePos = FNextFrame = FChunkFirst = 0;
        FBufferCount = FReadPtr = 0;
        FIndexNext = 0;
        FStart = true;
        return;
    }
    // Find the chunk holding the target, indexing forward from what is known.
    if (FIndexValid > 0) {
        // Scanning resumes at the last known chunk, which is decoded again because its end is not
        // stored.
        FSourcePos = FIndex[FIndexValid - 1].SourcePos;
        FNextFrame = FIndex[FIndexValid - 1].FirstFrame;
        FIndexNext = FIndexValid - 1;
    } else {
        FSourcePos = FNextFrame = 0;
        FIndexNext = 0;
    }
    // Goes on until a chunk starts at or past the target, or until nothing more decodes.
    while ((FIndexValid == 0 || FIndex[FIndexValid - 1].FirstFrame < a) && DecodeChunk(false, true)) {
    }
    int i = 0;
    // Picks the last chunk starting at or before the target. With starts 0, 16384 and 32768, a
    // target of 20000 gives chunk 1.
    for (int k = FIndexValid - 1; k >= 0; --k) {
        if (FIndex[k].FirstFrame <= a) {
            i = k;
            break;
        }
    }
    // The scan left the codec's state at another place, so the next conversion starts afresh.
    FStart = true;
    FBufferCount = FReadPtr = 0;
    if (FIndexValid == 0) {
        DecodeChunk(true, true);
        return;
    }
    // Three chunks before settle a codec that carries state across blocks.
    for (int k = std::max(0, i - 3); k < i; ++k)
        DecodeIndexed(k, false);
    // For chunk 5, chunks 2 to 4 have now run without output; for chunk 1 only chunk 0 has.
    DecodeIndexed(i, true);
    // A target past the chunk's end puts the pointer at the end, and the next read then decodes
    // onward.
    if (BufferReady())
        FReadPtr = int(std::clamp<int64_t>(a - FChunkFirst, 0, FBufferCount));
    // DecodeIndexed has moved the slot on only if the chunk decoded; setting it here covers the
    // failed case too.
    FIndexNext = i + 1;
}

void TMyCodecLoad::ReadFrames(TStereoFrame *Frames, int Count)
{
    int done = 0;
    while (done < Count) {
        if (FPendingSeek >= 0)
            DoPendingSeek();
        if (FReadPtr >= FBufferCount)
            DecodeChunk(true, true);
        // Still empty after decoding, as happens without an open codec: the rest is filled with
        // silence, so the caller always gets Count frames and the loop ends.
        if (FBufferCount == 0) {
            std::fill(Frames + done, Frames + Count, MakeStereo(0.0f, 0.0f));
            return;
        }
        const int n = std::min(Count - done, FBufferCount - FReadPtr);
        std::copy(FBuffer.begin() + FReadPtr, FBuffer.begin() + FReadPtr + n, Frames + done);
        FReadPtr += n;
        done += n;
    }
}

void TMyCodecLoad::ReadFrame(TStereoFrame &Frame)
{
    ReadFrames(&Frame, 1);
}

// ---------------------------------------------------------------- TWavLoadRiffCodec

bool TWavLoadRiffCodec::Open(const QString &FileName)
{
    FPosition = 0;
    // The base Open begins with the virtual Close, which deletes the reader of a previous file
    // before a new one is made.
    if (!TWavLoadRiff::Open(FileName))
        return false;
    FReader = new TMyCodecLoad(this);
    if (!FReader->Init(FStream.get(), FDataOffset, &FFormat.Ex)) {
        Close();
        FLastError = TWavError::Unsupported;
        return false;
    }
    // A fact count beyond what the data decodes to (a recording cut off, or
    // damage) counts only the frames that are there. MP3 frames vary in size
    // (VBR), so the data's length says nothing of their number there.
    if (FFormat.Ex.wFormatTag != WAVE_FORMAT_MPEGLAYER3)
        FNumSamples = std::min(FNumSamples, FReader->FramesIn(FDataSize));
    if (FNumSamples <= 0) {
        Close();
        FLastError = TWavError::Format;
        return false;
    }
    // The decoder does all positioning from here on.
    FDataOffset = 0;
    // From here the loader describes the decoded PCM, not the coded data in the file.
    const WAVEFORMATEX &t = FReader->TargetFormat();
    FFrequency = int32_t(t.nSamplesPerSec);
    FStereo = t.nChannels > 1;
    FBitsPerSample = 16;
    FBlockAlign = t.nBlockAlign;
    return true;
}

void TWavLoadRiffCodec::Close()
{
    // The reader goes first because it holds a plain pointer to the stream that the base class
    // closes.
    delete FReader;
    FReader = nullptr;
    TWavLoadRiff::Close();
}

bool TWavLoadRiffCodec::GetDriverDetails(COMPRESSIONDRIVERDETAILS &Details) const
{
    if (!FReader)
        return false;
    // Without a reader the caller's record is left untouched; with one it may be an empty record,
    // if the query in Init failed.
    Details = FReader->DriverDetails();
    return true;
}

bool TWavLoadRiffCodec::GetFormatDetails(COMPRESSIONFORMATDETAILS &Details) const
{
    if (!FReader)
        return false;
    Details = FReader->FormatDetails();
    return true;
}
