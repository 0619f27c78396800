#include "platform/mpg123/Mp3Header.h"

#include <algorithm>
#include <vector>

namespace {

// kbit/s by bit-rate index 1..14: MPEG-1 layers 1, 2, 3, then MPEG-2 and 2.5
// layer 1, then layers 2 and 3.
constexpr int Bitrates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};

constexpr int SampleRates[3] = {44100, 48000, 32000};

} // namespace

bool ParseMp3Header(uint32_t Header, TMp3FrameInfo &Info)
{
    if ((Header & 0xFFE00000u) != 0xFFE00000u)
        return false;
    const int versionBits = int(Header >> 19) & 3;
    const int layerBits = int(Header >> 17) & 3;
    const int bitrateIndex = int(Header >> 12) & 15;
    const int rateIndex = int(Header >> 10) & 3;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;

    TMp3FrameInfo i;
    i.Version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    i.Layer = 4 - layerBits;
    const int table = i.Version == 1 ? i.Layer - 1 : i.Layer == 1 ? 3 : 4;
    i.Bitrate = Bitrates[table][bitrateIndex];
    i.SampleRate = SampleRates[rateIndex] >> (i.Version == 1 ? 0 : i.Version == 2 ? 1 : 2);
    i.Channels = (Header >> 6 & 3) == 3 ? 1 : 2;
    i.Padding = (Header >> 9 & 1) != 0;
    i.Crc = (Header >> 16 & 1) == 0;
    const int64_t bits = int64_t(i.Bitrate) * 1000;
    if (i.Layer == 1) {
        i.SamplesPerFrame = 384;
        i.FrameLength = int((12 * bits / i.SampleRate + (i.Padding ? 1 : 0)) * 4);
    } else {
        // Layer 3 of MPEG-2 and 2.5 carries one granule: half the samples.
        const bool half = i.Layer == 3 && i.Version != 1;
        i.SamplesPerFrame = half ? 576 : 1152;
        i.FrameLength = int((half ? 72 : 144) * bits / i.SampleRate + (i.Padding ? 1 : 0));
    }
    Info = i;
    return true;
}

bool SameMp3Stream(const TMp3FrameInfo &A, const TMp3FrameInfo &B)
{
    return A.Version == B.Version && A.Layer == B.Layer && A.SampleRate == B.SampleRate;
}

int64_t FindMp3Frame(const uint8_t *Data, int64_t Size, int64_t From, int64_t Expected, TMp3FrameInfo &Info)
{
    for (int64_t p = From < 0 ? 0 : From; p + 4 <= Size; ++p) {
        if (Data[p] != 0xFF || (Data[p + 1] & 0xE0) != 0xE0)
            continue;
        TMp3FrameInfo here;
        if (!ParseMp3Header(Mp3HeaderWord(Data + p), here))
            continue;
        const int64_t next = p + here.FrameLength;
        if (p != Expected && next + 4 <= Size) {
            // A sync pattern inside other bytes is a frame only when another follows it.
            TMp3FrameInfo following;
            if (!ParseMp3Header(Mp3HeaderWord(Data + next), following) || !SameMp3Stream(here, following))
                continue;
        }
        Info = here;
        return p;
    }
    return -1;
}

int64_t Mp3StreamSamples(int64_t Size, const TMp3ByteReader &Read, int64_t *Frames)
{
    constexpr int64_t Window = 262144;
    std::vector<uint8_t> buf(size_t(std::min(Window, std::max<int64_t>(Size, 0))));
    int64_t base = 0, have = 0;
    // The window holds [base, base + have); a stream that reads shorter than
    // its size ends there.
    auto fill = [&](int64_t From) {
        base = From;
        const int64_t want = std::min<int64_t>(int64_t(buf.size()), Size - base);
        have = want > 0 ? std::max<int64_t>(0, Read(base, buf.data(), want)) : 0;
        if (have < want)
            Size = base + have;
    };
    int64_t pos = 0, expected = 0, samples = 0, frames = 0;
    fill(0);
    for (;;) {
        TMp3FrameInfo info;
        const int64_t at = FindMp3Frame(buf.data(), have, pos - base, expected - base, info);
        const bool more = base + have < Size;
        if (at < 0) {
            if (!more)
                break;
            pos = std::max(pos, base + have - 3); // the last bytes may begin a header
            fill(pos);
            continue;
        }
        if (at + info.FrameLength + 4 > have && more) {
            pos = base + at; // see the whole frame and the header after it
            fill(pos);
            continue;
        }
        if (at + info.FrameLength > have)
            break; // a frame cut off by the end of the stream
        samples += info.SamplesPerFrame;
        ++frames;
        pos = expected = base + at + info.FrameLength;
    }
    if (Frames)
        *Frames = frames;
    return samples;
}

