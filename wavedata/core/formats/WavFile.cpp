/*
 * Converts float frames to integer PCM and carries the open file, format fields and buffered
 * output that wave readers and writers build on. A loader opens an unbuffered read-only stream and
 * addresses its samples relative to the data offset. A saver accepts format changes only until its
 * file is created; bytes then gather in one buffer that goes out at an explicit offset.
 * CloseOutputFile must run before the base Close, which releases the stream without flushing.
 */
#include "wavedata/core/formats/WavFile.h"

#include <QFile>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// One sample of Bits significant bits, rounded, at the top of a Bytes-wide
// little-endian container (one byte: unsigned).
void putQuantised(uint8_t *p, int Bytes, int Bits, float x)
{
    // With 12 bits in two bytes, 0.5 becomes 0.5 * 2048 = 1024, and the shift by 16 - 12 = 4
    // stores 0x4000, low byte first.
    const double full = std::ldexp(1.0, Bits - 1);
    double y = x * full;
    // Written as a negated comparison so that NaN lands here too and becomes silence; it would
    // otherwise reach lrint, whose result is then unspecified.
    if (!(y >= -full))
        y = (y != y) ? 0.0 : -full;
    else if (y > full - 1)
        y = full - 1;
    // The shift is done unsigned, which keeps it well defined for negative samples.
    uint32_t v = uint32_t(int32_t(std::lrint(y))) << (8 * Bytes - Bits);
    if (Bytes == 1)
        v += 128;
    for (int i = 0; i < Bytes; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

} // namespace

int FramesToPcm(const TStereoFrame *Frames, int Count, int BitsPerSample, bool Stereo, uint8_t *Dest)
{
    const int bytes = PcmSampleBytes(BitsPerSample);
    const int channels = Stereo ? 2 : 1;
    if (Count < 1 || BitsPerSample < 1 || BitsPerSample > 32)
        return 0;
    // Depths that fill their container (8, 16, 24, 32) go to the shared converter; only depths
    // such as 12 or 20 need the loop below.
    if (BitsPerSample == 8 * bytes)
        return StereoToPcm(Frames, Count, Count * bytes * channels, Dest, channels, BitsPerSample);
    uint8_t *p = Dest;
    for (int i = 0; i < Count; ++i) {
        putQuantised(p, bytes, BitsPerSample, Frames[i].Left);
        p += bytes;
        if (Stereo) {
            putQuantised(p, bytes, BitsPerSample, Frames[i].Right);
            p += bytes;
        }
    }
    return int(p - Dest);
}

// ---------------------------------------------------------------- TWavBase

TWavBase::TWavBase(QObject *AOwner) : QObject(AOwner) {}

TWavBase::~TWavBase()
{
    // The qualified call names the version that runs here, since the subclass parts are already
    // destroyed.
    TWavBase::Close();
}

bool TWavBase::FormatWritable() const
{
    // Loaders never set FWriter, so for them, and for a saver with an open file, the setters do
    // nothing and report nothing.
    return FWriter && !FStream;
}

void TWavBase::SetExtensible(bool Value)
{
    if (FormatWritable())
        FExtensible = Value;
}

void TWavBase::SetFloat(bool Value)
{
    if (FormatWritable())
        FFloat = Value;
}

void TWavBase::SetFormatType(TWavFileFormat Value)
{
    if (FormatWritable())
        FFormatType = Value;
}

void TWavBase::SetFrequency(int32_t Value)
{
    if (FormatWritable())
        FFrequency = Value;
}

void TWavBase::SetStereo(bool Value)
{
    if (FormatWritable())
        FStereo = Value;
}

void TWavBase::SetBitsPerSample(int32_t Value)
{
    if (FormatWritable())
        FBitsPerSample = Value;
}

void TWavBase::SetBlockAlign(int32_t Value)
{
    if (FormatWritable())
        FBlockAlign = Value;
}

void TWavBase::SetSamplesPerBlock(int32_t Value)
{
    if (FormatWritable())
        FSamplesPerBlock = Value;
}

void TWavBase::Close()
{
    if (FStream) {
        FStream->close();
        FStream.reset();
    }
    FFileName.clear();
}

bool TWavBase::OpenInputFile(const QString &FileName)
{
    FLastError = TWavError::None;
    // Set before the open, so the name stays readable after a failure until Close clears it.
    FFileName = FileName;
    auto file = std::make_unique<QFile>(FileName);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        FLastError = TWavError::FileOpen;
        return false;
    }
    FStream = std::move(file);
    return true;
}

// ---------------------------------------------------------------- TWavLoad

int64_t TWavLoad::GetFileSize()
{
    // Zero means not read yet, so an empty file is simply asked again on each call.
    if (FFileSize == 0 && FStream)
        FFileSize = FStream->size();
    return FFileSize;
}

void TWavLoad::Close()
{
    // The cached size belongs to the file just released.
    FFileSize = 0;
    TWavBase::Close();
}

bool TWavLoad::RejectFormat()
{
    // Virtual, so a subclass releases its own resources as well; the false result lets Open return
    // this call directly.
    Close();
    FLastError = TWavError::Format;
    return false;
}

void TWavLoad::SeekData(int64_t Offset)
{
    if (FStream)
        FStream->seek(FDataOffset + Offset);
}

int64_t TWavLoad::GetDataPosition()
{
    return FStream ? FStream->pos() - FDataOffset : 0;
}

