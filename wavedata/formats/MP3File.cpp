/*
 * Reads MPEG audio files frame by frame and decodes them through a shared codec library. A small
 * block cache serves the bytes; above it, an index built on opening records offset, length and
 * first sample of each accepted frame, so seeking stays exact at varying bit rates. The decoder on
 * top only notes a requested position, and the next DecodeFrame feeds it earlier frames first
 * where the target depends on them. Open must succeed before anything can be decoded.
 */
#include "wavedata/formats/MP3File.h"

#include "platform/mpg123/Mp3Header.h"
#include "wavedata/formats/mp3id3.h"

#include <QFile>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>

// ---------------------------------------------------------------- the decoder library

namespace {

// Guards the library pointer and the tried flag below, which change together.
std::mutex &libraryLock()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<TMp3DecLibrary> &boundLibrary()
{
    static std::shared_ptr<TMp3DecLibrary> library;
    return library;
}

bool &libraryTried()
{
    static bool tried = false;
    return tried;
}

} // namespace

// Stores the result even when it is null, so Mp3DecLibrary does not try again on later calls.
// Calling this directly does try again and replaces the binding; open files keep their old library
// through their own shared_ptr.
bool LoadMp3DecLibrary()
{
    std::shared_ptr<TMp3DecLibrary> library = TMp3DecLibrary::Load(QStringLiteral("MP3DEC.DLL"));
    if (library && library->mp3decInit() != 0)
        library.reset();
    std::lock_guard<std::mutex> lock(libraryLock());
    boundLibrary() = library;
    libraryTried() = true;
    return library != nullptr;
}

std::shared_ptr<TMp3DecLibrary> Mp3DecLibrary()
{
    {
        // This lock must end before LoadMp3DecLibrary, which takes the same non-recursive mutex
        // and would deadlock.
        std::lock_guard<std::mutex> lock(libraryLock());
        if (libraryTried())
            return boundLibrary();
    }
    LoadMp3DecLibrary();
    std::lock_guard<std::mutex> lock(libraryLock());
    return boundLibrary();
}

// ---------------------------------------------------------------- TMP3FileCache

TMP3FileCache::TMP3FileCache(QObject *AOwner) : QObject(AOwner) {}

TMP3FileCache::~TMP3FileCache() = default;

bool TMP3FileCache::Open(const QString &FileName)
{
    Close();
    auto file = std::make_unique<QFile>(FileName);
    if (!file->open(QIODevice::ReadOnly))
        return false;
    FSize = file->size();
    FFile = std::move(file);
    return true;
}

void TMP3FileCache::Close()
{
    FFile.reset();
    FSize = FPosition = 0;
    // The blocks belong to the file being closed. No position maps to -1, so the next file cannot
    // be served old bytes.
    for (TBlock &b : FBlocks) {
        b.Number = -1;
        b.Bytes = 0;
    }
    FNext = 0;
    FCurData = nullptr;
    FCurFirst = FCurEnd = 0;
}

// Makes the block that holds FPosition the current window, from memory or from disk. False means
// there is no byte to be had at that position.
bool TMP3FileCache::Select()
{
    if (!FFile || FPosition < 0 || FPosition >= FSize)
        return false;
    const int64_t number = FPosition / BlockSize;
    TBlock *block = nullptr;
    for (TBlock &b : FBlocks)
        if (b.Number == number)
            block = &b;
    if (!block) {
        // Blocks are replaced in turn, regardless of which was used last.
        block = &FBlocks[FNext];
        FNext = (FNext + 1) % BlockCount;
        block->Data.resize(BlockBytes);
        block->Number = number;
        block->Bytes = 0;
        if (FFile->seek(number * BlockSize)) {
            const int64_t n = FFile->read(reinterpret_cast<char *>(block->Data.data()), BlockBytes);
            // A failed read returns -1 and leaves an empty block, for which the final test reports
            // failure.
            block->Bytes = int(std::max<int64_t>(0, n));
        }
    }
    FCurData = block->Data.data();
    FCurFirst = number * BlockSize;
    FCurEnd = FCurFirst + block->Bytes;
    return FPosition < FCurEnd;
}

