#pragma once
// Roots of every wave file reader and writer. TWavBase holds the format and
// the open file; TWavLoad delivers and TWavSave takes stereo float frames, so
// the store, the players and the save paths never see a file format.
//
// Results, not exceptions: Open answers with a Boolean, every write reports
// success, nothing here shows a message. LastError says why the last Open or
// write failed, for callers that tell the user.
//
// Positions are frames for a loader and bytes for a saver. File offsets and
// sizes are 64-bit throughout.
//
// A class that overrides Close must call it from its own destructor as well:
// C++ destructors do not dispatch to the subclass.

#include "devices/core/WavType.h"
#include "foundation/core/config/WavFileKind.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class QFile;

enum class TWavError {
    None,
    FileOpen,     // the file could not be opened for reading
    FileCreate,   // the output file could not be created
    Write,        // a write to the output file failed
    Format,       // the content is not what this class reads, or is damaged
    Unsupported,  // the format is one this class cannot read or write
    RateTooHigh,  // the sample rate does not fit the file's rate field
    Read,         // the source could not deliver the audio asked for
};

// Bytes per integer sample in a file: up to 8 bits in one, up to 16 in two,
// up to 24 in three, else four.
inline int PcmSampleBytes(int BitsPerSample)
{
    return BitsPerSample <= 8 ? 1 : BitsPerSample <= 16 ? 2 : BitsPerSample <= 24 ? 3 : 4;
}

// Frames to interleaved integer PCM of BitsPerSample (1..32) in containers of
// PcmSampleBytes, one or two channels (mono takes the left value). A depth
// below its container is rounded to that depth and stored at the container's
// top. Returns the bytes written.
int FramesToPcm(const TStereoFrame *Frames, int Count, int BitsPerSample, bool Stereo, uint8_t *Dest);

class TWavBase : public QObject {
public:
    explicit TWavBase(QObject *AOwner = nullptr);
    ~TWavBase() override;

    const QString &FileName() const { return FFileName; }
    int64_t FileSize() { return GetFileSize(); }
    bool Extensible() const { return FExtensible; }
    bool Float() const { return FFloat; }
    // The format number of the file's header (a RIFF file's format tag).
    TWavFileFormat FormatType() const { return FFormatType; }
    int32_t Frequency() const { return FFrequency; }
    bool Stereo() const { return FStereo; }
    int32_t BitsPerSample() const { return FBitsPerSample; }
    int32_t BlockAlign() const { return FBlockAlign; }
    int32_t SamplesPerBlock() const { return FSamplesPerBlock; }
    int64_t NumSamples() const { return FNumSamples; }
    int64_t Position() { return GetPosition(); }
    TWavError LastError() const { return FLastError; }
    // The system's error number (errno) of the failed create or write that
    // set LastError; 0 when the failure had none (a format, a library).
    int LastSystemError() const { return FSystemError; }
    bool IsWriter() const { return FWriter; }

    // Format setters take effect only on a saver without an open file; loaders
    // set the fields themselves in Open.
    virtual void SetExtensible(bool Value);
    virtual void SetFloat(bool Value);
    virtual void SetFormatType(TWavFileFormat Value);
    virtual void SetFrequency(int32_t Value);
    virtual void SetStereo(bool Value);
    virtual void SetBitsPerSample(int32_t Value);
    virtual void SetBlockAlign(int32_t Value);
    virtual void SetSamplesPerBlock(int32_t Value);

    virtual int64_t GetFileSize() = 0;
    virtual int64_t GetPosition() = 0;
    virtual void SetPosition(int64_t Value) = 0;
    virtual bool Open(const QString &FileName) = 0;
    // Releases the file. Subclasses do their own work first, then call this.
    virtual void Close();

protected:
    // True when the format fields may be changed by a setter.
    bool FormatWritable() const;
    // Opens FileName read-only as the stream; false (and LastError FileOpen) on failure.
    bool OpenInputFile(const QString &FileName);