namespace {

// The check word of a LAME tag: CRC-16 with the polynomial 0x8005, bits
// taken lowest first, starting from 0.
uint16_t lameTagCrc(const uint8_t *Data, int64_t Size)
{
    uint16_t crc = 0;
    for (int64_t i = 0; i < Size; ++i) {
        crc ^= Data[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? uint16_t(crc >> 1 ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

} // namespace

TMp3InfoFrame ParseMp3InfoFrame(const uint8_t *Frame, int64_t Size)
{
    TMp3InfoFrame info;
    TMp3FrameInfo f;
    if (!Frame || Size < 4 || !ParseMp3Header(Mp3HeaderWord(Frame), f) || f.Layer != 3)
        return info;
    Size = std::min<int64_t>(Size, f.FrameLength);
    const int sideInfo = f.Version == 1 ? (f.Channels == 1 ? 17 : 32) : (f.Channels == 1 ? 9 : 17);
    // After the check word when the header announces one; lame leaves it
    // out of its info frame all the same.
    auto named = [&](int64_t At, const char *Name) { return At + 8 <= Size && std::equal(Frame + At, Frame + At + 4, Name); };
    int64_t at = 4 + sideInfo;
    if (f.Crc && (named(at + 2, "Xing") || named(at + 2, "Info")))
        at += 2;
    const bool xing = named(at, "Xing");
    if (!xing && !named(at, "Info"))
        return info;
    const uint8_t *h = Frame + at;
    info.Present = true;
    info.Xing = xing;
    const uint32_t flags = Mp3HeaderWord(h + 4);
    at += 8;
    if (flags & 1) {
        if (at + 4 > Size)
            return info;
        info.Frames = Mp3HeaderWord(Frame + at);
        at += 4;
    }
    if (flags & 2) {
        if (at + 4 > Size)
            return info;
        info.Bytes = Mp3HeaderWord(Frame + at);
        at += 4;
    }
    at += (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
    // The LAME tag: 36 bytes, its check word over everything before it in
    // the frame, so that a tag of another encoder or a damaged one is not
    // taken for one.
    constexpr int TagSize = 36;
    if (at + TagSize > Size)
        return info;
    const uint8_t *tag = Frame + at;
    if (lameTagCrc(Frame, at + TagSize - 2) != (uint16_t(tag[34]) << 8 | tag[35]))
        return info;
    const int delay = tag[21] << 4 | tag[22] >> 4;
    const int padding = (tag[22] & 0x0F) << 8 | tag[23];
    // Delay and padding lie within the frames counted.
    if (info.Frames >= 0 && delay + padding > info.Frames * f.SamplesPerFrame)
        return info;
    info.Delay = delay;
    info.Padding = padding;
    return info;
}

int64_t Mp3AudioBegin(const TMp3InfoFrame &Info, int SamplesPerFrame)
{
    if (!Info.Present)
        return 0;
    return SamplesPerFrame + (Info.Delay >= 0 ? Info.Delay + Mp3DecoderDelay : 0);
}

TMp3AudioRange Mp3AudioRange(const TMp3InfoFrame &Info, int SamplesPerFrame, int64_t Frames, int64_t Samples)
{
    TMp3AudioRange r{0, std::max<int64_t>(0, Samples)};
    if (!Info.Present)
        return r;
    r.Begin = Mp3AudioBegin(Info, SamplesPerFrame);
    if (Info.Padding >= 0 && Info.Frames >= 0 && Frames == Info.Frames + 1)
        r.End = std::min(r.End, r.End - Info.Padding + Mp3DecoderDelay);
    r.Begin = std::min(r.Begin, r.End);
    return r;
}