// Copies at most what the current window holds, so a result below Count does not yet mean the end
// of the file. Callers have to loop or check it.
int TMP3FileCache::Read(void *Buffer, int Count)
{
    if (Count <= 0)
        return 0;
    if (!(FPosition >= FCurFirst && FPosition + Count <= FCurEnd) && !Select())
        return 0;
    const int n = int(std::clamp<int64_t>(FCurEnd - FPosition, 0, Count));
    std::memcpy(Buffer, FCurData + (FPosition - FCurFirst), size_t(n));
    FPosition += n;
    return n;
}

// ---------------------------------------------------------------- TMP3FileFrame

TMP3FileFrame::TMP3FileFrame(QObject *AOwner) : QObject(AOwner), FCache(new TMP3FileCache(this)) {}

TMP3FileFrame::~TMP3FileFrame() = default;

void TMP3FileFrame::Close()
{
    FCache->Close();
    FEntries.clear();
    FCount = FPosition = 0;
    FVBR = false;
    FFirstOffset = 0;
    FInfo = TMp3DecInfo{};
}

// Slides a four-byte window along the file, one byte at a time, until it looks like a header.
// Limit is the last offset at which the header may begin. On success the position is just past the
// header, so callers find its start at Position() - 4.
bool TMP3FileFrame::FindHeader(uint32_t &Header, int64_t Limit)
{
    TMP3FileCache &c = *FCache;
    if (c.Size() - c.Position() < 4)
        return false;
    uint8_t b0 = c.ReadByte(), b1 = c.ReadByte(), b2 = c.ReadByte();
    for (;;) {
        if (c.Eof() || c.Position() - 3 > Limit)
            return false;
        const uint8_t b3 = c.ReadByte();
        // 12 bits of sync (so not MPEG-2.5), a layer, a bit rate other than "bad".
        if (b0 == 0xFF && (b1 & 0xF0) == 0xF0 && (b1 & 0x06) != 0 && (b2 & 0xF0) != 0xF0) {
            Header = uint32_t(b0) << 24 | uint32_t(b1) << 16 | uint32_t(b2) << 8 | b3;
            return true;
        }
        b0 = b1;
        b1 = b2;
        b2 = b3;
    }
}

// Three headers in a row, each where the frame before it ends (give or take
// 8 bytes), agreeing on rate and frame size: only then is it an MPEG stream.
bool TMP3FileFrame::FindFirstFrame(int64_t Start)
{
    int64_t from = Start;
    for (;;) {
        FCache->SetPosition(from);
        uint32_t h;
        if (!FindHeader(h, INT64_MAX))
            return false;
        const int64_t at = FCache->Position() - 4;
        // A rejected candidate costs one byte only, so a real header that overlaps it is still
        // found.
        from = at + 1;
        TMp3DecInfo first;
        if (TMp3DecLibrary::mp3decInfo(h, 0, &first) != 0)
            continue;
        TMp3DecInfo previous = first;
        int64_t p = at;
        bool agree = true;
        for (int k = 0; k < 2 && agree; ++k) {
            // FrameLength leaves out the four header bytes: with 413 the next header is expected
            // 417 bytes on and accepted up to 425.
            const int64_t next = p + 4 + previous.FrameLength;
            FCache->SetPosition(next);
            TMp3DecInfo i;
            agree = FindHeader(h, next + 8) && TMp3DecLibrary::mp3decInfo(h, 0, &i) == 0
                    && i.SampleRate == first.SampleRate && i.SamplesPerFrame == first.SamplesPerFrame;
            if (agree) {
                // Counting from where the header really was keeps the slack from adding up.
                p = FCache->Position() - 4;
                previous = i;
            }
        }
        if (agree) {
            FFirstOffset = at;
            FInfo = first;
            return true;
        }
    }
}

