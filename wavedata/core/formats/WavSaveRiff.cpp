/*
 * Writes WAV files as PCM, float or codec data. The base class builds a header with empty size
 * fields, writes it at Open, and at Close returns to the start to fill in the sizes. In between,
 * the subclasses buffer frames, convert them and write them in larger pieces through Flush.
 * FNumSamples counts the frames taken and is the basis of the sizes, so it must advance with the
 * samples. The codec writer adds an optional resampler, dither and a compression stream on the
 * way.
 */
#include "wavedata/core/formats/WavSaveRiff.h"

#include "platform/compression/WaveFormat.h"
#include "wavedata/core/dsp/WavResample.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Stores the low byte first, as RIFF wants, whatever the machine's own order: 0x1234 becomes 34 12
// in hex. The array must already reach to at + 1.
void put16(QByteArray &b, int at, uint16_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void put32(QByteArray &b, int at, uint32_t v)
{
    put16(b, at, uint16_t(v & 0xFFFF));
    put16(b, at + 2, uint16_t(v >> 16));
}

// RIFF size fields hold 32 bits; a larger file says "as much as fits".
uint32_t sizeField(int64_t v)
{
    // A negative length becomes 0, and 5,000,000,000 becomes 4,294,967,295.
    return uint32_t(std::clamp<int64_t>(v, 0, 0xFFFFFFFFLL));
}

} // namespace

// ---------------------------------------------------------------- TWavSaveRiff

QByteArray TWavSaveRiff::BuildHeader()
{
    return PcmHeader();
}

QByteArray TWavSaveRiff::PcmHeader()
{
    const int channels = FStereo ? 2 : 1;
    // Depths up to 16 bits get the plain header even when the extensible one is asked for.
    const bool extensible = FExtensible && FBitsPerSample > 16;
    // Chosen afresh for every file: a saver used before for an extensible
    // file must not carry that tag into a plain one.
    FFormatType = extensible ? TWavFileFormat::Extensible : FFloat ? TWavFileFormat::Float : TWavFileFormat::PCM;
    const int tag = FileFormatNumber(FFormatType);
    const int cbSize = extensible ? 22 : 0;
    // Length of the fmt chunk: 16 for plain PCM and float, 18 + 22 = 40 for extensible, 18 for
    // another tag.
    const int F = (tag == WAVE_FORMAT_PCM || tag == WAVE_FORMAT_IEEE_FLOAT) ? 16 : 18 + cbSize;

    // Twelve bytes of RIFF and WAVE, eight of fmt chunk head, the chunk itself and eight of data
    // chunk head: 44 bytes for plain PCM, 68 for extensible.
    QByteArray h(20 + F + 8, '\0');
    // The length is given because the text has zero bytes inside; they are the size field that
    // Close fills.
    std::memcpy(h.data(), "RIFF\0\0\0\0WAVEfmt ", 16);
    put32(h, 16, F);
    put16(h, 20, uint16_t(tag));
    put16(h, 22, uint16_t(channels));
    put32(h, 24, uint32_t(FFrequency));
    put32(h, 28, uint32_t(FFrequency) * uint32_t(FBlockAlign));
    put16(h, 32, uint16_t(FBlockAlign));
    // The bits field names the container; the extensible header adds the
    // depth as valid bits.
    put16(h, 34, uint16_t(8 * PcmSampleBytes(FBitsPerSample)));
    if (F >= 18)
        put16(h, 36, uint16_t(cbSize));
    if (extensible) {
        put16(h, 38, uint16_t(FBitsPerSample));
        // The speaker mask: front left alone for mono, front left and front right for stereo.
        put32(h, 40, channels == 1 ? 1 : 3);
        const TGuid &sub = FFloat ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
        std::memcpy(h.data() + 44, &sub, sizeof(TGuid));
    }
    std::memcpy(h.data() + 20 + F, "data", 4);
    // Tells Close that there is no fact chunk to fill.
    FFactAt = -1;
    return h;
}

