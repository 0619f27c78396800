#pragma once
// MPEG audio files, frame by frame: a block cache over the file
// (TMP3FileCache), a frame index built by scanning the frame headers
// (TMP3FileFrame) and frame-accurate decoding with seeking through the MP3
// decoder library (TMP3File). The library decodes; which bytes form a frame,
// how many there are and where each one's samples begin is decided here.

#include "platform/mpg123/Mp3Dec.h"
#include "platform/mpg123/Mp3Header.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QFile;

// Binds the decoder library ("MP3DEC.DLL") afresh, dropping any bound one,
// and prepares it; false when it or one of its functions is missing, and
// every MP3 file then fails to open. Runs by itself on first use.
bool LoadMp3DecLibrary();
// The bound decoder library; nullptr when there is none.
std::shared_ptr<TMp3DecLibrary> Mp3DecLibrary();

// Read-only file access through eight 64 KiB blocks, each holding the first
// 4 KiB of the next block as well, so that a frame is read in one piece.
class TMP3FileCache : public QObject {
public:
    static constexpr int BlockCount = 8;
    static constexpr int64_t BlockSize = 65536;
    static constexpr int BlockBytes = 69632;

    explicit TMP3FileCache(QObject *AOwner = nullptr);
    ~TMP3FileCache() override;

    bool Open(const QString &FileName);
    void Close();
    // Copies up to Count bytes at Position into Buffer, at most to the end
    // of the block holding Position; advances Position by the bytes copied.
    int Read(void *Buffer, int Count);
    // The byte at Position, advancing by one; 0 at the end.
    uint8_t ReadByte()
    {
        if (FPosition >= FCurFirst && FPosition < FCurEnd)
            return FCurData[FPosition++ - FCurFirst];
        uint8_t b = 0;
        return Read(&b, 1) == 1 ? b : 0;
    }

    int64_t Position() const { return FPosition; }
    void SetPosition(int64_t Value) { FPosition = Value; }
    int64_t Size() const { return FSize; }
    // Position at or past the end (EOF is a macro of the C library).
    bool Eof() const { return FPosition >= FSize; }

private:
    struct TBlock {
        int64_t Number = -1;
        int Bytes = 0;
        std::vector<uint8_t> Data;
    };
    // Makes the block of Position current; false past the end.
    bool Select();

    std::unique_ptr<QFile> FFile;
    int64_t FSize = 0;
    int64_t FPosition = 0;
    TBlock FBlocks[BlockCount];
    int FNext = 0;
    const uint8_t *FCurData = nullptr;
    int64_t FCurFirst = 0, FCurEnd = 0; // file offsets the current block holds
};

// The frame index of a file: where each frame starts, how long it is and its
// first sample. Open finds the first frame and hands the scan of the headers
// to a thread of its own, so that a long file opens as fast as a short one;
// whoever asks for a frame not yet indexed waits until the scan reaches it.
// The length is known at once when the first frame is an info frame whose
// byte count matches the file, else estimated until the scan ends.
class TMP3FileFrame : public QObject {
public:
    struct TEntry {
        int64_t Offset = 0;      // of the frame header
        int32_t Length = 0;      // bytes up to the next header
        int64_t FirstSample = 0; // of the frame
    };

    explicit TMP3FileFrame(QObject *AOwner = nullptr);
    ~TMP3FileFrame() override;

    // Starts indexing every frame of FileName after an ID3v2 tag at its
    // start. False when no three agreeing frame headers follow each other.
    bool Open(const QString &FileName);
    // Stops the scan.
    void Close();
    // Reads the frame at Position (at most Max bytes) and moves to the next;
    // the bytes read, 0 at the end.
    int ReadFrame(uint8_t *Buffer, int Max);
    // The frame holding Sample (the last for samples past the end); Offset
    // gets the sample's place in it. The frame becomes Position.
    int FrameOfSample(int64_t Sample, int64_t &Offset);

    int Position() const { return FPosition; }
    // Limited to Count - 1.
    void SetPosition(int Value);
    // Frames indexed so far: all of them once Complete.
    int Count() const;
    bool Complete() const;
    // Waits until the index holds Frame and what follows it; false when the
    // file has no such frame.
    bool WaitFor(int Frame);
    // Waits for the whole index; its frame count.
    int WaitComplete();
    bool Eof() const { return FPosition >= Count(); }
    // Frames of another bit rate than the first follow (of those indexed).
    bool VBR() const;
    // The first frame's information, which the file is read by.
    const TMp3DecInfo &Info() const { return FInfo; }
    int64_t FirstOffset() const { return FFirstOffset; }
    int64_t FileSize() const;
    // Samples of every frame as the first frame's info header counts them;
    // -1 without such a header, or when its byte count does not match.
    int64_t TaggedSamples() const { return FTaggedSamples; }
    // What the first frame's info header tells, whether its count matches
    // or not.
    const TMp3InfoFrame &InfoFrame() const { return FInfoFrame; }
    // The info header is a variable-rate encoder's ("Xing").
    bool TaggedVBR() const { return FTaggedSamples >= 0 && FInfoFrame.Xing; }
    // Samples of the frames the file size leaves room for at the first
    // frame's bit rate.
    int64_t EstimatedSamples() const;
    // Samples of every frame; waits for the whole index.
    int64_t TotalSamples();
    // Index < Count, or Count for the closing entry once Complete.
    TEntry Entry(int Index) const;

    struct TScan;

private:
    void ReadInfoHeader();
    void StopScan();

    TMP3FileCache *FCache;
    int64_t FFirstOffset = 0;
    TMp3DecInfo FInfo{};
    int FPosition = 0;
    int64_t FTaggedSamples = -1;
    TMp3InfoFrame FInfoFrame;
    std::unique_ptr<TScan> FScan;
};

// Decoding frame by frame with seeking: a decoder of the bound library over
// a frame index.
class TMP3File : public QObject {
public:
    static constexpr int NoFrame = -2147483647;

    explicit TMP3File(QObject *AOwner = nullptr);
    ~TMP3File() override;

    bool Open(const QString &FileName);
    void Close();
    // Decodes the frame at Position into Output and moves to the next: the
    // bytes of 16-bit interleaved PCM, 0 at the end, -1 when nothing is
    // open. A frame that fails to decode gives a frame of silence.
    int DecodeFrame(void *Output, int Size);
    // The frame holding Sample; it becomes Position.
    int FrameOfSample(int64_t Sample, int64_t &Offset);

    int Position() const { return FPosition; }
    // Limited to the frames there are; the next DecodeFrame starts there.
    void SetPosition(int Value);
    const TMp3DecInfo &Info() const { return FInfo; }
    TMP3FileFrame *Frames() const { return FFrame; }

private:
    // The frames decoded, output discarded, before Target after a jump, so
    // that the decoder holds what Target's frame refers back to.
    int PrimingStart(int Target) const;
    void Prime(int From, int Target);
    int ReadAndDecode(void *Output, int Size);
    void Reopen();

    std::shared_ptr<TMp3DecLibrary> FLibrary;
    TMp3DecHandle FHandle = 0;
    TMP3FileFrame *FFrame = nullptr;
    TMp3DecInfo FInfo{};
    int FPosition = 0;
    bool FReposition = false;
    int FLastDecoded = NoFrame;
    std::vector<uint8_t> FFrameBytes;
    std::vector<uint8_t> FDiscard;
};
