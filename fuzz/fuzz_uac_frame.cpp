// The UAC frame decoder: the input is a run of frames, each cut by its own
// length field as a file holds them (the rest of the input is the last).
// - Decoding writes inside the room given, and when it succeeds only the
//   frames it reports: an output of exactly the room the frame's flags ask
//   for, and of one value less (which must be refused with nothing written).
// - The frames written are finite numbers.
// - Decoding the same run again after Reset gives the same values, bit for
//   bit.

#include "FuzzSupport.h"

#include "wavedata/core/uac/UacDecoder.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr float Unwritten = -12345.0f;

struct Piece {
    const uint8_t *data;
    size_t size;
};

std::vector<Piece> cut(const uint8_t *Data, size_t Size)
{
    std::vector<Piece> pieces;
    size_t at = 0;
    while (at < Size && pieces.size() < 16) {
        size_t n = Size - at;
        if (n >= 6) {
            const size_t length = 6 + (size_t(Data[at + 4]) | size_t(Data[at + 5]) << 8);
            n = std::min(n, length);
        }
        pieces.push_back({Data + at, n});
        at += n;
    }
    return pieces;
}

// Values written by decoding every piece: per piece its frame count, then
// the values.
std::vector<float> decodeRun(TUacFrameDecoder &Decoder, const std::vector<Piece> &Pieces)
{
    TUacFrameDecoder &decoder = Decoder;
    std::vector<float> all;
    for (const Piece &p : Pieces) {
        // The room the flags ask for: two to sixteen steps of 1952 values.
        const uint32_t flags = p.size >= 8 ? uint32_t(p.data[6]) | uint32_t(p.data[7]) << 8 : 0;
        const size_t room = size_t(2 * (flags & 7) + 2) * UacStepSamples;
        std::vector<float> small(room - 1, Unwritten);
        FUZZ_CHECK(decoder.DecodeFrame(p.data, p.size, small.data(), small.size()) == 0, QStringLiteral("fits one less"));
        for (float v : small)
            FUZZ_CHECK(v == Unwritten, QStringLiteral("refused frame wrote"));

        std::vector<float> out(room, Unwritten);
        const int frames = decoder.DecodeFrame(p.data, p.size, out.data(), out.size());
        const size_t values = size_t(frames) * (decoder.Stereo() ? 2 : 1);
        FUZZ_CHECK(frames >= 0 && values <= room, QStringLiteral("%1 frames in a room of %2").arg(frames).arg(room));
        for (size_t i = 0; i < values; ++i)
            FUZZ_CHECK(std::isfinite(out[i]), QStringLiteral("value %1: %2").arg(i).arg(double(out[i])));
        // A frame refused half-way may leave what it decoded so far.
        for (size_t i = values; i < room && frames > 0; ++i)
            FUZZ_CHECK(out[i] == Unwritten, QStringLiteral("value %1 past the %2 written").arg(i).arg(values));
        all.push_back(float(frames));
        all.insert(all.end(), out.begin(), out.begin() + std::ptrdiff_t(values));
    }
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > 4 * UacMaxFrameBytes)
        return 0;
    const std::vector<Piece> pieces = cut(Data, Size);
    TUacFrameDecoder decoder;
    const std::vector<float> first = decodeRun(decoder, pieces);
    decoder.Reset();
    const std::vector<float> second = decodeRun(decoder, pieces);
    FUZZ_CHECK(first.size() == second.size(), QStringLiteral("%1 values, then %2").arg(first.size()).arg(second.size()));
    for (size_t i = 0; i < first.size(); ++i)
        FUZZ_CHECK(klsfuzz::sameBits(first[i], second[i]), QStringLiteral("value %1 differs the second time").arg(i));
    return 0;
}