int64_t TWavLoad::ReadData(void *Buffer, int64_t Size)
{
    if (!FStream || FBlockAlign < 1)
        return 0;
    // Rounds down to whole blocks: Size 1000 with a block of 6 asks for 996 bytes.
    const int64_t want = Size / FBlockAlign * FBlockAlign;
    if (want <= 0)
        return 0;
    const int64_t got = FStream->read(static_cast<char *>(Buffer), want);
    return got > 0 ? got : 0;
}

// ---------------------------------------------------------------- TWavSave

TWavSave::TWavSave(QObject *AOwner) : TWavBase(AOwner), FBuffer(new uint8_t[WriteBufferSize])
{
    FWriter = true;
    FFormatType = TWavFileFormat::PCM;
}

TWavSave::~TWavSave()
{
    // Only this class's WriteTailTag can run from here, so a subclass with a tail tag has to close
    // the file in its own destructor.
    CloseOutputFile();
}

void TWavSave::SetWriteCache(bool Value)
{
    // The choice is read only when the file is created, so it is fixed while one is open.
    if (!FStream)
        FWindowsWriteCache = Value;
}

bool TWavSave::IsOpen() const
{
    return FStream != nullptr;
}

bool TWavSave::CreateOutputFile(const QString &FileName)
{
    if (FStream)
        CloseOutputFile();
    FLastError = TWavError::None;
    FSystemError = 0;
    int flags = O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC;
    if (!FWindowsWriteCache)
        flags |= O_DSYNC; // write-through: what is written survives a crash
    const QByteArray path = QFile::encodeName(FileName);
    const int fd = ::open(path.constData(), flags, 0666);
    if (fd < 0) {
        // Taken at once, before another call can overwrite errno.
        FSystemError = errno;
        FLastError = TWavError::FileCreate;
        return false;
    }
    auto file = std::make_unique<QFile>();
    // AutoCloseHandle passes the descriptor to the QFile; if this open fails it is still ours to
    // close.
    if (!file->open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        FLastError = TWavError::FileCreate;
        return false;
    }
    FStream = std::move(file);
    FFileName = FileName;
    FBufferStart = 0;
    FBufferCount = 0;
    // The buffer counters are reset first because the tag may already write through them. On
    // failure the created file stays on disk.
    if (!WriteHeadTag()) {
        FStream.reset();
        FLastError = TWavError::Write;
        return false;
    }
    return true;
}

void TWavSave::CloseOutputFile()
{
    if (!FStream)
        return;
    // The tail tag goes first, as whatever it buffers must still be flushed. Flush is not called
    // here, so samples held by a format class must be handed over earlier.
    if (!WriteTailTag() || !FlushBuffer())
        FLastError = TWavError::Write;
    FStream->close();
    FStream.reset();
}

int64_t TWavSave::WriteAt(int64_t Offset, const void *Data, int64_t Len)
{
    // Written by the system calls themselves, so that a failure keeps its
    // reason (a full disk, a file too large) for the message.
    const int fd = FStream->handle();
    const char *bytes = static_cast<const char *>(Data);
    int64_t done = 0;
    while (done < Len) {
        // pwrite leaves the descriptor's own position alone, so FBufferStart alone decides where
        // bytes land. It may take only part: after 60 of 100 bytes, the next turn writes 40 at
        // Offset + 60.
        const ssize_t n = ::pwrite(fd, bytes + done, size_t(Len - done), off_t(Offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno; it is reported as a full disk and ends the
            // loop, which could otherwise spin forever.
            FSystemError = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    return done;
}

bool TWavSave::FlushBuffer()
{
    if (!FStream)
        return false;
    bool ok = true;
    if (FBufferCount > 0) {
        // The position moves by what the file took, so that it tells where
        // the written bytes end even after a failed write.
        const int64_t written = WriteAt(FBufferStart, FBuffer.get(), FBufferCount);
        ok = written == FBufferCount;
        FBufferStart += written;
    }
    // Emptied even after a failure, dropping the rest: with start 1000 and 500 buffered, a write
    // that takes 200 leaves position 1200.
    FBufferCount = 0;
    if (!ok)
        FLastError = TWavError::Write;
    return ok;
}

bool TWavSave::SeekTo(int64_t Offset)
{
    // Buffered bytes belong at the old offset, so they must leave before the start moves.
    // Afterwards GetFileSize follows the new offset, not the file's length.
    const bool ok = FlushBuffer();
    FBufferStart = Offset;
    return ok;
}

int64_t TWavSave::WriteBuffer(const void *Data, int64_t Len)
{
    if (!FStream || Len < 0)
        return 0;
    if (Len <= WriteBufferSize) {
        // With 262,000 bytes held, 200 more would exceed 262,144, so the old bytes go out first
        // and the 200 start a new buffer. An exactly full buffer waits for the next call.
        if (FBufferCount + Len > WriteBufferSize && !FlushBuffer())
            return 0;
        std::memcpy(FBuffer.get() + FBufferCount, Data, static_cast<size_t>(Len));
        FBufferCount += Len;
        return Len;
    }
    // Earlier bytes go out first, which keeps the order and brings FBufferStart to where this
    // block begins.
    if (!FlushBuffer())
        return 0;
    const int64_t written = WriteAt(FBufferStart, Data, Len);
    FBufferStart += written;
    if (written != Len) {
        FLastError = TWavError::Write;
        return 0;
    }
    return Len;
}