// Checks that a frame at At ends where something credible begins: the end of the file, a closing
// tag or a header of the same stream. The bit rate is not compared, as it may change from frame to
// frame. Moves the cache position.
bool TMP3FileFrame::FollowedByFrame(int64_t At, const TMp3DecInfo &Info)
{
    const int64_t next = At + 4 + Info.FrameLength;
    const int64_t size = FCache->Size();
    // No room for another header: a frame that ends inside the file passes, with up to three stray
    // bytes behind it.
    if (next + 4 > size)
        return next <= size;
    FCache->SetPosition(next);
    uint8_t b[4];
    if (FCache->Read(b, 4) != 4)
        return false;
    if (next + TMP3ID3v1::RecordSize == size && std::memcmp(b, "TAG", 3) == 0)
        return true;
    TMp3DecInfo following;
    return TMp3DecLibrary::mp3decInfo(Mp3HeaderWord(b), 0, &following) == 0 && following.Version == Info.Version
           && following.Layer == Info.Layer && following.SampleRate == Info.SampleRate;
}

void TMP3FileFrame::BuildIndex()
{
    const int64_t size = FCache->Size();
    // Room for the frames the first one's rate promises, and a few more.
    const double frameBytes = double(FInfo.SamplesPerFrame) / FInfo.SampleRate * 1000.0 * FInfo.Bitrate / 8.0;
    // 1152 samples at 44100 Hz and 128 kbit/s make about 418 bytes a frame. The estimate only
    // sizes the reservation; the index can still grow past it.
    const double estimate = std::nearbyint(double(size - FFirstOffset) / std::max(1.0, frameBytes)) + 1;
    FEntries.reserve(size_t(std::min(estimate, 2000000.0)) + 10);

    int64_t expected = FFirstOffset, samples = 0;
    int lastSkip = 0;
    TMp3DecInfo last = FInfo;
    uint32_t h;
    FCache->SetPosition(FFirstOffset);
    while (FindHeader(h, INT64_MAX)) {
        const int64_t at = FCache->Position() - 4;
        TMp3DecInfo info;
        const bool known = TMp3DecLibrary::mp3decInfo(h, 0, &info) == 0;
        // Where the last frame ended, a header of the same stream is taken as
        // it is. Any other may be a sync pattern inside other bytes, which
        // would swallow the frames behind it: it must be followed by a frame.
        const bool chained = at == expected
                             && (!known || (info.Version == last.Version && info.Layer == last.Layer
                                            && info.SampleRate == last.SampleRate));
        if (!chained && (!known || !FollowedByFrame(at, info))) {
            FCache->SetPosition(at + 1);
            continue;
        }
        if (known)
            last = info;
        // A chained header that mp3decInfo refuses still gets an entry, with the first frame's
        // length and sample count, so later frames keep their place in time.
        const int length = known ? info.FrameLength : FInfo.FrameLength;
        if (at + 4 + length > size)
            break; // a frame cut off by the end of the file holds no samples
        if (known && info.Bitrate != FInfo.Bitrate)
            FVBR = true;
        FEntries.push_back(TEntry{at, 0, samples});
        samples += known ? info.SamplesPerFrame : FInfo.SamplesPerFrame;
        // A length of 413 puts the next header at + 417. Of a body over 3000 bytes only 3000 are
        // skipped, and the search goes on from there.
        lastSkip = std::min(length, 3000);
        expected = at + 4 + lastSkip;
        FCache->SetPosition(expected);
    }
    // An entry reaches to the next accepted header, so bytes between two frames go to the earlier
    // one: offsets 0, 417 and 835 give lengths 417 and 418.
    for (size_t i = 0; i + 1 < FEntries.size(); ++i)
        FEntries[i].Length = int32_t(std::min<int64_t>(FEntries[i + 1].Offset - FEntries[i].Offset, INT32_MAX));
    // The last frame has no successor and takes its own size, which keeps a trailing tag out of
    // it.
    if (!FEntries.empty())
        FEntries.back().Length = lastSkip + 4;
    FCount = int(FEntries.size());
    // An end marker that carries the total of samples. It lies beyond FCount and is no frame.
    FEntries.push_back(TEntry{size, 0, samples});
}