QByteArray TWavSaveRiff::CompressedHeader(const uint8_t *Format, int FormatLength)
{
    const int F = FormatLength;
    // Offset of the sample count inside the fact chunk, behind its name and length. With a 50-byte
    // format the name is at 70, the length at 74, the count at 78, the data chunk at 82, and the
    // header ends at 90.
    FFactAt = 28 + F;
    QByteArray h(20 + F + 12 + 8, '\0');
    std::memcpy(h.data(), "RIFF\0\0\0\0WAVEfmt ", 16);
    put32(h, 16, F);
    std::memcpy(h.data() + 20, Format, F);
    std::memcpy(h.data() + 20 + F, "fact", 4);
    put32(h, 24 + F, 4);
    std::memcpy(h.data() + 32 + F, "data", 4);
    return h;
}

int64_t TWavSaveRiff::DataBytes() const
{
    // The division comes first, so a block not yet complete does not count: 2100 samples at 1000
    // per 512-byte block give 1024 bytes. Zero samples per block would divide by zero, hence the
    // test.
    return FSamplesPerBlock > 0 ? FNumSamples / FSamplesPerBlock * FBlockAlign : 0;
}

bool TWavSaveRiff::Open(const QString &FileName)
{
    if (IsOpen())
        Close();
    FNumSamples = 0;
    FLastError = TWavError::None;
    // Built before the file is created, so a format without a header leaves no file behind.
    const QByteArray header = BuildHeader();
    if (header.isEmpty()) {
        FLastError = TWavError::Unsupported;
        return false;
    }
    if (!CreateOutputFile(FileName))
        return false;
    // Kept for Close, which fills in the sizes and writes the same bytes again.
    FHeader = header;
    if (WriteBuffer(FHeader.constData(), FHeader.size()) != FHeader.size()) {
        Close();
        FLastError = TWavError::Write;
        return false;
    }
    return true;
}

void TWavSaveRiff::Close()
{
    if (IsOpen()) {
        bool ok = Flush();
        // Called before the "&& ok", so the buffer is flushed even when Flush failed.
        ok = FlushBuffer() && ok;
        // After a failed write (a full disk) the header tells the whole
        // blocks the file holds, not the samples it was given.
        int64_t data = DataBytes();
        int64_t samples = FNumSamples;
        // The bytes that really lie behind the header, against those the sample count promises.
        const int64_t held = GetBytePosition() - FHeader.size();
        if (held < data && FBlockAlign > 0) {
            // Rounds down to whole blocks. With 4-byte blocks of one sample and 1001 bytes held,
            // the header tells 1000 bytes and 250 samples.
            data = std::max<int64_t>(held, 0) / FBlockAlign * FBlockAlign;
            samples = data / FBlockAlign * FSamplesPerBlock;
        }
        // RIFF sizes leave out the first eight bytes, and the data size is the header's last four,
        // so H serves both. In a 44-byte header H is 36: the RIFF size is data + 36 and the data
        // size goes to offset 40.
        const int H = FHeader.size() - 8;
        put32(FHeader, 4, sizeField(data + H));
        if (FFactAt >= 0)
            put32(FHeader, FFactAt, sizeField(samples));
        put32(FHeader, H + 4, sizeField(data));
        ok = SeekTo(0) && ok;
        // The header has kept its length, so writing it again does not touch the audio behind it.
        ok = WriteBuffer(FHeader.constData(), FHeader.size()) == FHeader.size() && ok;
        if (!ok)
            FLastError = TWavError::Write;
        CloseOutputFile();
    }
    TWavSave::Close();
}

// ---------------------------------------------------------------- TWavSaveRiffPcm

TWavSaveRiffPcm::TWavSaveRiffPcm(QObject *AOwner) : TWavSaveRiff(AOwner), FBuffer(BufferBytes) {}

bool TWavSaveRiffPcm::Open(const QString &FileName)
{
    Close(); // a file still open is finished with its own format
    // Tested before the block size is derived and before a file exists.
    if (FBitsPerSample < 1 || FBitsPerSample > 32) {
        FLastError = TWavError::Unsupported;
        return false;
    }
    FBlockAlign = PcmSampleBytes(FBitsPerSample) * (FStereo ? 2 : 1);
    // One frame is one block here, so DataBytes comes to frames times FBlockAlign.
    FSamplesPerBlock = 1;
    FFill = 0;
    return TWavSaveRiff::Open(FileName);
}