    bool FWriter = false;
    std::unique_ptr<QFile> FStream;
    QString FFileName;
    bool FExtensible = false;
    bool FFloat = false;
    TWavFileFormat FFormatType = TWavFileFormat::PCM;
    int32_t FFrequency = 44100;
    bool FStereo = false;
    int32_t FBitsPerSample = 8;
    int32_t FBlockAlign = 1;
    int32_t FSamplesPerBlock = 1;
    int64_t FNumSamples = 0;
    int64_t FDataOffset = 0;
    TWavError FLastError = TWavError::None;
    int FSystemError = 0;
};

class TWavLoad : public TWavBase {
public:
    using TWavBase::TWavBase;

    // The stream's size, read once per open file and then cached.
    int64_t GetFileSize() override;
    void Close() override;

    // A new loader of the same class owned by AOwner, open on the same file
    // when this one has a file; nullptr when that Open fails.
    virtual TWavLoad *Clone(QObject *AOwner) = 0;
    // Reads min(Count, NumSamples - Position) frames into Frames; returns that
    // number (0 or less at the end, nothing written then).
    virtual int ReadSamples(TStereoFrame *Frames, int Count) = 0;
    // The frame at Position, advancing by one; a zero frame at or past the end.
    virtual void ReadSample(TStereoFrame &Frame) = 0;

    // Byte access to the data region, relative to the first sample byte.
    void SeekData(int64_t Offset);
    int64_t GetDataPosition();
    // Reads whole blocks only: (Size div BlockAlign) x BlockAlign bytes at most.
    int64_t ReadData(void *Buffer, int64_t Size);

protected:
    // Closes the file and reports content this class does not read; false.
    bool RejectFormat();

    int64_t FFileSize = 0;
};

// Clone for a loader class T with a T(QObject *) constructor.
template <class T>
TWavLoad *CloneLoader(const T &Self, QObject *AOwner)
{
    auto *twin = new T(AOwner);
    if (!Self.FileName().isEmpty() && !twin->Open(Self.FileName())) {
        delete twin;
        return nullptr;
    }
    return twin;
}

class TWavSave : public TWavBase {
public:
    static constexpr int WriteBufferSize = 262144;

    explicit TWavSave(QObject *AOwner = nullptr);
    ~TWavSave() override;

    bool WriteCache() const { return FWindowsWriteCache; }
    void SetWriteCache(bool Value);

    int64_t GetFileSize() override { return GetBytePosition(); }
    int64_t GetPosition() override { return GetBytePosition(); }
    void SetPosition(int64_t) override {}

    // Hooks for a tag before and after the audio (ID3v2, ID3v1).
    virtual bool WriteHeadTag() { return true; }
    virtual bool WriteTailTag() { return true; }
    // Hands samples kept by the format class to the write buffer.
    virtual bool Flush() { return true; }
    virtual bool WriteSamples(const TStereoFrame *Frames, int Count) = 0;
    virtual bool WriteSample(const TStereoFrame &Frame) = 0;

    // Creates the output file (write-through unless WriteCache) and
    // calls WriteHeadTag; false leaves no file open.
    bool CreateOutputFile(const QString &FileName);
    // WriteTailTag, FlushBuffer, then releases the file.
    void CloseOutputFile();
    bool FlushBuffer();
    // Flushes; the next buffered bytes land at Offset.
    bool SeekTo(int64_t Offset);
    // Appends Len bytes (blocks larger than the buffer are written directly);
    // returns Len, or 0 when a write failed or no file is open.
    int64_t WriteBuffer(const void *Data, int64_t Len);
    // Where the bytes written so far end: after a failed write, the end of
    // what the file took.
    int64_t GetBytePosition() const { return FBufferStart + FBufferCount; }
    bool IsOpen() const;

private:
    // The bytes the file took from the start of Data (Len unless a write failed).
    int64_t WriteAt(int64_t Offset, const void *Data, int64_t Len);

    bool FWindowsWriteCache = false;
    int64_t FBufferStart = 0;
    int64_t FBufferCount = 0;
    std::unique_ptr<uint8_t[]> FBuffer;
};
