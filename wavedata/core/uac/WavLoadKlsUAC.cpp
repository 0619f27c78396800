#include "wavedata/core/uac/WavLoadKlsUAC.h"

#include "wavedata/core/uac/UacDecoder.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace {
// Room for the largest frame's samples: 16 steps of 1952.
constexpr int MaxFrameSamples = 16 * UacStepSamples;
} // namespace

TWavLoadKlsUAC::TWavLoadKlsUAC(QObject *AOwner)
    : TWavLoadDecoded(AOwner), FDecoder(std::make_unique<TUacFrameDecoder>()), FRaw(UacMaxFrameBytes),
      FScratch(MaxFrameSamples)
{
    FFormatType = TWavFileFormat::UAC;
    for (int i = 0; i < TCache::Count; ++i)
        FCache.Entries()[i].Data.Samples.resize(MaxFrameSamples);
}

TWavLoadKlsUAC::~TWavLoadKlsUAC()
{
    TWavLoadKlsUAC::Close();
}

void TWavLoadKlsUAC::Close()
{
    FIndex.clear();
    FCache.Clear();
    FFramesPerFrame = -1;
    FLastDecoded = -1;
    FFrame = 0;
    FNumFrames = 0;
    FPosition = 0;
    TWavLoadDecoded::Close();
}

bool TWavLoadKlsUAC::VBR() const
{
    return FDecoder->VBR();
}

int TWavLoadKlsUAC::Bitrate() const
{
    return FDecoder->kbps();
}

bool TWavLoadKlsUAC::Open(const QString &FileName)
{
    if (!TWavLoadKls::Open(FileName))
        return false;
    if (FFormatType != TWavFileFormat::UAC)
        return RejectFormat();
    const uint8_t *h = Header();
    FNumFrames = int64_t(h[KlsHeader::UacFrames]) | int64_t(h[KlsHeader::UacFrames + 1]) << 8 |
                 int64_t(h[KlsHeader::UacFrames + 2]) << 16 | int64_t(h[KlsHeader::UacFrames + 3]) << 24;
    FIndex.assign(1, TWavLoadKlsUACFrameInfo{0, 0});
    FFramesPerFrame = -1;
    FLastDecoded = -1;
    FFrame = 0;
    FCache.Clear();
    FPosition = 0;
    const TCache::TEntry *first = Fetch(UacDecoderLag);
    if (!first || first->Data.Silent)
        return RejectFormat();
    // A header count beyond what the whole frames of the payload decode to
    // (a file cut short, or damage) counts only those.
    FNumSamples = std::min(FNumSamples, WholeFrames() * FFramesPerFrame - UacDecoderLag);
    if (FNumSamples <= 0)
        return RejectFormat();
    // The 16-bit rate field holds 96000 Hz as 30464; the frames carry the rate.
    const int frameRate = FDecoder->Frequency();
    if (frameRate != FFrequency && (frameRate & 0xFFFF) == FFrequency)
        FFrequency = frameRate;
    return true;
}

bool TWavLoadKlsUAC::ReadPrefix(int64_t Position, int &Length)
{
    uint8_t prefix[6];
    if (!FStream || !FStream->seek(FDataOffset + Position)
        || FStream->read(reinterpret_cast<char *>(prefix), 6) != 6 || std::memcmp(prefix, "UAC1", 4) != 0)
        return false;
    Length = prefix[4] | prefix[5] << 8;
    return true;
}

int64_t TWavLoadKlsUAC::WholeFrames()
{
    // Frames may run into what looked like an ID3v1 tag: then it was theirs.
    const int64_t end = GetFileSize() - FDataOffset;
    int64_t position = 0, count = 0;
    int length = 0;
    while (position + 6 <= end && ReadPrefix(position, length) && position + 6 + length <= end) {
        position += 6 + length;
        ++count;
    }
    KeepTagBehind(position);
    return count;
}