bool TMP3FileFrame::Open(const QString &FileName)
{
    Close();
    int64_t start = 0;
    {
        QFile f(FileName);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        TMP3ID3v2 tag;
        // Starting behind a leading tag keeps sync-like bytes inside it from being tried as
        // frames.
        if (tag.LoadFromStream(&f))
            start = f.pos();
    }
    if (!FCache->Open(FileName))
        return false;
    if (!FindFirstFrame(start) || FInfo.FrameLength < 1) {
        Close();
        return false;
    }
    BuildIndex();
    FPosition = 0;
    if (FCount == 0) {
        Close();
        return false;
    }
    return true;
}

void TMP3FileFrame::SetPosition(int Value)
{
    if (FCount > 0)
        FPosition = std::clamp(Value, 0, FCount - 1);
}

// Copies the current frame, header included, and steps to the next. An entry longer than Max is
// cut, yet the step is still one whole frame. After the last frame the position rests at FCount
// and the result is 0.
int TMP3FileFrame::ReadFrame(uint8_t *Buffer, int Max)
{
    if (FCache->Size() == 0 || FCount == 0 || FPosition >= FCount)
        return 0;
    const TEntry &e = FEntries[size_t(FPosition)];
    const int want = std::min(e.Length, Max);
    FCache->SetPosition(e.Offset);
    int got = 0;
    while (got < want) {
        const int n = FCache->Read(Buffer + got, want - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (got > 0)
        ++FPosition;
    return got;
}

// Moves to the last frame that starts at or before Sample. With frames of 1152 samples, sample
// 3000 is in frame 2, which starts at 2304, at offset 696. A negative sample gives frame 0 and
// offset 0; one past the end gives the last frame, with an offset that may exceed its length.
int TMP3FileFrame::FrameOfSample(int64_t Sample, int64_t &Offset)
{
    Offset = 0;
    if (FCount == 0)
        return 0;
    const auto first = FEntries.begin(), last = FEntries.begin() + FCount;
    const auto it = std::upper_bound(first, last, Sample, [](int64_t s, const TEntry &e) { return s < e.FirstSample; });
    FPosition = int(std::max<std::ptrdiff_t>(0, it - first - 1));
    Offset = std::max<int64_t>(0, Sample - FEntries[size_t(FPosition)].FirstSample);
    return FPosition;
}

// ---------------------------------------------------------------- TMP3File

TMP3File::TMP3File(QObject *AOwner) : QObject(AOwner) {}

TMP3File::~TMP3File()
{
    Close();
}

bool TMP3File::Open(const QString &FileName)
{
    Close();
    FLibrary = Mp3DecLibrary();
    if (!FLibrary)
        return false;
    FHandle = FLibrary->mp3decOpen();
    FFrame = new TMP3FileFrame(this);
    const bool indexed = FFrame->Open(FileName);
    FInfo = FFrame->Info();
    FPosition = 0;
    FReposition = false;
    FLastDecoded = NoFrame;
    FFrameBytes.assign(4096, 0);
    // Four bytes per sample hold 16-bit stereo: 4608 bytes for 1152 samples.
    FDiscard.assign(size_t(FInfo.SamplesPerFrame) * 4, 0);
    // A handle of 0 or less is a failure; Close then releases whichever half did succeed.
    if (indexed && FHandle > 0)
        return true;
    Close();
    return false;
}

void TMP3File::Close()
{
    delete FFrame;
    FFrame = nullptr;
    // The handle is closed while FLibrary is still held, since the call goes into that library.
    if (FLibrary && FHandle > 0)
        FLibrary->mp3decClose(FHandle);
    FHandle = 0;
    FLibrary.reset();
}

void TMP3File::SetPosition(int Value)
{
    if (FHandle <= 0 || !FFrame || Value == FPosition)
        return;
    // Only noted here; the decoder is not touched until DecodeFrame, so repeated seeks cost
    // nothing.
    FReposition = true;
    FPosition = std::clamp(Value, 0, std::max(0, FFrame->Count() - 1));
}

void TMP3File::Reopen()
{
    FLibrary->mp3decClose(FHandle);
    FHandle = FLibrary->mp3decOpen();
}

int TMP3File::PrimingStart(int Target) const
{
    // The frame before the target must decode as it did in sequence: its
    // samples overlap the target's. Layer 3 frames take up to 511 bytes of
    // their data from the frames before them (the bit reservoir), so those
    // go first; three frames at least.
    constexpr int Reservoir = 511, Overhead = 38; // header, check word, side information
    // For target 10 and entries of 417 bytes, frames 8 and 7 add 379 each, so decoding starts at
    // 7. Entries of 104 bytes add 66 each and take eight steps, down to frame 1.
    int from = Target - 1;
    int64_t reach = 0;
    while (from > 0 && (Target - from < 3 || reach < Reservoir)) {
        --from;
        reach += std::max(0, FFrame->Entry(from).Length - Overhead);
    }
    return std::max(0, from);
}

void TMP3File::Prime(int From, int Target)
{
    // A fresh decoder: what an earlier stretch of the file left in it can
    // show in the target, primed or not. From the first frame on it then
    // does exactly what it did first.
    Reopen();
    FFrame->SetPosition(From);
    // Reopen may yield no handle, hence the test. With From equal to Target nothing is decoded and
    // only the fresh decoder remains.
    for (int f = From; f < Target && FHandle > 0; ++f)
        ReadAndDecode(FDiscard.data(), int(FDiscard.size()));
}

int TMP3File::ReadAndDecode(void *Output, int Size)
{
    // Taken before ReadFrame steps on, so DecodeFrame can tell whether a target directly follows.
    FLastDecoded = FFrame->Position();
    const int n = FFrame->ReadFrame(FFrameBytes.data(), int(FFrameBytes.size()));
    FPosition = FFrame->Position();
    if (n <= 0) {
        FLastDecoded = NoFrame;
        return 0;
    }
    const int result = FHandle > 0 ? FLibrary->mp3decProcess(FHandle, FFrameBytes.data(), n, Output, Size) : -1;
    if (result >= 0)
        return result;
    // A damaged frame: a frame of silence, and a decoder that starts afresh.
    std::memset(Output, 0, size_t(std::max(0, Size)));
    Reopen();
    // The size of a regular 16-bit frame, 4608 bytes for 1152 stereo samples, so the output keeps
    // pace with the index.
    return std::min(Size, FInfo.SamplesPerFrame * 2 * (FInfo.Stereo ? 2 : 1));
}

// Carries out a pending seek, then decodes one frame. Returns the bytes written, 0 when no frame
// could be read, or -1 when nothing is open.
int TMP3File::DecodeFrame(void *Output, int Size)
{
    if (FHandle <= 0 || !FFrame)
        return -1;
    if (FReposition) {
        FReposition = false;
        // Priming goes through ReadAndDecode, which moves FPosition, so the target is kept here
        // and set again afterwards.
        const int target = FPosition;
        // Frame 0 needs just a fresh decoder. A target right behind the last decoded frame needs
        // nothing, as the decoder already holds its context.
        if (target == 0)
            Prime(0, 0);
        else if (target != FLastDecoded + 1)
            Prime(PrimingStart(target), target);
        FFrame->SetPosition(target);
        FPosition = target;
    }
    return ReadAndDecode(Output, Size);
}

int TMP3File::FrameOfSample(int64_t Sample, int64_t &Offset)
{
    Offset = 0;
    if (!FFrame)
        return 0;
    // This moves the frame reader at once but not the decoder, so a change is flagged for the next
    // DecodeFrame.
    const int frame = FFrame->FrameOfSample(Sample, Offset);
    if (frame != FPosition) {
        FReposition = true;
        FPosition = frame;
    }
    return frame;
}