bool TWavSaveRiffPcm::WriteSamples(const TStereoFrame *Frames, int Count)
{
    if (!IsOpen())
        return false;
    int done = 0;
    while (done < Count) {
        // Counts whole frames; when the frame size does not divide the buffer, a few bytes at its
        // end stay unused.
        const int n = std::min((BufferBytes - FFill) / FBlockAlign, Count - done);
        FramesToPcm(Frames + done, n, FBitsPerSample, FStereo, FBuffer.data() + FFill);
        FFill += n * FBlockAlign;
        done += n;
        // Counted before the write is known to succeed. After a failed write the count runs ahead
        // of the file, which the base Close corrects from the file position.
        FNumSamples += n;
        // Flushing once another frame would not fit guarantees that the next turn takes at least
        // one, so the loop cannot stall.
        if (FFill + FBlockAlign > BufferBytes && !Flush())
            return false;
    }
    return true;
}

bool TWavSaveRiffPcm::Flush()
{
    if (FFill == 0)
        return true;
    const bool ok = WriteBuffer(FBuffer.data(), FFill) == FFill;
    // Emptied after a failure too, so those bytes are dropped and not tried again.
    FFill = 0;
    return ok;
}

// ---------------------------------------------------------------- TWavSaveRiffFloat

TWavSaveRiffFloat::TWavSaveRiffFloat(QObject *AOwner) : TWavSaveRiff(AOwner)
{
    // At 32 bits the depth test in PcmHeader passes, so FExtensible decides between the extensible
    // and the plain float tag.
    FBitsPerSample = 32;
    FFloat = true;
    FFormatType = TWavFileFormat::Float;
    FBlockAlign = 4;
}

void TWavSaveRiffFloat::SetStereo(bool Value)
{
    if (!FormatWritable())
        return;
    FStereo = Value;
    FBlockAlign = Value ? 8 : 4;
}

bool TWavSaveRiffFloat::Open(const QString &FileName)
{
    Close();
    // Set again from FStereo, so the header agrees with the channel count in force at this moment.
    FBlockAlign = FStereo ? 8 : 4;
    FSamplesPerBlock = 1;
    if (!TWavSaveRiff::Open(FileName))
        return false;
    // Filled after the base has opened the file; WriteSamples takes an empty buffer as not ready.
    FBuffer.assign(BufferFloats, 0.0f);
    FFill = 0;
    return true;
}

void TWavSaveRiffFloat::Close()
{
    // The base goes first because it calls Flush, which still needs the buffer and its fill.
    TWavSaveRiff::Close();
    FBuffer = {};
    FFill = 0;
}

bool TWavSaveRiffFloat::WriteSamples(const TStereoFrame *Frames, int Count)
{
    if (!IsOpen() || FBuffer.empty())
        return false;
    const int per = FStereo ? 2 : 1;
    int done = 0;
    while (done < Count) {
        const int n = std::min((BufferFloats - FFill) / per, Count - done);
        float *out = FBuffer.data() + FFill;
        // The copy relies on a frame being just its two floats, left then right, which is also
        // their order in the file. Mono takes the left channel alone.
        if (FStereo)
            std::memcpy(out, Frames + done, size_t(n) * sizeof(TStereoFrame));
        else
            for (int i = 0; i < n; ++i)
                out[i] = Frames[done + i].Left;
        FFill += n * per;
        done += n;
        FNumSamples += n;
        if (FFill + per > BufferFloats && !Flush())
            return false;
    }
    return true;
}

bool TWavSaveRiffFloat::Flush()
{
    if (FFill == 0)
        return true;
    const int64_t bytes = int64_t(FFill) * 4;
    const bool ok = WriteBuffer(FBuffer.data(), bytes) == bytes;
    FFill = 0;
    return ok;
}

// ---------------------------------------------------------------- TWavSaveRiffCodec

TWavSaveRiffCodec::TWavSaveRiffCodec(QObject *AOwner) : TWavSaveRiff(AOwner)
{
    // Without a target format SetCodecFormat leaves the rate and the format tag alone, so both are
    // set below.
    SetCodecFormat(44100, nullptr);
    FFrequency = 44100;
    FFormatType = FileFormatFromNumber(WAVE_FORMAT_ADPCM);
}

TWavSaveRiffCodec::~TWavSaveRiffCodec()
{
    TWavSaveRiffCodec::Close();
}

