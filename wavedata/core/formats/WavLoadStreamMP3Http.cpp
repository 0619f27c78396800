#include "wavedata/core/formats/WavLoadStreamMP3Http.h"

#include "platform/mpg123/Mp3Header.h"

#include <algorithm>
#include <climits>

// ---------------------------------------------------------------- TMP3StreamDecoder

TMP3StreamDecoder::TMP3StreamDecoder(QObject *AOwner)
    : QObject(AOwner), FLibrary(TMp3DecLibrary::Load(QStringLiteral("MP3DEC.DLL")))
{
    if (FLibrary && FLibrary->mp3decInit() == 0)
        FHandle = FLibrary->mp3decOpen();
}

TMP3StreamDecoder::~TMP3StreamDecoder()
{
    if (FLibrary && FHandle > 0)
        FLibrary->mp3decClose(FHandle);
}

void TMP3StreamDecoder::Feed(const uint8_t *Bytes, int Count)
{
    if (FHandle <= 0 || Count <= 0)
        return;
    FPending.insert(FPending.end(), Bytes, Bytes + Count);
    const uint8_t *data = FPending.data();
    const int64_t size = int64_t(FPending.size());
    int64_t pos = 0;
    int64_t keep = 0; // FPending from here on is kept for the next bytes
    for (;;) {
        TMp3FrameInfo info;
        const int64_t at = FindMp3Frame(data, size, pos, FExpected, info);
        if (at < 0) {
            // A header of the chain that has not fully arrived keeps its
            // place: judged afresh it would need a follower to count, and the
            // frames would depend on where the reads ended. Otherwise the
            // last three bytes may begin a header.
            if (FExpected >= 0 && FExpected + 4 > size) {
                keep = FExpected;
                break;
            }
            keep = std::max(pos, size - 3);
            FExpected = -1;
            break;
        }
        const int64_t end = at + info.FrameLength;
        // A frame still arriving, or a first frame whose follower is not
        // there yet to confirm it, waits for more bytes.
        if (end > size || (at != FExpected && end + 4 > size)) {
            keep = at;
            FExpected = at == FExpected ? at : -1;
            break;
        }
        if (FFrequency == 0) {
            FFrequency = info.SampleRate;
            FStereo = info.Channels > 1;
        }
        Decode(data + at, info.FrameLength);
        pos = FExpected = end;
    }
    FPending.erase(FPending.begin(), FPending.begin() + keep);
    if (FExpected >= 0)
        FExpected -= keep;
}

void TMP3StreamDecoder::Decode(const uint8_t *Frame, int Length)
{
    int16_t pcm[PcmBytes / 2];
    const int bytes = FLibrary->mp3decProcess(FHandle, Frame, Length, pcm, PcmBytes);
    if (bytes < 0) {
        // A frame the library refuses: a fresh decoder for the next one.
        FLibrary->mp3decClose(FHandle);
        FHandle = FLibrary->mp3decOpen();
        return;
    }
    // What was read goes once it is the larger part, so the store stays
    // about as large as what waits.
    if (FRead > 0 && FRead >= FDecoded.size() / 2) {
        FDecoded.erase(FDecoded.begin(), FDecoded.begin() + ptrdiff_t(FRead));
        FRead = 0;
    }
    FDecoded.insert(FDecoded.end(), pcm, pcm + std::max(bytes, 0) / 2);
}

int TMP3StreamDecoder::Available() const
{
    return int(std::min<size_t>(FDecoded.size() - FRead, size_t(INT_MAX)));
}

int TMP3StreamDecoder::ReadSamples(int16_t *Buffer, int Count)
{
    const int n = std::min(std::max(Count, 0), Available());
    std::copy_n(FDecoded.begin() + ptrdiff_t(FRead), n, Buffer);
    FRead += size_t(n);
    return n;
}

// ---------------------------------------------------------------- TWavLoadStreamDecoderMP3Http

void TWavLoadStreamDecoderMP3Http::Feed(const uint8_t *Bytes, int Count)
{
    // Piece by piece, so that the frames go to the queue as they are decoded.
    constexpr int Piece = 256;
    for (int at = 0; at < Count; at += Piece) {
        FMp3.Feed(Bytes + at, std::min(Piece, Count - at));
        if (FMp3.Frequency() == 0)
            continue;
        FFrequency = FMp3.Frequency();
        FStereo = FMp3.Stereo();
        const int channels = FStereo ? 2 : 1;
        int16_t samples[2 * 1152];
        int n;
        while ((n = FMp3.ReadSamples(samples, std::min(FMp3.Available() / channels * channels, 2 * 1152))) > 0) {
            for (int i = 0; i + channels <= n; i += channels) {
                const float left = SmallIntToFloat(samples[i]);
                Queue(MakeStereo(left, channels == 2 ? SmallIntToFloat(samples[i + 1]) : left));
            }
        }
    }
}

// ---------------------------------------------------------------- TWavLoadStreamMP3Http

std::unique_ptr<TWavLoadStreamDecoder> TWavLoadStreamMP3Http::CreateDecoder()
{
    auto decoder = std::make_unique<TWavLoadStreamDecoderMP3Http>();
    if (!decoder->Usable())
        return nullptr;
    return decoder;
}
