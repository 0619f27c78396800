#include "wavedata/core/formats/MP3File.h"

#include "platform/mpg123/Mp3Header.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

// ---------------------------------------------------------------- the decoder library

namespace {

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
    for (TBlock &b : FBlocks) {
        b.Number = -1;
        b.Bytes = 0;
    }
    FNext = 0;
    FCurData = nullptr;
    FCurFirst = FCurEnd = 0;
}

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
        block = &FBlocks[FNext];
        FNext = (FNext + 1) % BlockCount;
        block->Data.resize(BlockBytes);
        block->Number = number;
        block->Bytes = 0;
        if (FFile->seek(number * BlockSize)) {
            const int64_t n = FFile->read(reinterpret_cast<char *>(block->Data.data()), BlockBytes);
            block->Bytes = int(std::max<int64_t>(0, n));
        }
    }
    FCurData = block->Data.data();
    FCurFirst = number * BlockSize;
    FCurEnd = FCurFirst + block->Bytes;
    return FPosition < FCurEnd;
}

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

namespace {

// The next header from the cache's position whose start is at most Limit;
// the position is then right after it.
bool findHeader(TMP3FileCache &C, uint32_t &Header, int64_t Limit)
{
    if (C.Size() - C.Position() < 4)
        return false;
    uint8_t b0 = C.ReadByte(), b1 = C.ReadByte(), b2 = C.ReadByte();
    for (;;) {
        if (C.Eof() || C.Position() - 3 > Limit)
            return false;
        const uint8_t b3 = C.ReadByte();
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
bool findFirstFrame(TMP3FileCache &C, int64_t Start, int64_t &Offset, TMp3DecInfo &Info)
{
    int64_t from = Start;
    for (;;) {
        C.SetPosition(from);
        uint32_t h;
        if (!findHeader(C, h, INT64_MAX))
            return false;
        const int64_t at = C.Position() - 4;
        from = at + 1;
        TMp3DecInfo first;
        if (TMp3DecLibrary::mp3decInfo(h, 0, &first) != 0)
            continue;
        TMp3DecInfo previous = first;
        int64_t p = at;
        bool agree = true;
        for (int k = 0; k < 2 && agree; ++k) {
            const int64_t next = p + 4 + previous.FrameLength;
            C.SetPosition(next);
            TMp3DecInfo i;
            agree = findHeader(C, h, next + 8) && TMp3DecLibrary::mp3decInfo(h, 0, &i) == 0
                    && i.SampleRate == first.SampleRate && i.SamplesPerFrame == first.SamplesPerFrame;
            if (agree) {
                p = C.Position() - 4;
                previous = i;
            }
        }
        if (agree) {
            Offset = at;
            Info = first;
            return true;
        }
    }
}

// A header found past other bytes is a frame's when the header of the same
// stream follows its frame, or its frame ends the file.
bool followedByFrame(TMP3FileCache &C, int64_t At, const TMp3DecInfo &Info)
{
    const int64_t next = At + 4 + Info.FrameLength;
    const int64_t size = C.Size();
    if (next + 4 > size)
        return next <= size;
    C.SetPosition(next);
    uint8_t b[4];
    if (C.Read(b, 4) != 4)
        return false;
    if (next + TMP3ID3v1::RecordSize == size && std::memcmp(b, "TAG", 3) == 0)
        return true;
    TMp3DecInfo following;
    return TMp3DecLibrary::mp3decInfo(Mp3HeaderWord(b), 0, &following) == 0 && following.Version == Info.Version
           && following.Layer == Info.Layer && following.SampleRate == Info.SampleRate;
}

// The end of the audio: the file size less an ID3v1 tag.
int64_t audioEnd(TMP3FileCache &C)
{
    const int64_t size = C.Size();
    if (size < TMP3ID3v1::RecordSize)
        return size;
    C.SetPosition(size - TMP3ID3v1::RecordSize);
    uint8_t tag[3];
    return C.Read(tag, 3) == 3 && std::memcmp(tag, "TAG", 3) == 0 ? size - TMP3ID3v1::RecordSize : size;
}

} // namespace

// The scan's results, shared with the thread that makes them: entries are
// handed over whole (their length known), under the lock.
struct TMP3FileFrame::TScan {
    mutable std::mutex Lock;
    std::condition_variable Grown;
    std::vector<TEntry> Entries; // the frames indexed, then the closing entry
    bool Complete = false;
    bool VBR = false;
    std::atomic<bool> Stop{false};
    std::thread Thread;

    void Run(const QString &FileName, int64_t FirstOffset, TMp3DecInfo First);
    void Hand(std::vector<TEntry> &Pending, size_t Count, bool VBRSeen);
};

void TMP3FileFrame::TScan::Hand(std::vector<TEntry> &Pending, size_t Count, bool VBRSeen)
{
    {
        std::lock_guard<std::mutex> lock(Lock);
        Entries.insert(Entries.end(), Pending.begin(), Pending.begin() + ptrdiff_t(Count));
        VBR = VBRSeen;
    }
    Pending.erase(Pending.begin(), Pending.begin() + ptrdiff_t(Count));
    Grown.notify_all();
}

void TMP3FileFrame::TScan::Run(const QString &FileName, int64_t FirstOffset, TMp3DecInfo First)
{
    // Its own file and blocks: the reader's are the reader's thread's.
    TMP3FileCache cache;
    std::vector<TEntry> pending;
    int64_t size = 0, samples = 0;
    int lastSkip = 0;
    bool vbr = false;
    if (cache.Open(FileName)) {
        size = cache.Size();
        int64_t expected = FirstOffset;
        TMp3DecInfo last = First;
        uint32_t h;
        // The first frames go over at once, for the reader waiting for them.
        size_t batch = 8;
        cache.SetPosition(FirstOffset);
        while (!Stop.load(std::memory_order_relaxed) && findHeader(cache, h, INT64_MAX)) {
            const int64_t at = cache.Position() - 4;
            TMp3DecInfo info;
            const bool known = TMp3DecLibrary::mp3decInfo(h, 0, &info) == 0;
            // Where the last frame ended, a header of the same stream is taken
            // as it is. Any other may be a sync pattern inside other bytes,
            // which would swallow the frames behind it: it must be followed
            // by a frame.
            const bool chained = at == expected
                                 && (!known || (info.Version == last.Version && info.Layer == last.Layer
                                                && info.SampleRate == last.SampleRate));
            if (!chained && (!known || !followedByFrame(cache, at, info))) {
                cache.SetPosition(at + 1);
                continue;
            }
            if (known)
                last = info;
            // A frame cut off by the end of the file is indexed and counted
            // all the same.
            const int length = known ? info.FrameLength : First.FrameLength;
            if (known && info.Bitrate != First.Bitrate)
                vbr = true;
            if (!pending.empty())
                pending.back().Length = int32_t(std::min<int64_t>(at - pending.back().Offset, INT32_MAX));
            pending.push_back(TEntry{at, 0, samples});
            samples += known ? info.SamplesPerFrame : First.SamplesPerFrame;
            lastSkip = std::min(length, 3000);
            expected = at + 4 + lastSkip;
            cache.SetPosition(expected);
            if (pending.size() > batch) {
                Hand(pending, pending.size() - 1, vbr);
                batch = 4096;
            }
        }
    }
    if (!pending.empty())
        pending.back().Length = lastSkip + 4;
    // A scan stopped early leaves the frames it found; the reader is closing.
    pending.push_back(TEntry{size, 0, samples});
    {
        std::lock_guard<std::mutex> lock(Lock);
        Entries.insert(Entries.end(), pending.begin(), pending.end());
        VBR = vbr;
        Complete = true;
    }
    Grown.notify_all();
}

TMP3FileFrame::TMP3FileFrame(QObject *AOwner) : QObject(AOwner), FCache(new TMP3FileCache(this)) {}

TMP3FileFrame::~TMP3FileFrame()
{
    StopScan();
}

void TMP3FileFrame::StopScan()
{
    if (!FScan)
        return;
    FScan->Stop = true;
    if (FScan->Thread.joinable())
        FScan->Thread.join();
    FScan.reset();
}

void TMP3FileFrame::Close()
{
    StopScan();
    FCache->Close();
    FPosition = 0;
    FFirstOffset = 0;
    FInfo = TMp3DecInfo{};
    FTaggedSamples = -1;
    FInfoFrame = TMp3InfoFrame{};
}

// An info frame ("Xing", "Info") first counts the frames after it and the
// bytes from it to the end of the audio. The count is taken when the bytes
// are those of the file and the frames fit into them.
void TMP3FileFrame::ReadInfoHeader()
{
    uint8_t frame[4096];
    FCache->SetPosition(FFirstOffset);
    const int n = FCache->Read(frame, 4096);
    TMp3FrameInfo f;
    if (n < 4 || !ParseMp3Header(Mp3HeaderWord(frame), f) || f.FrameLength > n)
        return;
    FInfoFrame = ParseMp3InfoFrame(frame, n);
    const TMp3InfoFrame &tag = FInfoFrame;
    if (!tag.Present || tag.Frames < 0 || tag.Bytes < 0 || tag.Bytes != audioEnd(*FCache) - FFirstOffset)
        return;
    const int64_t frames = tag.Frames + 1; // and the info frame
    // The shortest and longest frames of this stream bound the count.
    TMp3FrameInfo shortest, longest;
    const uint32_t rateless = Mp3HeaderWord(frame) & ~uint32_t(0xF200);
    if (!ParseMp3Header(rateless | 0x1000, shortest) || !ParseMp3Header(rateless | 0xE200, longest)
        || frames * shortest.FrameLength > tag.Bytes || frames * longest.FrameLength < tag.Bytes)
        return;
    FTaggedSamples = frames * f.SamplesPerFrame;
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
        if (tag.LoadFromStream(&f))
            start = f.pos();
    }
    if (!FCache->Open(FileName))
        return false;
    if (!findFirstFrame(*FCache, start, FFirstOffset, FInfo) || FInfo.FrameLength < 1) {
        Close();
        return false;
    }
    ReadInfoHeader();
    FScan = std::make_unique<TScan>();
    TScan *scan = FScan.get();
    const int64_t first = FFirstOffset;
    const TMp3DecInfo info = FInfo;
    scan->Thread = std::thread([scan, FileName, first, info] { scan->Run(FileName, first, info); });
    FPosition = 0;
    // Three agreeing headers were found, but the scan may still reject them
    // all (a frame cut off by the end of the file).
    if (!WaitFor(0)) {
        Close();
        return false;
    }
    return true;
}

int TMP3FileFrame::Count() const
{
    if (!FScan)
        return 0;
    std::lock_guard<std::mutex> lock(FScan->Lock);
    return int(FScan->Entries.size()) - (FScan->Complete ? 1 : 0);
}

bool TMP3FileFrame::Complete() const
{
    if (!FScan)
        return true;
    std::lock_guard<std::mutex> lock(FScan->Lock);
    return FScan->Complete;
}

bool TMP3FileFrame::WaitFor(int Frame)
{
    if (!FScan || Frame < 0)
        return false;
    std::unique_lock<std::mutex> lock(FScan->Lock);
    // The frame and the entry after it (the next frame or the closing one).
    FScan->Grown.wait(lock, [&] { return FScan->Complete || int64_t(FScan->Entries.size()) > int64_t(Frame) + 1; });
    return int64_t(Frame) < int64_t(FScan->Entries.size()) - (FScan->Complete ? 1 : 0);
}

int TMP3FileFrame::WaitComplete()
{
    if (!FScan)
        return 0;
    std::unique_lock<std::mutex> lock(FScan->Lock);
    FScan->Grown.wait(lock, [&] { return FScan->Complete; });
    return int(FScan->Entries.size()) - 1;
}

bool TMP3FileFrame::VBR() const
{
    if (!FScan)
        return false;
    std::lock_guard<std::mutex> lock(FScan->Lock);
    return FScan->VBR;
}

int64_t TMP3FileFrame::FileSize() const
{
    return FCache->Size();
}

int64_t TMP3FileFrame::EstimatedSamples() const
{
    if (FInfo.SampleRate <= 0 || FInfo.Bitrate <= 0)
        return 0;
    // Frame bytes at this rate, padding spread over the frames.
    const double frameBytes = double(FInfo.SamplesPerFrame) / FInfo.SampleRate * 1000.0 * FInfo.Bitrate / 8.0;
    const double frames = std::max(1.0, std::nearbyint(double(FCache->Size() - FFirstOffset) / frameBytes));
    return int64_t(frames) * FInfo.SamplesPerFrame;
}

int64_t TMP3FileFrame::TotalSamples()
{
    const int count = WaitComplete();
    return FScan ? Entry(count).FirstSample : 0;
}

TMP3FileFrame::TEntry TMP3FileFrame::Entry(int Index) const
{
    if (!FScan || Index < 0)
        return {};
    std::lock_guard<std::mutex> lock(FScan->Lock);
    return size_t(Index) < FScan->Entries.size() ? FScan->Entries[size_t(Index)] : TEntry{};
}

void TMP3FileFrame::SetPosition(int Value)
{
    Value = std::max(0, Value);
    if (!WaitFor(Value))
        Value = Count() - 1;
    if (Value >= 0)
        FPosition = Value;
}

int TMP3FileFrame::ReadFrame(uint8_t *Buffer, int Max)
{
    if (FCache->Size() == 0 || !WaitFor(FPosition))
        return 0;
    const TEntry e = Entry(FPosition);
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

int TMP3FileFrame::FrameOfSample(int64_t Sample, int64_t &Offset)
{
    Offset = 0;
    if (!FScan)
        return 0;
    std::unique_lock<std::mutex> lock(FScan->Lock);
    std::vector<TEntry> &entries = FScan->Entries;
    // Indexed far enough: a frame beginning past the sample is known.
    FScan->Grown.wait(lock, [&] { return FScan->Complete || (!entries.empty() && entries.back().FirstSample > Sample); });
    const int count = int(entries.size()) - (FScan->Complete ? 1 : 0);
    if (count <= 0)
        return 0;
    const auto first = entries.begin(), last = entries.begin() + count;
    const auto it = std::upper_bound(first, last, Sample, [](int64_t s, const TEntry &e) { return s < e.FirstSample; });
    FPosition = int(std::max<std::ptrdiff_t>(0, it - first - 1));
    Offset = std::max<int64_t>(0, Sample - entries[size_t(FPosition)].FirstSample);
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
    FDiscard.assign(size_t(FInfo.SamplesPerFrame) * 4, 0);
    if (indexed && FHandle > 0)
        return true;
    Close();
    return false;
}

void TMP3File::Close()
{
    delete FFrame;
    FFrame = nullptr;
    if (FLibrary && FHandle > 0)
        FLibrary->mp3decClose(FHandle);
    FHandle = 0;
    FLibrary.reset();
}

void TMP3File::SetPosition(int Value)
{
    if (FHandle <= 0 || !FFrame || Value == FPosition)
        return;
    FReposition = true;
    Value = std::max(0, Value);
    FPosition = FFrame->WaitFor(Value) ? Value : std::max(0, FFrame->Count() - 1);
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
    // go first; three frames at least. The first frame a fresh decoder gets
    // lacks its own reservoir, and what it holds does not reach the next
    // one: it is one more.
    constexpr int Reservoir = 511, Overhead = 38; // header, check word, side information
    int from = Target - 1;
    int64_t reach = 0;
    while (from > 0 && (Target - from < 3 || reach < Reservoir)) {
        --from;
        reach += std::max(0, FFrame->Entry(from).Length - Overhead);
    }
    return std::max(0, from - 1);
}

void TMP3File::Prime(int From, int Target)
{
    // A fresh decoder: what an earlier stretch of the file left in it can
    // show in the target, primed or not. From the first frame on it then
    // does exactly what it did first.
    Reopen();
    FFrame->SetPosition(From);
    for (int f = From; f < Target && FHandle > 0; ++f)
        ReadAndDecode(FDiscard.data(), int(FDiscard.size()));
}

int TMP3File::ReadAndDecode(void *Output, int Size)
{
    FLastDecoded = FFrame->Position();
    const int n = FFrame->ReadFrame(FFrameBytes.data(), int(FFrameBytes.size()));
    FPosition = FFrame->Position();
    if (n <= 0) {
        FLastDecoded = NoFrame;
        return 0;
    }
    const int silence = std::min(Size, FInfo.SamplesPerFrame * 2 * (FInfo.Stereo ? 2 : 1));
    if (FLastDecoded == 0 && FFrame->InfoFrame().Present) {
        // An info frame holds no audio, and its bytes fed to the decoder
        // would stay in its bit reservoir: the frames after it would not
        // decode as the encoder made them.
        std::memset(Output, 0, size_t(std::max(0, silence)));
        return silence;
    }
    const int result = FHandle > 0 ? FLibrary->mp3decProcess(FHandle, FFrameBytes.data(), n, Output, Size) : -1;
    if (result >= 0)
        return result;
    // A damaged frame: a frame of silence, and a decoder that starts afresh.
    std::memset(Output, 0, size_t(std::max(0, Size)));
    Reopen();
    return silence;
}

int TMP3File::DecodeFrame(void *Output, int Size)
{
    if (FHandle <= 0 || !FFrame)
        return -1;
    if (FReposition) {
        FReposition = false;
        const int target = FPosition;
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
    const int frame = FFrame->FrameOfSample(Sample, Offset);
    if (frame != FPosition) {
        FReposition = true;
        FPosition = frame;
    }
    return frame;
}