void TWavSaveRiffCodec::SetCodecFormat(int SourceRate, const WAVEFORMATEX *Format)
{
    // Ignored while a file is open, as the running stream and the header already written depend on
    // these formats.
    if (IsOpen())
        return;
    FSourceRate = SourceRate;
    FTarget.Assign(Format);
    int channels = 2;
    if (Format) {
        FFrequency = int32_t(Format->nSamplesPerSec);
        FFormatType = FileFormatFromNumber(Format->wFormatTag);
        channels = Format->nChannels;
    }
    // The codec is fed 16-bit PCM: at 44100 Hz stereo that is 4 bytes a frame and 176,400 bytes a
    // second. SetUpStream replaces the channels and the rate with the target's.
    FSourceFormat = WAVEFORMATEX{WAVE_FORMAT_PCM, uint16_t(channels), uint32_t(SourceRate),
                                 uint32_t(SourceRate) * uint32_t(channels) * 2, uint16_t(channels * 2), 16, 0};
}

// Prepares the way from 16-bit PCM to the target format. The codec changes the coding and not the
// rate, which is left to the resampler in front of it. A false return can leave the members half
// set up; Open then calls ReleaseStream.
bool TWavSaveRiffCodec::SetUpStream()
{
    const int channels = FTarget.Ex.nChannels;
    if (channels < 1 || FTarget.Ex.nSamplesPerSec == 0)
        return false;
    FSourceFormat.nChannels = uint16_t(channels);
    FSourceFormat.nBlockAlign = uint16_t(channels * 2);
    const int targetRate = int(FTarget.Ex.nSamplesPerSec);
    if (FSourceRate != targetRate) {
        FResample = std::make_unique<TWavResample>();
        FResample->Stereo = channels > 1;
        FResample->InFrequency = FSourceRate;
        FResample->OutFrequency = targetRate;
        FResample->Init();
        // The converter's delay in frames, which ResamplePiece cuts from the start of its output.
        FSkip = FResample->Lag();
    }
    FSourceFormat.nSamplesPerSec = uint32_t(targetRate);
    FSourceFormat.nAvgBytesPerSec = uint32_t(targetRate) * FSourceFormat.nBlockAlign;

    if (CompressionStreamOpen(&FCodec, nullptr, &FSourceFormat, &FTarget.Ex, COMPRESSION_STREAMOPENF_NONREALTIME) != COMPRESSION_OK) {
        FCodec = nullptr;
        return false;
    }
    // Looks for the smallest power of two of source bytes that yields output. A codec that needs
    // 1024 bytes is settled at 1024; after 65,536 without an answer the search gives up.
    uint32_t srcBytes = 1, dstBytes = 0;
    while (CompressionStreamSize(FCodec, srcBytes, &dstBytes, COMPRESSION_STREAMSIZEF_SOURCE) != COMPRESSION_OK || dstBytes == 0) {
        srcBytes *= 2;
        if (srcBytes >= 100000)
            return false;
    }
    // Asks the other way round how much source fills that output, so that the two buffers match.
    if (CompressionStreamSize(FCodec, dstBytes, &srcBytes, COMPRESSION_STREAMSIZEF_DESTINATION) != COMPRESSION_OK)
        return false;
    // Cuts to whole frames, so a buffer never ends between two channels: 1026 bytes of 4-byte
    // frames become 1024.
    srcBytes -= srcBytes % FSourceFormat.nBlockAlign;
    if (srcBytes == 0)
        return false;
    FSource.assign(srcBytes / 2, 0);
    FDest.assign(dstBytes, 0);
    FHeaderCodec = COMPRESSIONSTREAMHEADER{};
    FHeaderCodec.cbStruct = sizeof(FHeaderCodec);
    // The header keeps raw pointers into both vectors, so neither may be resized until
    // ReleaseStream has unprepared it.
    FHeaderCodec.pbSrc = reinterpret_cast<uint8_t *>(FSource.data());
    FHeaderCodec.cbSrcLength = srcBytes;
    FHeaderCodec.pbDst = FDest.data();
    FHeaderCodec.cbDstLength = dstBytes;
    if (CompressionStreamPrepareHeader(FCodec, &FHeaderCodec, 0) != COMPRESSION_OK)
        return false;
    FFill = 0;
    FStart = true;
    FEncodedBytes = 0;
    FSourceFrames = 0;
    return true;
}