bool TWavLoadKlsUAC::ReadFrame(int64_t Position, std::vector<uint8_t> &Bytes)
{
    int length = 0;
    if (!ReadPrefix(Position, length))
        return false;
    Bytes.resize(6 + static_cast<size_t>(length));
    std::memcpy(Bytes.data(), "UAC1", 4);
    Bytes[4] = uint8_t(length & 0xFF);
    Bytes[5] = uint8_t(length >> 8);
    return FStream->read(reinterpret_cast<char *>(Bytes.data()) + 6, length) == length;
}

int TWavLoadKlsUAC::Locate(int64_t Decoded)
{
    if (Decoded < 0)
        return -1;
    // Until the first frame is decoded its length is unknown: it is frame 0.
    const int64_t target = FFramesPerFrame > 0 ? Decoded / FFramesPerFrame : 0;
    if (target > INT32_MAX - 1)
        return -1;
    const int i = static_cast<int>(target);
    // Grow the index forward from the prefixes up to frame i.
    while (static_cast<int>(FIndex.size()) <= i) {
        const TWavLoadKlsUACFrameInfo &last = FIndex.back();
        int length = 0;
        if (!ReadPrefix(last.Position, length))
            return -1;
        FIndex.push_back(TWavLoadKlsUACFrameInfo{last.Position + 6 + length, last.First + FFramesPerFrame});
    }
    if (i > 0 && i != FLastDecoded + 1) {
        // Prime the overlap with the frame before; when that one is damaged,
        // start from silence rather than lose this frame too.
        FDecoder->Reset();
        FLastDecoded = -1;
        if (DecodeAt(i - 1, FScratch) == 0)
            FDecoder->Reset();
    } else if (i == 0) {
        FDecoder->Reset();
    }
    return i;
}

int TWavLoadKlsUAC::DecodeAt(int I, std::vector<float> &Samples)
{
    if (!ReadFrame(FIndex[I].Position, FRaw))
        return 0;
    const int frames = FDecoder->DecodeFrame(FRaw.data(), FRaw.size(), Samples.data(), Samples.size());
    // Every frame of a file has the same layout as the first and the file's channels.
    if (frames == 0 || FDecoder->Stereo() != FStereo || (FFramesPerFrame > 0 && frames != FFramesPerFrame)) {
        FLastDecoded = -1;
        return 0;
    }
    FFramesPerFrame = frames;
    FLastDecoded = I;
    return frames;
}

const TWavLoadKlsUAC::TCache::TEntry *TWavLoadKlsUAC::Fetch(int64_t Decoded)
{
    if (const TCache::TEntry *hit = FCache.Find(Decoded))
        return hit;
    TCache::TEntry &entry = FCache.Replace();
    entry.Data.Silent = false;
    const int i = Locate(Decoded);
    const int frames = i < 0 ? 0 : DecodeAt(i, entry.Data.Samples);
    if (i >= 0)
        FFrame = i;
    if (frames > 0 && Decoded < FIndex[i].First + frames) {
        entry.First = FIndex[i].First;
        entry.Last = entry.First + frames - 1;
        return &entry;
    }
    if (FFramesPerFrame <= 0)
        return nullptr;
    entry.Data.Silent = true;
    entry.First = Decoded / FFramesPerFrame * FFramesPerFrame;
    entry.Last = entry.First + FFramesPerFrame - 1;
    return &entry;
}

TStereoFrame TWavLoadKlsUAC::FrameAt(int64_t Frame)
{
    const int64_t decoded = Frame + UacDecoderLag;
    const TCache::TEntry *entry = Fetch(decoded);
    if (!entry || entry->Data.Silent)
        return MakeStereo(0.0f, 0.0f);
    if (FStereo) {
        const float *s = entry->Data.Samples.data() + 2 * (decoded - entry->First);
        return MakeStereo(s[0], s[1]);
    }
    const float v = entry->Data.Samples[decoded - entry->First];
    return MakeStereo(v, v);
}