void TWavSaveRiffCodec::ReleaseStream()
{
    if (FCodec) {
        if (FHeaderCodec.fdwStatus & COMPRESSIONSTREAMHEADER_STATUSF_PREPARED) {
            // Encode left the length of its last call here, so the full lengths given at
            // preparation are put back before unpreparing.
            FHeaderCodec.cbSrcLength = uint32_t(FSource.size() * 2);
            FHeaderCodec.cbDstLength = uint32_t(FDest.size());
            CompressionStreamUnprepareHeader(FCodec, &FHeaderCodec, 0);
        }
        CompressionStreamClose(FCodec, 0);
        FCodec = nullptr;
    }
    FHeaderCodec = COMPRESSIONSTREAMHEADER{};
    FResample.reset();
    FSource = {};
    FDest = {};
    FResampled = {};
    FMono = {};
    FFill = 0;
}

QByteArray TWavSaveRiffCodec::BuildHeader()
{
    // The target format goes into the file as it stands, with whatever extra bytes the codec's
    // format carries.
    return CompressedHeader(FTarget.Bytes, FTarget.Length());
}

bool TWavSaveRiffCodec::Open(const QString &FileName)
{
    Close();
    FLastError = TWavError::None;
    FBitsPerSample = 16;
    FStereo = FTarget.Ex.nChannels > 1;
    FBlockAlign = FStereo ? 4 : 2;
    FSamplesPerBlock = 1;
    // The codec is tried before a file is created, so a refused format leaves none behind.
    if (!SetUpStream()) {
        ReleaseStream();
        FLastError = TWavError::Unsupported;
        return false;
    }
    FFrequency = int32_t(FTarget.Ex.nSamplesPerSec);
    if (!TWavSaveRiff::Open(FileName)) {
        ReleaseStream();
        return false;
    }
    return true;
}

void TWavSaveRiffCodec::Close()
{
    if (IsOpen()) {
        // The converter still holds its delay: silence pushes it out, so the
        // file has the length the two rates promise.
        if (FResample && !FlushResampler())
            FLastError = TWavError::Write;
        // The last partial block is completed with silence; the fact chunk
        // keeps the true length.
        if (!Encode(true))
            FLastError = TWavError::Write;
        // The stream has to outlive this call: the base calls Flush, and Encode without a codec
        // answers false, which would be recorded as a write error.
        TWavSaveRiff::Close();
        ReleaseStream();
    } else {
        TWavSaveRiff::Close();
    }
}

bool TWavSaveRiffCodec::Append(float Value)
{
    int v = FloatToSmallInt(Value);
    // Dither hides the quantisation pattern from the coder; plain PCM needs none.
    if (FTarget.Ex.wFormatTag != WAVE_FORMAT_PCM && v >= -32766 && v <= 32766)
        v += int(FDither() % 3) - 1;
    // The store is unchecked: FSource must have a free place on entry, and encoding as soon as it
    // is full is what makes one for the next value. The limits on the dither above keep a step of
    // one inside 16 bits.
    FSource[FFill++] = int16_t(v);
    return FFill < int(FSource.size()) || Encode(false);
}

bool TWavSaveRiffCodec::Encode(bool Pad)
{
    if (!FCodec) {
        FFill = 0;
        return false;
    }
    // The last call also lets a codec that holds samples back give them out.
    if (FFill == 0 && !Pad)
        return true;
    // Fills the rest of the source buffer with silence, dithered as in Append, so the codec gets a
    // full buffer. With nothing waiting no silence is added, but the closing call is still made.
    if (Pad && FFill > 0) {
        while (FFill < int(FSource.size())) {
            int v = 0;
            if (FTarget.Ex.wFormatTag != WAVE_FORMAT_PCM)
                v = int(FDither() % 3) - 1;
            FSource[FFill++] = int16_t(v);
        }
    }
    // FFill counts 16-bit values, the codec counts bytes.
    FHeaderCodec.cbSrcLength = uint32_t(FFill) * 2;
    FHeaderCodec.cbDstLength = uint32_t(FDest.size());
    // The first conversion carries the start flag and the padded one the end flag; a short file
    // can have both in one call.
    const uint32_t flags = (FStart ? COMPRESSION_STREAMCONVERTF_START : 0) | (Pad ? COMPRESSION_STREAMCONVERTF_END : 0);
    const CompressionResult result = CompressionStreamConvert(FCodec, &FHeaderCodec, flags);
    FStart = false;
    if (result != COMPRESSION_OK) {
        // After a failed conversion the waiting samples are dropped.
        FFill = 0;
        return false;
    }
    const int64_t produced = FHeaderCodec.cbDstLengthUsed;
    const bool written = WriteBuffer(FDest.data(), produced) == produced;
    FEncodedBytes += produced;
    const int used = int(FHeaderCodec.cbSrcLengthUsed / 2);
    // The codec may take less than it was offered, so the rest moves to the front for the next
    // call. Of 1000 values with 1600 bytes used, 800 are done and 200 stay.
    std::copy(FSource.begin() + used, FSource.begin() + FFill, FSource.begin());
    FFill -= used;
    return written;
}

bool TWavSaveRiffCodec::Flush()
{
    // No padding in mid-file: silence put in here would be heard between the samples.
    return Encode(false);
}

bool TWavSaveRiffCodec::FlushResampler()
{
    // The length the source has at the target rate: 10,000 frames from 44100 to 22050 Hz make
    // 5000. FNumSamples counts frames after the resampler, so the two can be compared.
    const int64_t expected =
        std::llrint(double(FSourceFrames) * FResample->OutFrequency / double(std::max(1, FResample->InFrequency)));
    const std::vector<TStereoFrame> silence(256);
    // Each piece yields output, so the delay is out after a few of them.
    for (int pieces = 0; FNumSamples < expected; ++pieces)
        if (pieces > 1000 || !ResamplePiece(silence.data(), int(silence.size()), expected))
            return false;
    return true;
}

// Resamples one piece and appends the result until FNumSamples reaches Limit. Closing uses the
// limit to cut the silence off at the expected length.
bool TWavSaveRiffCodec::ResamplePiece(const TStereoFrame *Frames, int Count, int64_t Limit)
{
    const bool stereo = FStereo;
    // The output expected for this piece plus 64 frames of margin: 4096 frames from 44100 to 48000
    // Hz give 4458 + 64 = 4522.
    const size_t room = size_t(int64_t(Count) * FResample->OutFrequency / std::max(1, FResample->InFrequency) + 64);
    if (FResampled.size() < room)
        FResampled.resize(room);
    int out;
    if (stereo) {
        out = FResample->ResampleStereo(Frames, FResampled.data(), Count);
    } else {
        FMono.resize(size_t(Count));
        for (int i = 0; i < Count; ++i)
            FMono[size_t(i)] = (Frames[i].Left + Frames[i].Right) * 0.5f;
        // Mono output borrows the stereo buffer as plain floats; a frame has room for two, so it
        // is more than large enough.
        out = FResample->ResampleMono(FMono.data(), reinterpret_cast<float *>(FResampled.data()), Count);
    }
    const float *mono = reinterpret_cast<const float *>(FResampled.data());
    // The converter's first Lag() frames are its lead-in: the file starts in
    // step with the frames written, and the flush at Close gives the end.
    const int drop = std::min(FSkip, out);
    // The lead-in can span several pieces: with 100 frames to skip and 60 in the first output, all
    // 60 go and 40 remain for the next.
    FSkip -= drop;
    for (int i = drop; i < out && FNumSamples < Limit; ++i) {
        const bool ok = stereo ? Append(FResampled[size_t(i)].Left) && Append(FResampled[size_t(i)].Right)
                               : Append(mono[i]);
        if (!ok)
            return false;
        ++FNumSamples;
    }
    return true;
}

bool TWavSaveRiffCodec::WriteSamples(const TStereoFrame *Frames, int Count)
{
    if (!IsOpen() || !FCodec)
        return false;
    const bool stereo = FStereo;
    if (!FResample) {
        for (int i = 0; i < Count; ++i) {
            const TStereoFrame &f = Frames[i];
            // A mono target gets the mean of both channels, as on the way through the resampler.
            const bool ok = stereo ? Append(f.Left) && Append(f.Right) : Append((f.Left + f.Right) * 0.5f);
            if (!ok)
                return false;
            ++FNumSamples;
        }
        return true;
    }
    // Through the resampler in pieces, so its output buffer stays small.
    constexpr int Piece = 4096;
    for (int done = 0; done < Count;) {
        // 10,000 frames go through as 4096, 4096 and 1808.
        const int n = std::min(Piece, Count - done);
        if (!ResamplePiece(Frames + done, n, INT64_MAX))
            return false;
        // Counts source frames, from which FlushResampler works out the final length. The silence
        // fed at the end bypasses this line and so does not lengthen the file.
        FSourceFrames += n;
        done += n;
    }
    return true;
}
